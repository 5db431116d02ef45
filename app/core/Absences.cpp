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
  bool Ok = false;
  const qint64 Number = Id.toLongLong(&Ok);
  return Ok ? QVariant(Number) : QVariant(Id);
}
} // namespace

bool Stage::HasAbsentTable(TSQLiteDatabase &Db) {
  return Db.GetTable(u" select count(*) from sqlite_master where type = 'table' and name = ?\r\n"_s, {u"tb_Absent"_s})
             ->FieldAsInteger(0) > 0;
}

QList<TWinner> Stage::LoadWinners() { return Records::Wins(); }

QList<TRedraw> Stage::MarkAbsent(const QStringList &Titles) {
  // Each title once, in the order given.
  QStringList Absent;
  {
    QSet<QString> Seen;
    for (const QString &Title : Titles)
      if (!Seen.contains(Title)) {
        Seen.insert(Title);
        Absent.append(Title);
      }
  }
  if (Absent.isEmpty()) return {};

  TDbTransaction Tx;
  TSQLiteDatabase &Db = Tx.Db();
  // What every title holds, all looked at before anything is written.
  // Same-name colleagues are told apart by their shown text.
  const TPersonLabels Labels = TPersonLabels::Read(Db);
  QList<QStringList> Held;
  for (const QString &Title : Absent) {
    // One prize id per current win: a participant who won twice loses both places.
    QVariantList Params;
    const QString Who = Labels.Where(Title, u"n"_s, Params);
    auto Prizes = Db.GetTable(u" select w.PrizeID \r\n from tb_Win w join tb_Name n on n.id = w.NameID \r\n"
                              u" where "_s +
                                  Who + u" and w.Absent = 0 \r\n order by w.id \r\n"_s,
                              Params);
    QStringList Ids;
    for (int r = 0; r < Prizes->Count(); ++r) Ids.append(Prizes->Value(r, 0));
    if (Ids.isEmpty()) {
      if (Db.GetTable(u" select count(*) from tb_Name n where "_s + Who + u"\r\n"_s, Params)->FieldAsInteger(0) == 0)
        throw EAppError(u"登记未到场人员失败：抽奖名单中已没有“%1”"_s.arg(Title));
      throw EAppError(u"登记未到场人员失败：“%1”目前没有中奖"_s.arg(Title));
    }
    Held.append(Ids);
  }

  // A file of an earlier version gets the table with its first absence.
  Data::CreateAbsentTable(Db);
  const QString When = Common::Now().toString(u"yyyy-MM-dd HH:mm:ss"_s);
  QStringList Order;          // prize ids, first met first
  QHash<QString, int> Counts; // absentees by prize id
  {
    TSQLiteStatement Record(Db, u" insert into tb_Absent (Title, PrizeID, AbsentTime) values (?, ?, ?)\r\n"_s);
    for (qsizetype i = 0; i < Absent.size(); ++i) {
      const QString &Title = Absent.at(i);
      QVariantList Params;
      const QString Who = Labels.Where(Title, QString(), Params);
      Db.ExecSQL(u" update tb_Name \r\n set PrizeID = null \r\n where "_s + Who + u" \r\n"_s, Params);
      // The wins stay in the table, marked: each leaves a place to draw again.
      Db.ExecSQL(u" update tb_Win \r\n set Absent = 1 \r\n where Absent = 0 and NameID in \r\n"
                 u" (select id from tb_Name where "_s +
                     Who + u") \r\n"_s,
                 Params);
      for (const QString &Id : Held.at(i)) {
        Record.Exec({Title, PrizeKey(Id), When});
        if (!Counts.contains(Id)) Order.append(Id);
        ++Counts[Id];
      }
    }
  }

  QList<TRedraw> Redraws;
  {
    TSQLiteStatement Count(Db, u" update tb_Prize \r\n set HadNum = max(coalesce(HadNum, 0) - ?, 0) \r\n"
                               u" where id = ? \r\n"_s);
    TSQLiteStatement Prize(Db, u" select Title, PrizeTitle from tb_Prize where id = ?\r\n"_s);
    for (const QString &Id : Order) {
      const int Number = Counts.value(Id);
      Count.Exec({Number, PrizeKey(Id)});
      // A prize deleted meanwhile has no places left to draw again.
      if (Db.Changes() == 0) continue;
      Prize.BindAll({PrizeKey(Id)});
      if (!Prize.Step()) {
        Prize.Reset();
        continue;
      }
      Redraws.append({Id, Prize.ColumnText(0), Prize.ColumnText(1), Number});
      Prize.Reset();
    }
  }
  Tx.Commit();
  return Redraws;
}

QStringList Stage::AbsentTitles() {
  TDbSession Session;
  if (!Stage::HasAbsentTable(Session.Db())) return {};
  auto Table = Data::Query(u" select Title from tb_Absent order by id \r\n"_s);
  QStringList Result;
  QSet<QString> Seen;
  for (int r = 0; r < Table->Count(); ++r) {
    const QString Title = Table->Value(r, 0);
    if (Seen.contains(Title)) continue;
    Seen.insert(Title);
    Result.append(Title);
  }
  return Result;
}
