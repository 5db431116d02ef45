#include "RecordHelper.h"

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

// Decimal integer text: an optional '-', then the digits 0-9 only.
bool ToInteger(const QString &Text, qint64 *Value) {
  int Start = Text.startsWith(QLatin1Char('-')) ? 1 : 0;
  if (Text.size() <= Start) return false;
  for (int i = Start; i < Text.size(); ++i)
    if (Text[i] < QLatin1Char('0') || Text[i] > QLatin1Char('9')) return false;
  bool Ok = false;
  *Value = Text.toLongLong(&Ok, 10);
  return Ok;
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
  ExecWithNumbers(Lines({QStringLiteral(" delete from tb_Prize "), QStringLiteral(" where id =?")}), {Id}, {0});
}

void ClearPrizes() { Data::RunSql(Lines({QStringLiteral(" delete from tb_Prize ")})); }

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

void DeleteName(const QString &Id) {
  ExecWithNumbers(Lines({QStringLiteral(" delete from tb_Name "), QStringLiteral(" where id =?")}), {Id}, {0});
}

void ClearNames() { Data::RunSql(Lines({QStringLiteral(" delete from tb_Name ")})); }

} // namespace Records
