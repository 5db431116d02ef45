#include "Absences.h"

#include "People.h"

#include "AppError.h"
#include "Clock.h"
#include "RecordHelper.h"
#include "SqliteHelper.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace {
// A prize id as read from the file, bound as the number it is (text that is
// no number stays text, and so matches no prize).
QVariant PrizeKey(const QString &Id) {
  bool ok = false;
  const qint64 number = Id.toLongLong(&ok);
  return ok ? QVariant(number) : QVariant(Id);
}
} // namespace

bool Stage::HasAbsentTable(TSQLiteDatabase &Db) {
  return Db.GetTable(u" select count(*) from sqlite_master where type = 'table' and name = ?\r\n"_s, {u"tb_Absent"_s})
             ->FieldAsInteger(0) > 0;
}

QList<TWinner> Stage::LoadWinners() { return Records::Wins(); }

QList<TRedraw> Stage::MarkAbsent(const QStringList &Titles) {
  // Each title once, in the order given.
  QStringList absent;
  {
    QSet<QString> seen;
    for (const QString &title : Titles)
      if (!seen.contains(title)) {
        seen.insert(title);
        absent.append(title);
      }
  }
  if (absent.isEmpty()) return {};

  TDbTransaction tx;
  TSQLiteDatabase &db = tx.Db();
  // What every title holds, all looked at before anything is written.
  // Same-name colleagues are told apart by their shown text.
  const TPersonLabels labels = TPersonLabels::Read(db);
  QList<QStringList> held;
  for (const QString &title : absent) {
    // One prize id per current win: a participant who won twice loses both places.
    QVariantList params;
    const QString who = labels.Where(title, u"n"_s, params);
    auto prizes = db.GetTable(u" select w.PrizeID \r\n from tb_Win w join tb_Name n on n.id = w.NameID \r\n"
                              u" where "_s +
                                  who + u" and w.Absent = 0 \r\n order by w.id \r\n"_s,
                              params);
    QStringList ids;
    for (int r = 0; r < prizes->Count(); ++r) ids.append(prizes->Value(r, 0));
    if (ids.isEmpty()) {
      if (db.GetTable(u" select count(*) from tb_Name n where "_s + who + u"\r\n"_s, params)->FieldAsInteger(0) == 0)
        throw EAppError(u"登记未到场人员失败：抽奖名单中已没有“%1”"_s.arg(title));
      throw EAppError(u"登记未到场人员失败：“%1”目前没有中奖"_s.arg(title));
    }
    held.append(ids);
  }

  // A file of an earlier version gets the table with its first absence.
  Data::CreateAbsentTable(db);
  const QString when = Common::Now().toString(u"yyyy-MM-dd HH:mm:ss"_s);
  QStringList order;          // prize ids, first met first
  QHash<QString, int> counts; // absentees by prize id
  {
    TSQLiteStatement record(db, u" insert into tb_Absent (Title, PrizeID, AbsentTime) values (?, ?, ?)\r\n"_s);
    for (qsizetype i = 0; i < absent.size(); ++i) {
      const QString &title = absent.at(i);
      QVariantList params;
      const QString who = labels.Where(title, QString(), params);
      db.ExecSQL(u" update tb_Name \r\n set PrizeID = null \r\n where "_s + who + u" \r\n"_s, params);
      // The wins stay in the table, marked: each leaves a place to draw again.
      db.ExecSQL(u" update tb_Win \r\n set Absent = 1 \r\n where Absent = 0 and NameID in \r\n"
                 u" (select id from tb_Name where "_s +
                     who + u") \r\n"_s,
                 params);
      for (const QString &id : held.at(i)) {
        record.Exec({title, PrizeKey(id), when});
        if (!counts.contains(id)) order.append(id);
        ++counts[id];
      }
    }
  }

  QList<TRedraw> redraws;
  {
    TSQLiteStatement count(db, u" update tb_Prize \r\n set HadNum = max(coalesce(HadNum, 0) - ?, 0) \r\n"
                               u" where id = ? \r\n"_s);
    TSQLiteStatement prize(db, u" select Title, PrizeTitle from tb_Prize where id = ?\r\n"_s);
    for (const QString &id : order) {
      const int number = counts.value(id);
      count.Exec({number, PrizeKey(id)});
      // A prize deleted meanwhile has no places left to draw again.
      if (db.Changes() == 0) continue;
      prize.BindAll({PrizeKey(id)});
      if (!prize.Step()) {
        prize.Reset();
        continue;
      }
      redraws.append({id, prize.ColumnText(0), prize.ColumnText(1), number});
      prize.Reset();
    }
  }
  tx.Commit();
  return redraws;
}

QStringList Stage::AbsentTitles() {
  TDbSession session;
  if (!Stage::HasAbsentTable(session.Db())) return {};
  auto table = Data::Query(u" select Title from tb_Absent order by id \r\n"_s);
  QStringList result;
  QSet<QString> seen;
  for (int r = 0; r < table->Count(); ++r) {
    const QString title = table->Value(r, 0);
    if (seen.contains(title)) continue;
    seen.insert(title);
    result.append(title);
  }
  return result;
}
