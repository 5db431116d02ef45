#include "People.h"

#include <QMap>
#include <QSet>

#include "AsciiCase.h"
#include "SqliteHelper.h"

namespace {

struct TPersonRow {
  qint64 Id = 0;
  QString Title, EmpNo, Dept;
};
} // namespace

QString TPersonLabels::Compose(const QString &Title, const QString &EmpNo, const QString &Dept, bool DeptTellsApart) {
  if (DeptTellsApart) return Title + u'（' + Dept + u'）';
  if (EmpNo.isEmpty()) return Dept.isEmpty() ? Title : Title + u'（' + Dept + u'）';
  if (Dept.isEmpty()) return Title + u' ' + EmpNo;
  return Title + u'（' + Dept + u' ' + EmpNo + u'）';
}

TPersonLabels TPersonLabels::Read() {
  TDbSession Session;
  return Read(Session.Db());
}

TPersonLabels TPersonLabels::Read(TSQLiteDatabase &Db) {
  TPersonLabels Labels;
  // Without any 工号 no two participants may share a name: nothing to tell apart.
  if (!Db.HasPeopleColumns() ||
      Db.GetTable(QStringLiteral(" select count(*) from (select 1 from tb_Name where EmpNo <> '' limit 1)\r\n"))
              ->FieldAsInteger(0) == 0)
    return Labels;
  auto Table = Db.GetTable(QStringLiteral(
      " select id, coalesce(Title, ''), coalesce(EmpNo, ''), coalesce(Dept, '') from tb_Name \r\n"
      " where lower(Title) in (select lower(Title) from tb_Name group by lower(Title) having count(*) > 1) \r\n"
      " order by id \r\n"));
  // Rows by name (ASCII case folded), then by person: the 工号, or the exact
  // name for a row without one (one person stored twice stays one person).
  QMap<QString, QMap<QString, QList<TPersonRow>>> Groups;
  for (int r = 0; r < Table->Count(); ++r) {
    TPersonRow Row{Table->Value(r, 0).toLongLong(), Table->Value(r, 1), Table->Value(r, 2), Table->Value(r, 3)};
    const QString Person = Row.EmpNo.isEmpty() ? QStringLiteral("\x01") + Row.Title : Row.EmpNo;
    Groups[Common::LowerAscii(Row.Title)][Person].append(Row);
  }
  for (const auto &Group : std::as_const(Groups)) {
    if (Group.size() < 2) continue; // one person stored twice, told apart by nothing
    QHash<QString, int> DeptCount;
    for (const auto &Rows : Group) ++DeptCount[Rows.first().Dept];
    for (const auto &Rows : Group) {
      const TPersonRow &First = Rows.first();
      const bool DeptTellsApart = !First.Dept.isEmpty() && DeptCount.value(First.Dept) == 1;
      const QString Label = Compose(First.Title, First.EmpNo, First.Dept, DeptTellsApart);
      Labels.FSharedTitles.insert(First.Title, true);
      for (const TPersonRow &Row : Rows) {
        Labels.FById.insert(Row.Id, Label);
        Labels.FIds[Label].append(Row.Id);
      }
    }
  }
  return Labels;
}

QString TPersonLabels::Where(const QString &Label, const QString &Alias, QVariantList &Params) const {
  const QString Prefix = Alias.isEmpty() ? QString() : Alias + u'.';
  const QList<qint64> Found = FIds.value(Label);
  if (Found.isEmpty()) {
    Params << Label << Label;
    return QStringLiteral("lower(%1Title) = lower(?) and %1Title = ?").arg(Prefix);
  }
  QStringList Marks;
  for (const qint64 Id : Found) {
    Params << Id;
    Marks << QStringLiteral("?");
  }
  return QStringLiteral("%1id in (%2)").arg(Prefix, Marks.join(u','));
}
