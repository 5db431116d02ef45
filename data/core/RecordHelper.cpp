#include "RecordHelper.h"

#include "DecimalText.h"
#include "People.h"

#include "SqliteHelper.h"

#include <QStringList>
#include <QVariantList>

namespace {

// Statement text: every clause line followed by CR LF.
QString Lines(const QStringList &L) {
  QString Sql;
  for (const QString &Line : L) Sql += Line + QStringLiteral("\r\n");
  return Sql;
}

// Decimal integer text (Data::DecimalInteger's rule) into Value.
bool ToInteger(const QString &Text, qint64 *Value) {
  const std::optional<qint64> Parsed = Data::DecimalInteger(Text);
  if (Parsed) *Value = *Parsed;
  return Parsed.has_value();
}

// Runs Sql with Params, whose entries at NumberPositions are integer text.
// Text that is no integer refuses the statement the way the database
// reports a refused one (ESQLiteRefusal).
void ExecWithNumbers(const QString &Sql, QVariantList Params, std::initializer_list<int> NumberPositions) {
  for (int Pos : NumberPositions) {
    const QString Text = Params.at(Pos).toString();
    qint64 Value = 0;
    if (!ToInteger(Text, &Value)) {
      throw ESQLiteRefusal(QStringLiteral("Error executing SQL.\rError [20]: datatype mismatch.\r\"") + Sql +
                               QStringLiteral("\": \"") + Text + QStringLiteral("\" is not an integer"),
                           20);
    }
    Params[Pos] = Value;
  }
  Data::RunSql(Sql, Params);
}

qint64 IdOf(const QString &Text) {
  qint64 Value = 0;
  if (!ToInteger(Text, &Value))
    throw ESQLiteRefusal(QStringLiteral("Error executing SQL.\rError [20]: datatype mismatch.\r\"") + Text +
                             QStringLiteral("\" is not an integer"),
                         20);
  return Value;
}

// Removes the wins that Where selects (a condition on tb_Win's columns, one of
// this file's constants): each prize's drawn count drops by the current wins
// among them, and every participant keeps the prize of their latest current
// win left, or none.
void RemoveWins(TSQLiteDatabase &Db, const QString &Where, const QVariantList &Params) {
  // A file that could not get the table holds its wins in tb_Name alone.
  if (!Data::HasTable(Db, QStringLiteral("tb_Win"))) return;
  Db.ExecSQL(Lines({QStringLiteral(" update tb_Prize set HadNum = max(coalesce(HadNum, 0) - ("),
                    QStringLiteral("   select count(*) from tb_Win where tb_Win.PrizeID = tb_Prize.id"),
                    QStringLiteral("   and tb_Win.Absent = 0 and (") + Where + QStringLiteral(")), 0)")}),
             Params);
  Db.ExecSQL(Lines({QStringLiteral(" delete from tb_Win where ") + Where}), Params);
  Db.ExecSQL(Lines({QStringLiteral(" update tb_Name set PrizeID = ("),
                    QStringLiteral("   select w.PrizeID from tb_Win w where w.NameID = tb_Name.id and w.Absent = 0"),
                    QStringLiteral("   order by w.id desc limit 1)"),
                    QStringLiteral(" where PrizeID is not null and PrizeID <> ''")}));
}

} // namespace

QList<QStringList> Records::PrizeRows() {
  const auto Table =
      Data::Query(Lines({QStringLiteral(" select id, Title, AllNum, PerNum, HadNum, PrizeTitle, PicName, Sort "),
                         QStringLiteral(" from tb_Prize     "), QStringLiteral(" order by sort asc ")}));
  static const char16_t *const Fields[] = {u"id",     u"Title",      u"AllNum",  u"PerNum",
                                           u"HadNum", u"PrizeTitle", u"PicName", u"Sort"};
  static_assert(std::size(Fields) == pcCount - 1);
  int Cols[pcCount - 1];
  for (int c = 0; c < pcCount - 1; ++c) {
    Cols[c] = Table->ColumnIndex(QString::fromUtf16(Fields[c]));
    Q_ASSERT(Cols[c] >= 0);
  }
  QList<QStringList> Rows;
  Rows.reserve(Table->Count());
  for (int r = 0; r < Table->Count(); ++r) {
    QStringList Row;
    Row.reserve(pcCount);
    Row << QString::number(r + 1);
    for (int c = 0; c < pcCount - 1; ++c) Row << Table->Value(r, Cols[c]);
    Rows << Row;
  }
  return Rows;
}

namespace Records {

void InsertPrize(const QString &Title, const QString &AllNum, const QString &HadNum, const QString &PerNum,
                 const QString &PrizeTitle, const QString &PicName, const QString &Sort) {
  ExecWithNumbers(Lines({QStringLiteral(" insert into tb_Prize(Title,AllNum,HadNum,PerNum,PrizeTitle,PicName,Sort)"),
                         QStringLiteral("values(?,?,?,?,?,?,?)")}),
                  {Title, AllNum, HadNum, PerNum, PrizeTitle, PicName, Sort}, {1, 2, 3, 6});
}

void UpdatePrize(const QString &Id, const QString &Title, const QString &AllNum, const QString &HadNum,
                 const QString &PerNum, const QString &PrizeTitle, const QString &PicName) {
  ExecWithNumbers(Lines({QStringLiteral(" update tb_Prize set"), QStringLiteral(" Title = ?,  AllNum =?,"),
                         QStringLiteral(" HadNum= ?, PerNum = ?,"), QStringLiteral(" PrizeTitle=?, PicName= ?"),
                         QStringLiteral(" where id=?")}),
                  {Title, AllNum, HadNum, PerNum, PrizeTitle, PicName, Id}, {1, 2, 3, 6});
}

void DeletePrize(const QString &Id) {
  const qint64 Key = IdOf(Id);
  TDbTransaction Tx;
  RemoveWins(Tx.Db(), QStringLiteral("PrizeID = ?"), {Key});
  Tx.Db().ExecSQL(Lines({QStringLiteral(" delete from tb_Prize "), QStringLiteral(" where id =?")}), {Key});
  Tx.Commit();
}

void ClearPrizes() {
  TDbTransaction Tx;
  RemoveWins(Tx.Db(), QStringLiteral("1 = 1"), {});
  Tx.Db().ExecSQL(Lines({QStringLiteral(" delete from tb_Prize ")}));
  Tx.Commit();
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
  Data::RunSql(Lines({QStringLiteral(" update tb_Name set EmpNo = ? where id = ?")}),
               {EmpNo.isEmpty() ? QVariant() : QVariant(EmpNo), IdOf(Id)});
}

void SetNameDept(const QString &Id, const QString &Dept) {
  Data::RunSql(Lines({QStringLiteral(" update tb_Name set Dept = ? where id = ?")}),
               {Dept.isEmpty() ? QVariant() : QVariant(Dept), IdOf(Id)});
}

void DeleteName(const QString &Id) {
  const qint64 Key = IdOf(Id);
  TDbTransaction Tx;
  RemoveWins(Tx.Db(), QStringLiteral("NameID = ?"), {Key});
  Tx.Db().ExecSQL(Lines({QStringLiteral(" delete from tb_Name "), QStringLiteral(" where id =?")}), {Key});
  Tx.Commit();
}

void ClearNames() {
  TDbTransaction Tx;
  RemoveWins(Tx.Db(), QStringLiteral("1 = 1"), {});
  Tx.Db().ExecSQL(Lines({QStringLiteral(" delete from tb_Name ")}));
  Tx.Commit();
}

QList<TWinRow> Wins(TWinScope Scope, const QString &Key) {
  qint64 KeyValue = 0;
  // A key that is no id names no participant or prize: nobody won it.
  if (Scope != TWinScope::All && !ToInteger(Key, &KeyValue)) return {};
  TDbSession Session;
  const bool Kept = Data::HasTable(Session.Db(), QStringLiteral("tb_Win"));
  const QString People = Session.Db().HasPeopleColumns()
                             ? QStringLiteral(", coalesce(n.EmpNo, ''), coalesce(n.Dept, '')")
                             : QStringLiteral(", '', ''");
  QStringList Sql;
  if (Kept)
    Sql << QStringLiteral(" select w.id, w.NameID, coalesce(n.Title, w.Title), w.PrizeID, p.Title, p.PrizeTitle,")
        << QStringLiteral("   w.RoundNo, w.Redraw, w.WinTime") + People
        << QStringLiteral(" from tb_Win w join tb_Prize p on p.id = w.PrizeID left join tb_Name n on n.id = w.NameID")
        << QStringLiteral(" where w.Absent = 0");
  else
    Sql << QStringLiteral(" select null, n.id, n.Title, n.PrizeID, p.Title, p.PrizeTitle, null, 0, null") + People
        << QStringLiteral(" from tb_Name n join tb_Prize p on p.id = n.PrizeID")
        << QStringLiteral(" where n.PrizeID is not null and n.PrizeID <> ''");
  QVariantList Params;
  if (Scope == TWinScope::OfName) {
    Sql << (Kept ? QStringLiteral(" and w.NameID = ?") : QStringLiteral(" and n.id = ?"));
    Params << IdOf(Key);
  } else if (Scope == TWinScope::OfPrize) {
    Sql << QStringLiteral(" and p.id = ?");
    Params << IdOf(Key);
  }
  Sql << (Kept ? QStringLiteral(" order by p.Sort asc, p.id asc, w.id asc")
               : QStringLiteral(" order by p.Sort asc, p.id asc, n.id asc"));
  const auto Table = Data::Query(Lines(Sql), Params);
  const TPersonLabels Labels = TPersonLabels::Read(Session.Db());
  QList<TWinRow> Rows;
  Rows.reserve(Table->Count());
  for (int r = 0; r < Table->Count(); ++r) {
    const QString Name = Table->Value(r, 2);
    Rows.append({Labels.Label(Table->Value(r, 1).toLongLong(), Name), Table->Value(r, 3), Table->Value(r, 4),
                 Table->Value(r, 5), Table->Value(r, 0), Table->Value(r, 1), Table->Value(r, 6).toInt(),
                 Table->Value(r, 7).toInt() != 0, Table->Value(r, 8), Name, Table->Value(r, 9), Table->Value(r, 10)});
  }
  return Rows;
}

void SetPrizeGroups(const QString &Id, int Mode, const QStringList &Groups) {
  const bool Limited = (Mode == 1 || Mode == 2) && !Groups.isEmpty();
  ExecWithNumbers(Lines({QStringLiteral(" update tb_Prize set GroupMode = ?, Groups = ? where id = ?")}),
                  {QString::number(Limited ? Mode : 0), Limited ? Groups.join(u'\n') : QString(), Id}, {0, 2});
}

QList<QPair<QString, int>> GroupCounts() {
  TDbSession Session;
  if (!Session.Db().HasPeopleColumns()) return {};
  const auto Table = Data::Query(Lines({QStringLiteral(" select Dept, count(*) from tb_Name"),
                                        QStringLiteral(" where Dept <> '' group by Dept order by Dept")}));
  QList<QPair<QString, int>> Out;
  for (int r = 0; r < Table->Count(); ++r) Out.append({Table->Value(r, 0), int(Table->Value(r, 1).toLongLong())});
  return Out;
}

int WinCount() {
  TDbSession Session;
  if (!Data::HasTable(Session.Db(), QStringLiteral("tb_Win")))
    return int(Data::Query(QStringLiteral(" select count(*) from tb_Name where PrizeID is not null and PrizeID <> ''"))
                   ->FieldAsInteger(0));
  return int(Data::Query(QStringLiteral(" select count(*) from tb_Win where Absent = 0"))->FieldAsInteger(0));
}

} // namespace Records
