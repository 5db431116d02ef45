#pragma once
// The candidates of a roll as the draw keeps them between rolls: a million
// names in a few dozen megabytes less than a list of strings takes.
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>

#include <functional>
#include <vector>

// Names kept back to back in one UTF-16 text, each found by where it starts
// and how long it is: a name costs its characters and 8 bytes, not a string
// of its own (about 70 bytes for a short name). The list's order is the
// order of those places, so reordering names or dropping some moves places
// only; the text of a dropped name stays unused until the list is made
// again. Copies share the text and the places until one of them changes, as
// copies of a QStringList do.
class TCandidateList {
public:
  TCandidateList() = default;
  explicit TCandidateList(const QStringList &Names);

  int Count() const { return int(FPlaces.size()); }
  bool IsEmpty() const { return FPlaces.isEmpty(); }
  // The name at I (0 <= I < Count()); the view is valid until the list changes.
  QStringView View(int I) const {
    const TPlace p = FPlaces.at(I);
    return QStringView(FText.constData() + p.Start, qsizetype(p.Size));
  }
  QString At(int I) const { return View(I).toString(); }
  // Whether Name is in the list (a search through every name).
  bool Contains(QStringView Name) const;
  // The names in the list's order.
  QStringList Names() const;

  // Room for Count names of Units UTF-16 units in all.
  void Reserve(int Count, qsizetype Units);
  void Append(QStringView Name);
  // Gives back the room reserved and not used.
  void Squeeze();
  // Name i becomes the name that was Order[i]; the names Order leaves out are
  // dropped. Each name may be named once.
  void Reorder(const std::vector<int> &Order);
  // The name at I is replaced by the last one, and the last place dropped.
  void ReplaceByLast(int I);
  // Drops every name equal to one of Names (as the list's order stands).
  void RemoveNames(const QStringList &Names);
  void Clear();

private:
  struct TPlace {
    quint32 Start; // in FText
    quint32 Size;
  };
  QString FText;
  QList<TPlace> FPlaces;
};
