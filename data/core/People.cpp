/*
 * Builds the shown texts of participants who share a name. Read returns an empty set when no row
 * has an EmpNo. Otherwise it loads only the rows whose SQL-lowered title occurs more than once and
 * groups them by folded name, then by person. Each person in a group of two or more gets a label
 * from Compose. The three maps it fills (id to label, label to ids, and the exact titles involved)
 * are what Label, Ids, IsSharedName and Where read; Where turns a label back into an SQL
 * condition.
 */
#include "People.h"

#include <QMap>
#include <QSet>

#include "AsciiCase.h"
#include "SqliteHelper.h"

namespace {

// One participant row as read; coalesce has already turned NULL columns into empty text.
struct TPersonRow {
  qint64 Id = 0;
  QString Title, EmpNo, Dept;
};
} // namespace

// Example: 王伟 with EmpNo 0451 and Dept 研发部, Dept not telling apart, gives "王伟（研发部 0451）"; with no
// EmpNo it falls back to the Dept alone, or the bare name.
QString TPersonLabels::Compose(const QString &Title, const QString &EmpNo, const QString &Dept, bool DeptTellsApart) {
  if (DeptTellsApart) return Title + u'（' + Dept + u'）';
  if (EmpNo.isEmpty()) return Dept.isEmpty() ? Title : Title + u'（' + Dept + u'）';
  if (Dept.isEmpty()) return Title + u' ' + EmpNo;
  return Title + u'（' + Dept + u' ' + EmpNo + u'）';
}

TPersonLabels TPersonLabels::Read() {
  TDbSession session;
  return Read(session.Db());
}

TPersonLabels TPersonLabels::Read(TSQLiteDatabase &Db) {
  TPersonLabels labels;
  // Without any 工号 no two participants may share a name: nothing to tell apart.
  if (!Db.HasPeopleColumns() ||
      Db.GetTable(QStringLiteral(" select count(*) from (select 1 from tb_Name where EmpNo <> '' limit 1)\r\n"))
              ->FieldAsInteger(0) == 0)
    return labels;
  auto table = Db.GetTable(QStringLiteral(
      " select id, coalesce(Title, ''), coalesce(EmpNo, ''), coalesce(Dept, '') from tb_Name \r\n"
      " where lower(Title) in (select lower(Title) from tb_Name group by lower(Title) having count(*) > 1) \r\n"
      " order by id \r\n"));
  // Rows by name (ASCII case folded), then by person: the 工号, or the exact
  // name for a row without one (one person stored twice stays one person).
  QMap<QString, QMap<QString, QList<TPersonRow>>> groups;
  for (int r = 0; r < table->Count(); ++r) {
    TPersonRow row{table->Value(r, 0).toLongLong(), table->Value(r, 1), table->Value(r, 2), table->Value(r, 3)};
    // The \x01 prefix keeps a name-keyed person from colliding with somebody whose EmpNo equals
    // that name text.
    const QString person = row.EmpNo.isEmpty() ? QStringLiteral("\x01") + row.Title : row.EmpNo;
    groups[Common::LowerAscii(row.Title)][person].append(row);
  }
  for (const auto &group : std::as_const(groups)) {
    if (group.size() < 2) continue; // one person stored twice, told apart by nothing
    // Counts persons (not rows) per Dept within the group. Example: depts 研发部, 研发部, 市场部 label only
    // the 市场部 person by Dept; the two 研发部 people get Dept plus EmpNo.
    QHash<QString, int> deptCount;
    for (const auto &rows : group) ++deptCount[rows.first().Dept];
    for (const auto &rows : group) {
      const TPersonRow &first = rows.first();
      const bool deptTellsApart = !first.Dept.isEmpty() && deptCount.value(first.Dept) == 1;
      const QString label = Compose(first.Title, first.EmpNo, first.Dept, deptTellsApart);
      labels.FSharedTitles.insert(first.Title, true);
      for (const TPersonRow &row : rows) {
        // Every row of one person gets the same label, so a person stored twice maps both ids to
        // it.
        labels.FById.insert(row.Id, label);
        labels.FIds[label].append(row.Id);
      }
    }
  }
  return labels;
}

// Parameters are appended in placeholder order, so the caller's earlier entries stay in front.
QString TPersonLabels::Where(const QString &Label, const QString &Alias, QVariantList &Params) const {
  const QString prefix = Alias.isEmpty() ? QString() : Alias + u'.';
  const QList<qint64> found = FIds.value(Label);
  if (found.isEmpty()) {
    // An unknown label is a plain name: two parameters, a case-folded match plus the exact one.
    Params << Label << Label;
    return QStringLiteral("lower(%1Title) = lower(?) and %1Title = ?").arg(prefix);
  }
  QStringList marks;
  for (const qint64 id : found) {
    Params << id;
    marks << QStringLiteral("?");
  }
  return QStringLiteral("%1id in (%2)").arg(prefix, marks.join(u','));
}
