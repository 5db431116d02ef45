/*
 * Packs candidate names into one shared text, with a start and a length recorded for each name,
 * and every reordering or removal rewrites only those places. The constructor first sums the
 * names' lengths and reserves exactly that much, so building from a QStringList grows each buffer
 * once.
 */
#include "CandidateList.h"

#include "AppError.h"
#include "TextHash.h"

#include <QSet>

#include <algorithm>
#include <limits>

TCandidateList::TCandidateList(const QStringList &Names) {
  qsizetype units = 0;
  for (const QString &n : Names) units += n.size();
  Reserve(int(Names.size()), units);
  for (const QString &n : Names) Append(n);
}

bool TCandidateList::Contains(QStringView Name) const {
  for (int i = 0; i < Count(); ++i)
    if (View(i) == Name) return true;
  return false;
}

QStringList TCandidateList::Names() const {
  QStringList out;
  out.reserve(Count());
  for (int i = 0; i < Count(); ++i) out.append(At(i));
  return out;
}

void TCandidateList::Reserve(int Count, qsizetype Units) {
  // Room is added to what the list already holds, so a later Reserve grows the buffers rather than
  // shrinking them.
  FPlaces.reserve(FPlaces.size() + Count);
  FText.reserve(FText.size() + Units);
}

void TCandidateList::Append(QStringView Name) {
  // Places are 32-bit: four billion units of text, far beyond any list.
  if (FText.size() + Name.size() > qsizetype(std::numeric_limits<quint32>::max()))
    throw EAppError(QStringLiteral("抽奖名单太大"));
  FPlaces.append({quint32(FText.size()), quint32(Name.size())});
  FText.append(Name);
}

void TCandidateList::Squeeze() {
  FText.squeeze();
  FPlaces.squeeze();
}

void TCandidateList::Reorder(const std::vector<int> &Order) {
  QList<TPlace> places;
  places.reserve(qsizetype(Order.size()));
  // Order indexes the old places; the text is not touched, so a dropped name keeps its characters
  // until Clear.
  for (const int i : Order) places.append(FPlaces.at(i));
  FPlaces = std::move(places);
}

void TCandidateList::ReplaceByLast(int I) {
  // Removal in constant time at the cost of order: the last name moves into slot I.
  if (I != Count() - 1) FPlaces[I] = FPlaces.constLast();
  FPlaces.removeLast();
}

void TCandidateList::RemoveNames(const QStringList &Names) {
  if (Names.isEmpty() || IsEmpty()) return;
  // A name of the list is made a string of its own only when its hash is
  // one of the names' hashes.
  QSet<quint64> hashes;
  // Names are hashed once; a list name becomes a QString only when its hash matches, and the set
  // lookup then rules out hash collisions. The kept places stay in their order.
  for (const QString &n : Names) hashes.insert(Common::TextHash(n));
  const QSet<QString> names(Names.begin(), Names.end());
  QList<TPlace> kept;
  kept.reserve(FPlaces.size());
  for (int i = 0; i < Count(); ++i) {
    const QStringView name = View(i);
    if (!hashes.contains(Common::TextHash(name)) || !names.contains(name.toString())) kept.append(FPlaces.at(i));
  }
  FPlaces = std::move(kept);
}

void TCandidateList::Clear() {
  FText.clear();
  FPlaces.clear();
}
