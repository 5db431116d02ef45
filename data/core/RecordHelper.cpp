/*
 * Implements Records on the shared database. Text from the windows goes in as bound parameters;
 * ExecWithNumbers and IdOf first turn integer text into qint64 and throw ESQLiteRefusal with code
 * 20 when the text is not an integer. Deletions run in a TDbTransaction and call RemoveWins before
 * removing the prize or participant rows. That keeps the drawn counts, the win rows and each
 * participant's PrizeID in step. Wins reads tb_Win when the table exists, or otherwise each
 * participant's PrizeID, and shows names through TPersonLabels.
 */
#include "RecordHelper.h"

#include "DecimalText.h"
#include "People.h"

#include "SqliteHelper.h"

#include <QStringList>
#include <QVariantList>

namespace {

// Statement text: every clause line followed by CR LF.
QString Lines(const QStringList &L) {
  QString sql;
  for (const QString &line : L) sql += line + QStringLiteral("\r\n");
  return sql;
}

// Decimal integer text (Data::DecimalInteger's rule) into Value.
bool ToInteger(const QString &Text, qint64 *Value) {
  // Value is written only on success, so a failed parse leaves the caller's value as it was.
  const std::optional<qint64> parsed = Data::DecimalInteger(Text);
  if (parsed) *Value = *parsed;
  return parsed.has_value();
}

// Runs Sql with Params, whose entries at NumberPositions are integer text.
// Text that is no integer refuses the statement the way the database
// reports a refused one (ESQLiteRefusal).
void ExecWithNumbers(const QString &Sql, QVariantList Params, std::initializer_list<int> NumberPositions) {
  // Params is a copy, so converting entries in place never changes the caller's list. The first
  // bad position throws before anything runs.
  for (int pos : NumberPositions) {
    const QString text = Params.at(pos).toString();
    qint64 value = 0;
    if (!ToInteger(text, &value)) {
      throw ESQLiteRefusal(QStringLiteral("Error executing SQL.\rError [20]: datatype mismatch.\r\"") + Sql +
                               QStringLiteral("\": \"") + text + QStringLiteral("\" is not an integer"),
                           20);
    }
    // Stored as qint64 so the column is bound as an integer rather than as text.
    Params[pos] = value;
  }
  Data::RunSql(Sql, Params);
}

// Same check as ExecWithNumbers for a lone id; the message quotes only the text, since there is no
// statement yet.
qint64 IdOf(const QString &Text) {
  qint64 value = 0;
  if (!ToInteger(Text, &value))
    throw ESQLiteRefusal(QStringLiteral("Error executing SQL.\rError [20]: datatype mismatch.\r\"") + Text +
                             QStringLiteral("\" is not an integer"),
                         20);
  return value;
}

// Removes the wins that Where selects (a condition on tb_Win's columns, one of
// this file's constants): each prize's drawn count drops by the current wins
// among them, and every participant keeps the prize of their latest current
// win left, or none.
void RemoveWins(TSQLiteDatabase &Db, const QString &Where, const QVariantList &Params) {
  // A file that could not get the table holds its wins in tb_Name alone.
  if (!Data::HasTable(Db, QStringLiteral("tb_Win"))) return;
  // The order matters: HadNum is lowered first because its subquery counts the wins that the
  // delete removes next. max(..., 0) keeps the count from going negative, and absent wins are not
  // counted. Params is bound to both statements because Where appears once in each.
  Db.ExecSQL(Lines({QStringLiteral(" update tb_Prize set HadNum = max(coalesce(HadNum, 0) - ("),
                    QStringLiteral("   select count(*) from tb_Win where tb_Win.PrizeID = tb_Prize.id"),
                    QStringLiteral("   and tb_Win.Absent = 0 and (") + Where + QStringLiteral(")), 0)")}),
             Params);
  Db.ExecSQL(Lines({QStringLiteral(" delete from tb_Win where ") + Where}), Params);
  // Recomputes PrizeID for every participant holding a prize. It becomes the PrizeID of their
  // highest-id remaining non-absent win, or NULL when the subquery finds none.
  Db.ExecSQL(Lines({QStringLiteral(" update tb_Name set PrizeID = ("),
                    QStringLiteral("   select w.PrizeID from tb_Win w where w.NameID = tb_Name.id and w.Absent = 0"),
                    QStringLiteral("   order by w.id desc limit 1)"),
                    QStringLiteral(" where PrizeID is not null and PrizeID <> ''")}));
}

} // namespace

// Columns are looked up by name, so the select's column order is free; each row starts with its
// running number (third row "3").
QList<QStringList> Records::PrizeRows() {
  const auto table =
      Data::Query(Lines({QStringLiteral(" select id, Title, AllNum, PerNum, HadNum, PrizeTitle, PicName, Sort "),
                         QStringLiteral(" from tb_Prize     "), QStringLiteral(" order by sort asc ")}));
  static const char16_t *const Fields[] = {u"id",     u"Title",      u"AllNum",  u"PerNum",
                                           u"HadNum", u"PrizeTitle", u"PicName", u"Sort"};
  // Ties the Fields table to TPrizeColumn: one name per column after pcNo.
  static_assert(std::size(Fields) == pcCount - 1);
  int cols[pcCount - 1];
  for (int c = 0; c < pcCount - 1; ++c) {
    cols[c] = table->ColumnIndex(QString::fromUtf16(Fields[c]));
    Q_ASSERT(cols[c] >= 0);
  }
  QList<QStringList> rows;
  rows.reserve(table->Count());
  for (int r = 0; r < table->Count(); ++r) {
    QStringList row;
    row.reserve(pcCount);
    row << QString::number(r + 1);
    for (int c = 0; c < pcCount - 1; ++c) row << table->Value(r, cols[c]);
    rows << row;
  }
  return rows;
}

namespace Records {

void InsertPrize(const QString &Title, const QString &AllNum, const QString &HadNum, const QString &PerNum,
                 const QString &PrizeTitle, const QString &PicName, const QString &Sort) {
  // Positions 1, 2, 3 and 6 are AllNum, HadNum, PerNum and Sort; Title, PrizeTitle and PicName
  // stay text.
  ExecWithNumbers(Lines({QStringLiteral(" insert into tb_Prize(Title,AllNum,HadNum,PerNum,PrizeTitle,PicName,Sort)"),
                         QStringLiteral("values(?,?,?,?,?,?,?)")}),
                  {Title, AllNum, HadNum, PerNum, PrizeTitle, PicName, Sort}, {1, 2, 3, 6});
}

void UpdatePrize(const QString &Id, const QString &Title, const QString &AllNum, const QString &HadNum,
                 const QString &PerNum, const QString &PrizeTitle, const QString &PicName) {
  // Here positions 1, 2, 3 and 6 are AllNum, HadNum, PerNum and Id.
  ExecWithNumbers(Lines({QStringLiteral(" update tb_Prize set"), QStringLiteral(" Title = ?,  AllNum =?,"),
                         QStringLiteral(" HadNum= ?, PerNum = ?,"), QStringLiteral(" PrizeTitle=?, PicName= ?"),
                         QStringLiteral(" where id=?")}),
                  {Title, AllNum, HadNum, PerNum, PrizeTitle, PicName, Id}, {1, 2, 3, 6});
}

void DeletePrize(const QString &Id) {
  // The id is checked before the transaction starts, so bad text throws before any statement.
  const qint64 key = IdOf(Id);
  TDbTransaction tx;
  RemoveWins(tx.Db(), QStringLiteral("PrizeID = ?"), {key});
  tx.Db().ExecSQL(Lines({QStringLiteral(" delete from tb_Prize "), QStringLiteral(" where id =?")}), {key});
  tx.Commit();
}

void ClearPrizes() {
  TDbTransaction tx;
  // "1 = 1" selects every win, so after the recompute every participant's PrizeID is NULL.
  RemoveWins(tx.Db(), QStringLiteral("1 = 1"), {});
  tx.Db().ExecSQL(Lines({QStringLiteral(" delete from tb_Prize ")}));
  tx.Commit();
}

bool NameExists(const QString &Title) {
  return Data::RecordExists(QStringLiteral("tb_Name"), QStringLiteral("Title"), Title, true);
}

void InsertName(const QString &Title) {
  Data::RunSql(Lines({QStringLiteral(" insert into tb_Name(Title) "), QStringLiteral(" values(?)")}), {Title});
}

void UpdateName(const QString &Id, const QString &Title) {
  ExecWithNumbers(
      Lines({QStringLiteral(" update tb_Name set "), QStringLiteral(" Title =?"), QStringLiteral(" where id =?")}),
      {Title, Id}, {1});
}

void SetNameEmpNo(const QString &Id, const QString &EmpNo) {
  // An empty QVariant binds as NULL, which the header calls "none".
  Data::RunSql(Lines({QStringLiteral(" update tb_Name set EmpNo = ? where id = ?")}),
               {EmpNo.isEmpty() ? QVariant() : QVariant(EmpNo), IdOf(Id)});
}

void SetNameDept(const QString &Id, const QString &Dept) {
  Data::RunSql(Lines({QStringLiteral(" update tb_Name set Dept = ? where id = ?")}),
               {Dept.isEmpty() ? QVariant() : QVariant(Dept), IdOf(Id)});
}

void DeleteName(const QString &Id) {
  const qint64 key = IdOf(Id);
  TDbTransaction tx;
  // The prize counts drop and PrizeID is recomputed while the participant row still exists; the
  // row is deleted after.
  RemoveWins(tx.Db(), QStringLiteral("NameID = ?"), {key});
  tx.Db().ExecSQL(Lines({QStringLiteral(" delete from tb_Name "), QStringLiteral(" where id =?")}), {key});
  tx.Commit();
}

void ClearNames() {
  TDbTransaction tx;
  RemoveWins(tx.Db(), QStringLiteral("1 = 1"), {});
  tx.Db().ExecSQL(Lines({QStringLiteral(" delete from tb_Name ")}));
  tx.Commit();
}

QList<TWinRow> Wins(TWinScope Scope, const QString &Key) {
  qint64 keyValue = 0;
  // A key that is no id names no participant or prize: nobody won it.
  if (Scope != TWinScope::All && !ToInteger(Key, &keyValue)) return {};
  TDbSession session;
  const bool kept = Data::HasTable(session.Db(), QStringLiteral("tb_Win"));
  // Without the EmpNo and Dept columns, two empty literals keep eleven result columns, so indices
  // 9 and 10 below still exist.
  const QString people = session.Db().HasPeopleColumns()
                             ? QStringLiteral(", coalesce(n.EmpNo, ''), coalesce(n.Dept, '')")
                             : QStringLiteral(", '', ''");
  QStringList sql;
  // Left join with coalesce: a win whose participant row is gone still shows the title stored on
  // the win.
  if (kept)
    sql << QStringLiteral(" select w.id, w.NameID, coalesce(n.Title, w.Title), w.PrizeID, p.Title, p.PrizeTitle,")
        << QStringLiteral("   w.RoundNo, w.Redraw, w.WinTime") + people
        << QStringLiteral(" from tb_Win w join tb_Prize p on p.id = w.PrizeID left join tb_Name n on n.id = w.NameID")
        << QStringLiteral(" where w.Absent = 0");
  else
    sql << QStringLiteral(" select null, n.id, n.Title, n.PrizeID, p.Title, p.PrizeTitle, null, 0, null") + people
        << QStringLiteral(" from tb_Name n join tb_Prize p on p.id = n.PrizeID")
        << QStringLiteral(" where n.PrizeID is not null and n.PrizeID <> ''");
  QVariantList params;
  if (Scope == TWinScope::OfName) {
    sql << (kept ? QStringLiteral(" and w.NameID = ?") : QStringLiteral(" and n.id = ?"));
    // IdOf cannot throw here: the same ToInteger already accepted Key above.
    params << IdOf(Key);
  } else if (Scope == TWinScope::OfPrize) {
    sql << QStringLiteral(" and p.id = ?");
    params << IdOf(Key);
  }
  sql << (kept ? QStringLiteral(" order by p.Sort asc, p.id asc, w.id asc")
               : QStringLiteral(" order by p.Sort asc, p.id asc, n.id asc"));
  const auto table = Data::Query(Lines(sql), params);
  // Labels are read on the same session; Label falls back to the name for ids without a label.
  const TPersonLabels labels = TPersonLabels::Read(session.Db());
  QList<TWinRow> rows;
  rows.reserve(table->Count());
  for (int r = 0; r < table->Count(); ++r) {
    const QString name = table->Value(r, 2);
    // Column map: 0 win id, 1 participant id, 2 name, 3 prize id, 4 prize title, 5 gift, 6 round,
    // 7 redraw, 8 time, 9 EmpNo, 10 Dept. Title is the label and Name the raw name.
    rows.append({labels.Label(table->Value(r, 1).toLongLong(), name), table->Value(r, 3), table->Value(r, 4),
                 table->Value(r, 5), table->Value(r, 0), table->Value(r, 1), table->Value(r, 6).toInt(),
                 table->Value(r, 7).toInt() != 0, table->Value(r, 8), name, table->Value(r, 9), table->Value(r, 10)});
  }
  return rows;
}

void SetPrizeGroups(const QString &Id, int Mode, const QStringList &Groups) {
  // Only mode 1 or 2 with at least one group limits a prize. Mode 2 with an empty list, or any
  // other mode, stores 0 and empty Groups.
  const bool limited = (Mode == 1 || Mode == 2) && !Groups.isEmpty();
  // Mode goes through text so position 0 is checked like Id at position 2.
  ExecWithNumbers(Lines({QStringLiteral(" update tb_Prize set GroupMode = ?, Groups = ? where id = ?")}),
                  {QString::number(limited ? Mode : 0), limited ? Groups.join(u'\n') : QString(), Id}, {0, 2});
}

QList<QPair<QString, int>> GroupCounts() {
  TDbSession session;
  // A database without the people columns has no groups.
  if (!session.Db().HasPeopleColumns()) return {};
  const auto table = Data::Query(Lines({QStringLiteral(" select Dept, count(*) from tb_Name"),
                                        QStringLiteral(" where Dept <> '' group by Dept order by Dept")}));
  QList<QPair<QString, int>> out;
  for (int r = 0; r < table->Count(); ++r) out.append({table->Value(r, 0), int(table->Value(r, 1).toLongLong())});
  return out;
}

int WinCount() {
  TDbSession session;
  // Without tb_Win, a win is a participant holding a non-empty PrizeID; otherwise it is a
  // non-absent row of tb_Win.
  if (!Data::HasTable(session.Db(), QStringLiteral("tb_Win")))
    return int(Data::Query(QStringLiteral(" select count(*) from tb_Name where PrizeID is not null and PrizeID <> ''"))
                   ->FieldAsInteger(0));
  return int(Data::Query(QStringLiteral(" select count(*) from tb_Win where Absent = 0"))->FieldAsInteger(0));
}

} // namespace Records
