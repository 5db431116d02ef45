#include "DrawSeal.h"

#include "People.h"

#include "Absences.h"
#include "AppError.h"
#include "Clock.h"
#include "DrawEngine.h"
#include "IniHelper.h"
#include "LogChain.h"
#include "SqliteHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMutex>
#include <QPointer>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

#include <sodium.h>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString KMain = u"Main"_s;
const QByteArray KSealTag = QByteArrayLiteral("ZorvaneLucky seal v1");
const QByteArray KWitnessTag = QByteArrayLiteral("ZorvaneLucky witness v1");

void InitSodium() {
  // Safe to call more than once and from any thread.
  if (sodium_init() < 0) throw EAppError(u"无法初始化加密库 libsodium"_s);
}

const unsigned char *Bytes(const QByteArray &Data) { return reinterpret_cast<const unsigned char *>(Data.constData()); }

QString Hex(const QByteArray &Data) { return QString::fromLatin1(Data.toHex()); }

// The key stream of one round, 32-bit word by word.
class TRoundStream {
public:
  TRoundStream(const QByteArray &Key, quint64 RoundNo) : FKey(Key) {
    for (int i = 0; i < 8; ++i) FNonce[i] = static_cast<unsigned char>((RoundNo >> (8 * i)) & 0xFF);
  }
  quint32 Next() {
    if (FAt + 4 > FBuffer.size()) Refill();
    const auto *b = reinterpret_cast<const unsigned char *>(FBuffer.constData()) + FAt;
    FAt += 4;
    return quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) | (quint32(b[3]) << 24);
  }

private:
  void Refill() {
    // 64 blocks of 64 bytes at a time, the block counter going on.
    static const QByteArray KZeros(4096, '\0');
    FBuffer.resize(KZeros.size());
    crypto_stream_chacha20_xor_ic(reinterpret_cast<unsigned char *>(FBuffer.data()), Bytes(KZeros),
                                  static_cast<unsigned long long>(KZeros.size()), FNonce, FBlock, Bytes(FKey));
    FBlock += quint64(KZeros.size()) / 64;
    FAt = 0;
  }
  QByteArray FKey;
  unsigned char FNonce[crypto_stream_chacha20_NONCEBYTES] = {};
  quint64 FBlock = 0;
  QByteArray FBuffer;
  qsizetype FAt = 0;
};

bool Unescape(const QByteArray &Text, QByteArray &Out) {
  Out.clear();
  Out.reserve(Text.size());
  for (qsizetype i = 0; i < Text.size(); ++i) {
    const char c = Text.at(i);
    if (c != '\\') {
      Out += c;
      continue;
    }
    if (++i >= Text.size()) return false;
    switch (Text.at(i)) {
    case '\\': Out += '\\'; break;
    case 'n': Out += '\n'; break;
    case 'r': Out += '\r'; break;
    case 't': Out += '\t'; break;
    default: return false;
    }
  }
  return true;
}
} // namespace

// ---------------------------------------------------------------- the pieces

QByteArray Stage::Sha256(const QByteArray &Data) {
  InitSodium();
  QByteArray out(crypto_hash_sha256_BYTES, '\0');
  crypto_hash_sha256(reinterpret_cast<unsigned char *>(out.data()), Bytes(Data),
                     static_cast<unsigned long long>(Data.size()));
  return out;
}

QByteArray Stage::HmacSha256(const QByteArray &Key, const QByteArray &Data) {
  InitSodium();
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, Bytes(Key), std::size_t(Key.size()));
  crypto_auth_hmacsha256_update(&state, Bytes(Data), static_cast<unsigned long long>(Data.size()));
  QByteArray out(crypto_auth_hmacsha256_BYTES, '\0');
  crypto_auth_hmacsha256_final(&state, reinterpret_cast<unsigned char *>(out.data()));
  return out;
}

QByteArray Stage::NewSeed() {
  InitSodium();
  QByteArray seed(32, '\0');
  randombytes_buf(seed.data(), std::size_t(seed.size()));
  return seed;
}

QByteArray Stage::SealCommitment(const QByteArray &Seed, const QByteArray &ListSha256, const QByteArray &PlanSha256) {
  return Sha256(KSealTag + Seed + ListSha256 + PlanSha256);
}

QByteArray Stage::RoundKey(const QByteArray &Seed, const QString &Witness) {
  return HmacSha256(Seed, KWitnessTag + '\0' + Witness.normalized(QString::NormalizationForm_C).toUtf8());
}

QByteArray Stage::RoundStream(const QByteArray &Key, quint64 RoundNo, int Bytes) {
  InitSodium();
  TRoundStream stream(Key, RoundNo);
  QByteArray out;
  out.reserve(Bytes + 3);
  while (out.size() < Bytes) {
    const quint32 w = stream.Next();
    for (int i = 0; i < 4; ++i) out += char((w >> (8 * i)) & 0xFF);
  }
  out.truncate(Bytes);
  return out;
}

std::vector<int> Stage::SealedPick(const QByteArray &Key, quint64 RoundNo, int Count, int Candidates) {
  if (Count <= 0 || Candidates <= 0) return {};
  if (Key.size() != crypto_stream_chacha20_KEYBYTES) throw EAppError(u"抽奖密钥的长度不对"_s);
  InitSodium();
  Count = qMin(Count, Candidates);
  TRoundStream stream(Key, RoundNo);
  std::vector<int> perm(std::size_t(Candidates), 0);
  std::iota(perm.begin(), perm.end(), 0);
  std::vector<int> out;
  out.reserve(std::size_t(Count));
  for (int i = 0; i < Count; ++i) {
    // A word at or above the largest multiple of the bound is drawn again,
    // so every remaining position is exactly as likely.
    const quint64 bound = quint64(Candidates - i);
    const quint64 limit = (quint64(1) << 32) - ((quint64(1) << 32) % bound);
    quint64 word;
    do word = stream.Next();
    while (word >= limit);
    const int j = i + int(word % bound);
    std::swap(perm[std::size_t(i)], perm[std::size_t(j)]);
    out.push_back(perm[std::size_t(i)]);
  }
  return out;
}

QString Stage::ShortCheckValue(const QString &Hex) {
  QStringList groups;
  for (int i = 0; i < 16 && i < Hex.size(); i += 4) groups << Hex.mid(i, 4).toUpper();
  return groups.join(QLatin1Char(' '));
}

namespace {
// Appends Text with the list's escapes: a backslash, line end or tab never
// splits a line or a field of the list.
void AppendListText(QByteArray &Out, QByteArrayView Text) {
  for (const char c : Text) {
    switch (c) {
    case '\\': Out += "\\\\"; break;
    case '\n': Out += "\\n"; break;
    case '\r': Out += "\\r"; break;
    case '\t': Out += "\\t"; break;
    default: Out += c;
    }
  }
}
} // namespace

QByteArray Stage::ListName(const QByteArray &NfcUtf8) {
  QByteArray out;
  out.reserve(NfcUtf8.size());
  AppendListText(out, NfcUtf8);
  return out;
}

TSealGroups Stage::SealGroups(const TPrizeGroups &Groups) {
  TSealGroups out;
  if (!Groups.IsLimited()) return out;
  out.Mode = Groups.Mode == TGroupMode::Only ? TSealGroups::gmOnly : TSealGroups::gmExcept;
  for (const QString &g : Groups.Groups) {
    const QByteArray group = g.normalized(QString::NormalizationForm_C).toUtf8();
    if (!out.Groups.contains(group)) out.Groups.append(group);
  }
  return out;
}

QString Stage::SealFolderName() { return u"抽奖验证"_s; }

// ---------------------------------------------------------------- the list

void TSealList::Add(QByteArrayView Name, const QString &Title, char Mark, QByteArrayView Group) {
  TItem item;
  item.Name = quint32(FNames.size());
  item.NameSize = quint32(Name.size());
  FNames.append(Name);
  // Nearly every title is its name read back (a title already in NFC): only
  // the others are kept.
  if (!Title.isNull() && Title != QString::fromUtf8(Name)) {
    item.OwnTitle = true;
    item.Title = quint32(FTitles.size());
    item.TitleSize = quint32(Title.size());
    FTitles.append(Title);
  }
  item.Mark = Mark;
  item.Group = GroupIndex(Group);
  FItems.push_back(item);
  if (FNames.size() > qsizetype(std::numeric_limits<quint32>::max()) ||
      FTitles.size() > qsizetype(std::numeric_limits<quint32>::max()))
    throw EAppError(u"抽奖名单太大"_s);
}

quint32 TSealList::GroupIndex(QByteArrayView Group) {
  if (Group.isEmpty()) return 0;
  // Few groups, many entries: the last one found is tried first.
  for (qsizetype i = FGroups.size() - 1; i > 0; --i)
    if (FGroups.at(i) == Group) return quint32(i);
  FGroups.append(Group.toByteArray());
  return quint32(FGroups.size() - 1);
}

void TSealList::Sort() {
  std::sort(FItems.begin(), FItems.end(), [this](const TItem &A, const TItem &B) {
    const QByteArrayView a = NameOf(A), b = NameOf(B);
    const int c = std::memcmp(a.data(), b.data(), std::size_t(qMin(a.size(), b.size())));
    if (c != 0) return c < 0;
    if (a.size() != b.size()) return a.size() < b.size();
    return static_cast<unsigned char>(A.Mark) < static_cast<unsigned char>(B.Mark);
  });
}

TSealEntry TSealList::At(int I) const {
  const TItem &item = FItems.at(std::size_t(I));
  return {NameOf(item).toByteArray(), TitleAt(I), item.Mark, FGroups.at(item.Group)};
}

QString TSealList::TitleAt(int I) const {
  const TItem &item = FItems.at(std::size_t(I));
  return item.OwnTitle ? FTitles.mid(item.Title, item.TitleSize) : QString::fromUtf8(NameOf(item));
}

TSealList TSealList::FromDatabase() {
  TDbSession session;
  const QStringList absentTitles = Stage::AbsentTitles();
  const QSet<QString> absent(absentTitles.begin(), absentTitles.end());
  TSealList list;
  QString lastGroup;
  QByteArray lastGroupName;
  const auto add = [&](const QString &Title, bool Won, const QString &Group) {
    if (Group != lastGroup) {
      lastGroup = Group;
      lastGroupName = Group.normalized(QString::NormalizationForm_C).toUtf8();
    }
    list.Add(Title.normalized(QString::NormalizationForm_C).toUtf8(), Title,
             absent.contains(Title) ? 'A' : (Won ? 'W' : '-'), lastGroupName);
  };
  const QString dept = session.Db().HasPeopleColumns() ? u"max(coalesce(Dept, ''))"_s : u"''"_s;
  // One entry per distinct title, as the candidates count them: a title
  // holds a win when every row of it does. Same-name colleagues are one
  // entry each, under their shown texts.
  const TPersonLabels labels = TPersonLabels::Read(session.Db());
  {
    // Room for every participant (there are no more distinct titles), so
    // the list of a million never grows on the way.
    TSQLiteStatement count(session.Db(), u"select count(*) from tb_Name"_s);
    if (count.Step()) list.FItems.reserve(std::size_t(std::max<qint64>(0, count.ColumnInt64(0))));
  }
  {
    // Row by row: the rows are not held a second time as a table.
    TSQLiteStatement read(
        session.Db(),
        u" select coalesce(Title, ''), min(case when PrizeID is null or PrizeID = '' then 0 else 1 end), "_s + dept +
            u" \r\n from tb_Name \r\n group by coalesce(Title, '') \r\n"_s);
    while (read.Step()) {
      const QString title = read.ColumnText(0);
      if (!labels.IsSharedName(title)) add(title, read.ColumnInt64(1) == 1, read.ColumnText(2));
    }
  }
  for (auto it = labels.All().cbegin(); it != labels.All().cend(); ++it) {
    QVariantList params;
    const QString who = labels.Where(it.key(), QString(), params);
    const auto person = Data::Query(u" select min(case when PrizeID is null or PrizeID = '' then 0 else 1 end), "_s +
                                        dept + u" from tb_Name where "_s + who + u"\r\n"_s,
                                    params);
    add(it.key(), person->Value(0, 0) == QLatin1String("1"), person->Value(0, 1));
  }
  list.Sort();
  return list;
}

bool TSealList::FromText(const QByteArray &Text, TSealList &List) {
  List = TSealList();
  if (Text.isEmpty()) return true;
  if (!Text.endsWith('\n')) return false;
  qsizetype start = 0;
  QByteArray name, group;
  while (start < Text.size()) {
    const qsizetype end = Text.indexOf('\n', start);
    const QByteArray line = Text.mid(start, end - start);
    start = end + 1;
    if (line.size() < 2 || line.at(1) != '\t') return false;
    const char mark = line.at(0);
    if (mark != '-' && mark != 'W' && mark != 'A') return false;
    // A tab within a name or group is escaped: a raw one ends the name.
    const qsizetype tab = line.indexOf('\t', 2);
    if (!Unescape(line.mid(2, tab < 0 ? -1 : tab - 2), name)) return false;
    group.clear();
    if (tab >= 0 && (!Unescape(line.mid(tab + 1), group) || group.isEmpty() || group.contains('\t') ||
                     line.indexOf('\t', tab + 1) >= 0))
      return false;
    List.Add(name, QString(), mark, group);
  }
  return true;
}

void TSealList::AppendLine(QByteArray &Out, const TItem &Item) const {
  // "<mark>\t<name>[\t<group>]\n", the name and the group escaped (ListName).
  Out += Item.Mark;
  Out += '\t';
  AppendListText(Out, NameOf(Item));
  if (Item.Group != 0) {
    Out += '\t';
    AppendListText(Out, FGroups.at(Item.Group));
  }
  Out += '\n';
}

QByteArray TSealList::Text() const {
  QByteArray out;
  qsizetype size = 0;
  for (const TItem &i : FItems) size += i.NameSize + FGroups.at(i.Group).size() + 4;
  out.reserve(size + 16);
  for (const TItem &i : FItems) AppendLine(out, i);
  return out;
}

QByteArray TSealList::Sha256() const {
  // Line by line through a buffer: the text of a million names is never made.
  InitSodium();
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  QByteArray buffer;
  buffer.reserve(1 << 16);
  const auto flush = [&] {
    crypto_hash_sha256_update(&state, Bytes(buffer), static_cast<unsigned long long>(buffer.size()));
    buffer.resize(0);
  };
  for (const TItem &i : FItems) {
    AppendLine(buffer, i);
    if (buffer.size() >= (1 << 16) - 1024) flush();
  }
  flush();
  QByteArray out(crypto_hash_sha256_BYTES, '\0');
  crypto_hash_sha256_final(&state, reinterpret_cast<unsigned char *>(out.data()));
  return out;
}

QString TSealGroups::Proof() const {
  if (Mode == gmNone) return {};
  QByteArray joined;
  for (const QByteArray &g : Groups) joined += g + '\n';
  return (Mode == gmOnly ? u"only:"_s : u"except:"_s) + QString::fromLatin1(joined.toHex());
}

bool TSealGroups::FromProof(const QString &Value, TSealGroups &Out) {
  Out = TSealGroups();
  if (Value.isEmpty()) return true;
  const qsizetype colon = Value.indexOf(u':');
  const QString kind = Value.left(colon);
  if (colon < 0 || (kind != QLatin1String("only") && kind != QLatin1String("except"))) return false;
  const QString hex = Value.mid(colon + 1);
  for (const QChar c : hex)
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
  const QByteArray joined = QByteArray::fromHex(hex.toLatin1());
  if (joined.isEmpty() || !joined.endsWith('\n')) return false;
  Out.Mode = kind == QLatin1String("only") ? gmOnly : gmExcept;
  Out.Groups = joined.chopped(1).split('\n');
  return true;
}

bool TSealGroups::Allows(const QByteArray &Group) const {
  if (Mode == gmNone) return true;
  return Groups.contains(Group) == (Mode == gmOnly);
}

std::vector<int> TSealList::Candidates(bool NotAllowRepeat, const TSealGroups &Groups) const {
  std::vector<bool> allowed(std::size_t(FGroups.size()));
  for (qsizetype g = 0; g < FGroups.size(); ++g) allowed[std::size_t(g)] = Groups.Allows(FGroups.at(g));
  std::vector<int> out;
  out.reserve(FItems.size());
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    const char m = FItems[i].Mark;
    if ((m == '-' || (m == 'W' && !NotAllowRepeat)) && allowed[FItems[i].Group]) out.push_back(int(i));
  }
  return out;
}

QByteArray TSealList::CandidatesSha256(const std::vector<int> &Candidates) const {
  InitSodium();
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  for (const int i : Candidates) {
    const QByteArray line = Stage::ListName(NameOf(FItems.at(std::size_t(i))).toByteArray()) + '\n';
    crypto_hash_sha256_update(&state, Bytes(line), static_cast<unsigned long long>(line.size()));
  }
  QByteArray out(crypto_hash_sha256_BYTES, '\0');
  crypto_hash_sha256_final(&state, reinterpret_cast<unsigned char *>(out.data()));
  return out;
}

QByteArray Stage::PlanText() {
  // A draw order the settings cannot give (the load of the next round says
  // so) is written as the ascending order.
  const QString order =
      Data::ReadIniString(KMain, u"PrizeSort"_s, u"desc"_s).compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0
          ? u"desc"_s
          : u"asc"_s;
  const bool notAllowRepeat = Data::ReadIniBool(KMain, u"NotAllowRepeat"_s, true);
  // The direction is one of two constants, never text from the settings file.
  TDbSession session;
  const QString groups =
      session.Db().HasPeopleColumns() ? u", coalesce(GroupMode, 0), coalesce(Groups, '')"_s : u", 0, ''"_s;
  auto table = Data::Query(u" select Title, PrizeTitle, AllNum, PerNum"_s + groups +
                           u" \r\n from tb_Prize \r\n order by Sort "_s + order + u", id "_s + order + u" \r\n"_s);
  QByteArray out = "order\t" + order.toLatin1() + "\nnorepeat\t" + (notAllowRepeat ? "1" : "0") + "\n";
  for (int r = 0; r < table->Count(); ++r) {
    auto field = [&](int C) { return ListName(table->Value(r, C).normalized(QString::NormalizationForm_C).toUtf8()); };
    out += "prize\t" + field(0) + '\t' + field(1) + '\t' + QByteArray::number(table->Value(r, 2).toInt()) + '\t' +
           QByteArray::number(table->Value(r, 3).toInt());
    // Who may win a prize limited to groups: "only" or "except", then the groups.
    const TSealGroups g = Stage::SealGroups(Stage::GroupsFromColumns(table->Value(r, 4), table->Value(r, 5)));
    if (g.Mode != TSealGroups::gmNone) {
      out += g.Mode == TSealGroups::gmOnly ? "\tonly" : "\texcept";
      for (const QByteArray &group : g.Groups) out += '\t' + ListName(group);
    }
    out += '\n';
  }
  return out;
}

// ---------------------------------------------------------------- the database

void Stage::CreateSealTable(TSQLiteDatabase &Db) {
  Db.ExecSQL(u"create table if not exists tb_Seal (\r\n"
             u" id integer primary key autoincrement,\r\n"
             u" Seed text,\r\n"
             u" Witness text,\r\n"
             u" Commitment text,\r\n"
             u" FirstRound integer,\r\n"
             u" LastRound integer,\r\n"
             u" StateSha256 text,\r\n"
             u" PlanSha256 text,\r\n"
             u" ListFile text,\r\n"
             u" ListSha256 text,\r\n"
             u" PlanFile text,\r\n"
             u" SealPlanSha256 text,\r\n"
             u" Logged integer default 0,\r\n"
             u" Revealed integer default 0,\r\n"
             u" SealTime text\r\n"
             u")"_s);
}

bool Stage::LatestSeal(TSealRow &Row) {
  TDbSession session;
  if (!Data::HasTable(session.Db(), u"tb_Seal"_s)) return false;
  auto t = Data::Query(u" select id, Seed, Witness, Commitment, FirstRound, LastRound, StateSha256, PlanSha256, \r\n"
                       u" ListFile, ListSha256, PlanFile, SealPlanSha256, Logged, Revealed \r\n"
                       u" from tb_Seal order by id desc limit 1 \r\n"_s);
  if (t->Count() == 0) return false;
  Row.Id = t->Value(0, 0).toLongLong();
  Row.Seed = QByteArray::fromHex(t->Value(0, 1).toLatin1());
  Row.Witness = t->Value(0, 2);
  Row.Commitment = t->Value(0, 3);
  Row.FirstRound = t->Value(0, 4).toInt();
  Row.LastRound = t->Value(0, 5).toInt();
  Row.StateSha256 = t->Value(0, 6);
  Row.PlanSha256 = t->Value(0, 7);
  Row.ListFile = t->Value(0, 8);
  Row.ListSha256 = t->Value(0, 9);
  Row.PlanFile = t->Value(0, 10);
  Row.SealPlanSha256 = t->Value(0, 11);
  Row.Logged = t->Value(0, 12).toInt();
  Row.Revealed = t->Value(0, 13).toInt() != 0;
  return true;
}

// ---------------------------------------------------------------- the seal

namespace {
// A file of the seal folder, named after its digest: the same list is one
// file, however often it comes back. Its path relative to the event folder.
QString WriteSealFile(const QString &EventFolder, const QString &Prefix, const QByteArray &Text,
                      const QByteArray &Sha) {
  const QString name = Prefix + QLatin1Char('-') + Hex(Sha).left(16) + u".txt"_s;
  QString relative = Stage::SealFolderName() + QLatin1Char('/') + name;
  QDir folder(EventFolder);
  const QString path = folder.filePath(relative);
  {
    QFile old(path);
    if (old.open(QIODevice::ReadOnly) && old.size() == Text.size() && old.readAll() == Text) return relative;
  }
  if (!folder.mkpath(Stage::SealFolderName()))
    throw ESealFiles(u"无法创建文件夹：%1"_s.arg(QDir::toNativeSeparators(folder.filePath(Stage::SealFolderName()))));
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(Text) != Text.size() || !file.commit())
    throw ESealFiles(u"无法写入文件（%1）：%2"_s.arg(file.errorString(), QDir::toNativeSeparators(path)));
  return relative;
}
} // namespace

// One job of the worker: the list as the database has it, its digest and
// its file when the log needs it, and for a seal in force the next round.
struct TDrawSeal::TJob : TWorkerTask {
  // What is asked, fixed before the job runs.
  TDbStamp Stamp; // the asking thread's, taken before the job began
  QString Folder;
  bool NewSeal = false; // no seal in force: the list of a new one
  TSealRow Row;         // else the seal in force
  int Count = 0;
  bool NotAllowRepeat = true;
  TSealGroups Groups;
  bool CheckRolled = false;
  TCandidateList Rolled;
  // What is made, read once Done.
  QString FileError; // a file of the seal could not be written
  QString NotRolled; // a name that rolled and is no candidate any more
  QByteArray ListSha;
  QString ListFile; // written for a new seal, or a list changed since the seal's last round
  TSealedRound Round;

  // Does it, on whichever thread calls.
  void Run() {
    TDbSession session;
    TSealList list = TSealList::FromDatabase();
    ListSha = list.Sha256();
    try {
      if (NewSeal || Hex(ListSha) != Row.StateSha256) ListFile = WriteSealFile(Folder, u"名单"_s, list.Text(), ListSha);
    } catch (const ESealFiles &error) {
      FileError = error.Message();
      return;
    }
    if (NewSeal) return;
    Round.SealId = Row.Id;
    Round.RoundNo = Row.LastRound + 1;
    Round.NotAllowRepeat = NotAllowRepeat;
    Round.Groups = Groups;
    const std::vector<int> candidates = list.Candidates(NotAllowRepeat, Groups);
    if (CheckRolled) {
      // Somebody left the list while the names rolled: the round is not drawn.
      QSet<QString> now;
      now.reserve(qsizetype(candidates.size()));
      for (const int e : candidates) now.insert(list.TitleAt(e));
      for (int i = 0; i < Rolled.Count(); ++i)
        if (!now.contains(Rolled.At(i))) {
          NotRolled = Rolled.At(i);
          return;
        }
    }
    Round.Candidates = int(candidates.size());
    Round.CandidatesSha256 = Hex(list.CandidatesSha256(candidates));
    Round.Picks =
        Stage::SealedPick(Stage::RoundKey(Row.Seed, Row.Witness), quint64(Round.RoundNo), Count, Round.Candidates);
    for (const int p : Round.Picks) {
      const int e = candidates.at(std::size_t(p));
      Round.Entries.push_back(e);
      Round.Winners << list.TitleAt(e);
      list.SetMark(e, 'W');
    }
    Round.StateAfter = Hex(list.Sha256());
  }
};

TDrawSeal::TDrawSeal() = default;
TDrawSeal::~TDrawSeal() = default;

QString TDrawSeal::WriteLog(const Stage::TDrawLogEntry &Entry) const {
  return Stage::LogWriteError([&] { Stage::AppendToLog(FFolder, {Entry}); });
}

void TDrawSeal::FlushLog(TSealRow &Row, QString *LogError) {
  // The seal's own lines go into the queue of waiting lines with the mark
  // that they are there, in one transaction: the seal's line always comes
  // before the lines of the rounds drawn under it, even when the log could
  // not be written when the seal was made.
  QList<Stage::TDrawLogEntry> entries;
  int logged = Row.Logged;
  auto write = [&](int Bit, const Stage::TDrawLogEntry &Entry) {
    if (logged & Bit) return;
    entries << Entry;
    logged |= Bit;
  };
  // In their order: the seal, the witness's input, the seed.
  Stage::TDrawLogEntry seal{
      Stage::DrawLogEvent::Seal, QString(), QString(), QString(), {Stage::ShortCheckValue(Row.Commitment)}};
  seal.Proofs = {u"version=1 first=%1 commitment=%2 list=%3 list_sha256=%4 plan=%5 plan_sha256=%6"_s.arg(
      QString::number(Row.FirstRound), Row.Commitment, Row.ListFile, Row.ListSha256, Row.PlanFile, Row.SealPlanSha256)};
  seal.StartsChain = true;
  write(1, seal);
  if (!Row.Witness.isEmpty()) {
    Stage::TDrawLogEntry witness{Stage::DrawLogEvent::Witness, QString(), QString(), QString(), {Row.Witness}};
    witness.Proofs = {u"witness_hex="_s + Hex(Row.Witness.toUtf8())};
    write(2, witness);
  }
  if (Row.Revealed) {
    Stage::TDrawLogEntry reveal{Stage::DrawLogEvent::Reveal, QString(), QString(), QString(), {}};
    reveal.Proofs = {u"seed="_s + Hex(Row.Seed)};
    write(4, reveal);
  }
  if (!entries.isEmpty()) {
    TDbTransaction tx;
    Stage::KeepPendingLog(entries);
    tx.Db().ExecSQL(u" update tb_Seal set Logged = ? where id = ? \r\n"_s, {logged, Row.Id});
    tx.Commit();
    Row.Logged = logged;
    const QString error = Stage::LogWriteError([&] { Stage::AppendPendingLog(FFolder); });
    if (!error.isEmpty() && LogError && LogError->isEmpty()) *LogError = error;
  }
}

std::shared_ptr<TDrawSeal::TJob> TDrawSeal::NewJob(const TSealRow *Row) const {
  auto job = std::make_shared<TJob>();
  job->Stamp = Data::DatabaseStamp();
  job->Folder = FFolder;
  job->NewSeal = Row == nullptr;
  if (Row) job->Row = *Row;
  job->Count = FCount;
  job->NotAllowRepeat = FNotAllowRepeat;
  job->Groups = FGroups;
  return job;
}

bool TDrawSeal::Current(const TJob &Job, const TSealRow *Row) const {
  if (Data::DatabaseStamp() != Job.Stamp || Job.NewSeal != (Row == nullptr)) return false;
  if (!Row) return true;
  // The round's key and number come from the seal's row.
  return Job.Row.Id == Row->Id && Job.Row.LastRound == Row->LastRound && Job.Row.Seed == Row->Seed &&
         Job.Row.Witness == Row->Witness && Job.Row.StateSha256 == Row->StateSha256;
}

void TDrawSeal::Prepare(int Count, bool NotAllowRepeat, const TSealGroups &Groups) {
  FWanted = true;
  FCount = Count;
  FNotAllowRepeat = NotAllowRepeat;
  FGroups = Groups;
  Kick();
}

void TDrawSeal::Kick() {
  if (!FWorker || !FWanted) return;
  if (FJob && !FJob->Done()) return; // when it is done, it asks again
  TDbSession session;
  TSealRow row;
  const bool active = Stage::LatestSeal(row) && row.Active();
  if (FJob && !FJob->Failed() && Current(*FJob, active ? &row : nullptr) &&
      (FJob->NewSeal || (FJob->Count == FCount && FJob->NotAllowRepeat == FNotAllowRepeat && FJob->Groups == FGroups &&
                         !FJob->CheckRolled)))
    return;
  if (FJob && FJob->Failed()) return; // the stop does it itself, and meets the error
  Start(NewJob(active ? &row : nullptr));
}

void TDrawSeal::Start(const std::shared_ptr<TJob> &Job) {
  FJob = Job;
  FWorker->Run([Job] { Job->Finish([&] { Job->Run(); }); },
               [this, alive = std::weak_ptr<bool>(FAlive), Job] {
                 if (!alive.expired()) JobDone(Job);
               });
}

void TDrawSeal::JobDone(const std::shared_ptr<TJob> &Job) {
  if (FJob != Job) return; // given up meanwhile
  try {
    TDbSession session;
    if (Job->NewSeal && !Job->Failed() && Job->FileError.isEmpty()) {
      TSealRow row;
      if (Stage::LatestSeal(row) && row.Active()) {
        FJob.reset(); // sealed meanwhile (the menu, another program)
      } else if (Current(*Job, nullptr)) {
        QString logError; // told at the stop, where the seal's line is tried again
        MakeSeal(*Job, &logError);
        FJob.reset();
        if (FOnSealMade) FOnSealMade();
      }
    }
    Kick(); // the round, or the same job again on a database changed meanwhile
  } catch (...) {
    // The stop makes the seal itself, and meets the error.
    FJob.reset();
  }
}

bool TDrawSeal::Ready(int Count, bool NotAllowRepeat, const TSealGroups &Groups) const {
  if (!FJob) return false;
  if (!FJob->Done() || FJob->Failed()) return false;
  if (FJob->NewSeal || FJob->Count != Count || FJob->NotAllowRepeat != NotAllowRepeat || !(FJob->Groups == Groups))
    return false;
  TDbSession session;
  TSealRow row;
  return Stage::LatestSeal(row) && row.Active() && Current(*FJob, &row);
}

void TDrawSeal::KeepCurrent(const TDbStamp &Before, const TDbStamp &After) {
  // Another program's commit in between would show in its data version. The
  // job's stamp is the asking thread's alone: the worker never reads it.
  if (Before.Connection != After.Connection || Before.OtherCommits != After.OtherCommits) return;
  if (FJob && FJob->Stamp == Before) FJob->Stamp = After;
}

bool TDrawSeal::MakingSeal() const { return FJob && FJob->NewSeal && !FJob->Done(); }

void TDrawSeal::WaitForSeal() {
  // A few jobs at most: one overtaken by a change is followed by another.
  for (int attempt = 0; attempt < 3 && MakingSeal(); ++attempt) {
    const std::shared_ptr<TJob> job = FJob;
    job->Wait();
    // The seal is made now, not when the thread's events tell the job's end.
    if (FJob == job) JobDone(job);
  }
}

TSealRow TDrawSeal::MakeSeal(const TJob &Job, QString *LogError) {
  if (!Job.FileError.isEmpty()) throw ESealFiles(Job.FileError);
  const QByteArray planText = Stage::PlanText();
  const QByteArray planSha = Stage::Sha256(planText);
  const QString planFile = WriteSealFile(FFolder, u"奖项"_s, planText, planSha);
  const QByteArray seed = Stage::NewSeed();
  const QByteArray commitment = Stage::SealCommitment(seed, Job.ListSha, planSha);
  const TDbStamp before = Data::DatabaseStamp();
  {
    TDbTransaction tx;
    Stage::CreateSealTable(tx.Db());
    // One counter for the whole event: the rounds of earlier seals count.
    const qint64 first =
        tx.Db().GetTable(u" select coalesce(max(LastRound), 0) from tb_Seal \r\n"_s)->FieldAsInteger(0) + 1;
    tx.Db().ExecSQL(u" insert into tb_Seal (Seed, Witness, Commitment, FirstRound, LastRound, StateSha256, \r\n"
                    u" PlanSha256, ListFile, ListSha256, PlanFile, SealPlanSha256, Logged, Revealed, SealTime) \r\n"
                    u" values (?, null, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, ?) \r\n"_s,
                    {Hex(seed), Hex(commitment), first, first - 1, Hex(Job.ListSha), Hex(planSha), Job.ListFile,
                     Hex(Job.ListSha), planFile, Hex(planSha), Common::Now().toString(u"yyyy-MM-dd HH:mm:ss"_s)});
    tx.Commit();
  }
  TSealRow row;
  if (!Stage::LatestSeal(row)) throw EAppError(u"封存未能写入数据库"_s);
  FlushLog(row, LogError);
  if (FOnOwnWrites) FOnOwnWrites(before, Data::DatabaseStamp());
  return row;
}

TSealRow TDrawSeal::Ensure(QString *LogError) {
  TDbSession session;
  TSealRow row;
  if (Stage::LatestSeal(row)) {
    FlushLog(row, LogError);
    if (row.Active()) return row;
  }
  // A new seal: what decides the candidates and the plan, written first. The
  // list is made on the worker, the thread's events processed meanwhile.
  for (int attempt = 0; FWorker && attempt < 3; ++attempt) {
    // A list the worker could not write, with nothing changed since, fails here as it would again.
    if (FJob && FJob->NewSeal && !MakingSeal() && !FJob->FileError.isEmpty() && Current(*FJob, nullptr))
      throw ESealFiles(FJob->FileError);
    if (!MakingSeal()) Start(NewJob(nullptr));
    WaitForSeal();
    if (Stage::LatestSeal(row) && row.Active()) return row;
    // What a job made is read once it is done (a job overtaken by a change may run again now).
    if (FJob && FJob->NewSeal && FJob->Done() && (FJob->Failed() || !FJob->FileError.isEmpty())) break;
  }
  // Without a worker, or the list keeps changing, or the worker met an error: here.
  if (FJob && FJob->NewSeal) FJob.reset();
  TJob job;
  job.Stamp = Data::DatabaseStamp();
  job.Folder = FFolder;
  job.NewSeal = true;
  job.Run();
  row = MakeSeal(job, LogError);
  Kick();
  return row;
}

TSealedRound TDrawSeal::Draw(int Count, bool NotAllowRepeat, QString *LogError, const TCandidateList *Rolled,
                             const TSealGroups &Groups) {
  TDbSession session;
  TSealRow row = Ensure(LogError);
  // The round the worker made ready, when it holds for the options, the seal
  // and the database as they are now; else it is made again, the thread's
  // events processed meanwhile (a few times at most: then here).
  FWanted = true;
  FCount = Count;
  FNotAllowRepeat = NotAllowRepeat;
  FGroups = Groups;
  const auto fits = [&](const TJob &Job) {
    return !Job.NewSeal && Job.Count == Count && Job.NotAllowRepeat == NotAllowRepeat && Job.Groups == Groups &&
           Job.CheckRolled == (Rolled != nullptr);
  };
  std::shared_ptr<TJob> taken;
  for (int attempt = 0; FWorker && attempt < 4 && !taken; ++attempt) {
    std::shared_ptr<TJob> job = FJob;
    if (job && job->Done()) {
      if (!job->Failed() && fits(*job) && Current(*job, &row)) {
        taken = job;
        break;
      }
      if (job->Failed()) break;
      job.reset();
    }
    if (!job) {
      job = NewJob(&row);
      job->CheckRolled = Rolled != nullptr;
      if (Rolled) job->Rolled = *Rolled;
      Start(job);
    }
    job->Wait();
    row = Ensure(LogError); // another program may have drawn or revealed meanwhile
  }
  if (!taken) {
    // No worker, or the list keeps changing, or the worker met an error: here.
    taken = NewJob(&row);
    taken->CheckRolled = Rolled != nullptr;
    if (Rolled) taken->Rolled = *Rolled;
    taken->Run();
  }
  FJob.reset();
  FWanted = false; // the next round is asked for when it is loaded
  if (!taken->FileError.isEmpty()) throw ESealFiles(taken->FileError);
  if (!taken->NotRolled.isEmpty()) throw EAppError(u"中奖名单保存失败：抽奖名单中已没有“%1”"_s.arg(taken->NotRolled));
  // Whatever changed the candidates since the last round (the participant
  // list, absences, a reset, another program) is a new list in the log.
  const QString stateSha = Hex(taken->ListSha);
  if (stateSha != row.StateSha256) {
    Stage::TDrawLogEntry changed{Stage::DrawLogEvent::ListChanged, QString(), QString(), QString(), {}};
    changed.Proofs = {u"list=%1 list_sha256=%2"_s.arg(taken->ListFile, stateSha)};
    const QString error = WriteLog(changed);
    if (!error.isEmpty() && LogError && LogError->isEmpty()) *LogError = error;
  }
  const QByteArray planText = Stage::PlanText();
  const QByteArray planShaBytes = Stage::Sha256(planText);
  const QString planSha = Hex(planShaBytes);
  if (planSha != row.PlanSha256) {
    const QString file = WriteSealFile(FFolder, u"奖项"_s, planText, planShaBytes);
    Stage::TDrawLogEntry changed{Stage::DrawLogEvent::PlanChanged, QString(), QString(), QString(), {}};
    changed.Proofs = {u"plan=%1 plan_sha256=%2"_s.arg(file, planSha)};
    const QString error = WriteLog(changed);
    if (!error.isEmpty() && LogError && LogError->isEmpty()) *LogError = error;
    TDbTransaction tx;
    tx.Db().ExecSQL(u" update tb_Seal set PlanSha256 = ? where id = ? \r\n"_s, {planSha, row.Id});
    tx.Commit();
  }
  return taken->Round;
}

void TDrawSeal::Record(const TSealedRound &Round) {
  TDbTransaction tx;
  tx.Db().ExecSQL(u" update tb_Seal set LastRound = ?, StateSha256 = ? \r\n"
                  u" where id = ? and LastRound = ? and Revealed = 0 \r\n"_s,
                  {Round.RoundNo, Round.StateAfter, Round.SealId, Round.RoundNo - 1});
  if (tx.Db().Changes() != 1) throw EAppError(u"中奖名单保存失败：封存的轮次已经变化，请重新抽取本轮"_s);
  tx.Commit();
}

void TDrawSeal::Recorded(const TSealedRound &) {
  // What was made ready is for the round just recorded: the next one is asked for anew.
  FJob.reset();
  FWanted = false;
}

QStringList TDrawSeal::Proofs(const TSealedRound &Round) const {
  QStringList out;
  const QString groups = Round.Groups.Proof();
  const QString common = u"n=%1 places=%2 candidates=%3 repeat=%4 candidates_sha256=%5 %6pick="_s.arg(
      QString::number(Round.RoundNo), QString::number(Round.Picks.size()), QString::number(Round.Candidates),
      Round.NotAllowRepeat ? u"0"_s : u"1"_s, Round.CandidatesSha256,
      groups.isEmpty() ? QString() : u"groups="_s + groups + u' ');
  for (const int p : Round.Picks) out << common + QString::number(p);
  return out;
}

QString TDrawSeal::SetWitness(const QString &Text) {
  const QString witness = Text.trimmed().normalized(QString::NormalizationForm_C);
  if (witness.isEmpty()) throw EAppError(u"见证输入不能为空"_s);
  if (witness.size() > 100) throw EAppError(u"见证输入太长（最多 100 个字）"_s);
  TDbSession session;
  QString logError;
  TSealRow row = Ensure(&logError);
  if (row.Drawn()) throw EAppError(u"这次封存已经开始抽奖：见证输入只能在第一轮之前输入"_s);
  if (!row.Witness.isEmpty()) throw EAppError(u"这次封存已经有见证输入：%1"_s.arg(row.Witness));
  {
    TDbTransaction tx;
    tx.Db().ExecSQL(u" update tb_Seal set Witness = ? \r\n"
                    u" where id = ? and (Witness is null or Witness = '') and LastRound < FirstRound \r\n"_s,
                    {witness, row.Id});
    if (tx.Db().Changes() != 1) throw EAppError(u"见证输入未能保存：封存已经变化"_s);
    tx.Commit();
  }
  row.Witness = witness;
  FlushLog(row, &logError);
  Kick(); // the round's key changed
  return logError;
}

bool TDrawSeal::Reveal(QString *LogError) {
  TDbSession session;
  TSealRow row;
  if (!Stage::LatestSeal(row)) return false;
  if (!row.Active()) {
    FlushLog(row, LogError);
    return false;
  }
  {
    TDbTransaction tx;
    tx.Db().ExecSQL(u" update tb_Seal set Revealed = 1 where id = ? \r\n"_s, {row.Id});
    tx.Commit();
  }
  row.Revealed = true;
  FlushLog(row, LogError);
  return true;
}
