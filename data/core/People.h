#pragma once
// Participants who share a name. The duplicate rule of the participants is
// their 工号 (EmpNo) when they have one, their name otherwise, so two
// colleagues called 王伟 with different 工号 are both on the list. Wherever
// the name alone cannot tell them apart they are shown with what does: the
// 部门 when it differs ("王伟（研发部）"), else the 工号 ("王伟 0451",
// "王伟（研发部 0451）"). That shown text is what the draw rolls, records,
// seals and logs; everybody else is shown by their name, exactly as before.
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>

class TSQLiteDatabase;

// The shown texts of the participants who share a name with somebody else.
// Empty for a list where no two people share a name, which is every event
// without 工号.
class TPersonLabels {
public:
  // Reads the participants who share a name (by the ASCII case rule of the
  // titles) from the database: one indexed look-up when nobody has a 工号.
  static TPersonLabels Read(TSQLiteDatabase &Db);
  static TPersonLabels Read(); // on the current session

  bool IsEmpty() const { return FById.isEmpty(); }
  // The shown text of participant Id whose name is Title.
  QString Label(qint64 Id, const QString &Title) const { return FById.value(Id, Title); }
  // The participants of a shown text that has its own entry here (several
  // rows only when one person was stored twice); empty otherwise, for a text
  // that is a plain name.
  QList<qint64> Ids(const QString &Label) const { return FIds.value(Label); }
  // Whether somebody of this name (exact text) is told apart by a label.
  bool IsSharedName(const QString &Title) const { return FSharedTitles.contains(Title); }
  // Every label with its ids.
  const QHash<QString, QList<qint64>> &All() const { return FIds; }

  // A condition on the participant table (alias Alias) that finds the
  // person shown as Label, with its parameters: by id for a label here, by
  // the name otherwise (the indexed form of the title look-up).
  QString Where(const QString &Label, const QString &Alias, QVariantList &Params) const;

  // The shown text of one person of a group sharing a name, given whether
  // the 部门 alone tells them apart.
  static QString Compose(const QString &Title, const QString &EmpNo, const QString &Dept, bool DeptTellsApart);

private:
  QHash<qint64, QString> FById;
  QHash<QString, QList<qint64>> FIds;
  QHash<QString, bool> FSharedTitles;
};
