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

bool NameLess(const TSealEntry &A, const TSealEntry &B) {
  const int c = std::memcmp(A.Name.constData(), B.Name.constData(), std::size_t(qMin(A.Name.size(), B.Name.size())));
  if (c != 0) return c < 0;
  if (A.Name.size() != B.Name.size()) return A.Name.size() < B.Name.size();
  return static_cast<unsigned char>(A.Mark) < static_cast<unsigned char>(B.Mark);
}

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
  QByteArray Out(crypto_hash_sha256_BYTES, '\0');
  crypto_hash_sha256(reinterpret_cast<unsigned char *>(Out.data()), Bytes(Data),
                     static_cast<unsigned long long>(Data.size()));
  return Out;
}

QByteArray Stage::HmacSha256(const QByteArray &Key, const QByteArray &Data) {
  InitSodium();
  crypto_auth_hmacsha256_state State;
  crypto_auth_hmacsha256_init(&State, Bytes(Key), std::size_t(Key.size()));
  crypto_auth_hmacsha256_update(&State, Bytes(Data), static_cast<unsigned long long>(Data.size()));
  QByteArray Out(crypto_auth_hmacsha256_BYTES, '\0');
  crypto_auth_hmacsha256_final(&State, reinterpret_cast<unsigned char *>(Out.data()));
  return Out;
}

QByteArray Stage::NewSeed() {
  InitSodium();
  QByteArray Seed(32, '\0');
  randombytes_buf(Seed.data(), std::size_t(Seed.size()));
  return Seed;
}

QByteArray Stage::SealCommitment(const QByteArray &Seed, const QByteArray &ListSha256, const QByteArray &PlanSha256) {
  return Sha256(KSealTag + Seed + ListSha256 + PlanSha256);
}

QByteArray Stage::RoundKey(const QByteArray &Seed, const QString &Witness) {
  return HmacSha256(Seed, KWitnessTag + '\0' + Witness.normalized(QString::NormalizationForm_C).toUtf8());
}

QByteArray Stage::RoundStream(const QByteArray &Key, quint64 RoundNo, int Bytes) {
  InitSodium();
  TRoundStream Stream(Key, RoundNo);
  QByteArray Out;
  Out.reserve(Bytes + 3);
  while (Out.size() < Bytes) {
    const quint32 w = Stream.Next();
    for (int i = 0; i < 4; ++i) Out += char((w >> (8 * i)) & 0xFF);
  }
  Out.truncate(Bytes);
  return Out;
}

std::vector<int> Stage::SealedPick(const QByteArray &Key, quint64 RoundNo, int Count, int Candidates) {
  if (Count <= 0 || Candidates <= 0) return {};
  if (Key.size() != crypto_stream_chacha20_KEYBYTES) throw EAppError(u"抽奖密钥的长度不对"_s);
  InitSodium();
  Count = qMin(Count, Candidates);
  TRoundStream Stream(Key, RoundNo);
  std::vector<int> Perm(std::size_t(Candidates), 0);
  std::iota(Perm.begin(), Perm.end(), 0);
  std::vector<int> Out;
  Out.reserve(std::size_t(Count));
  for (int i = 0; i < Count; ++i) {
    // A word at or above the largest multiple of the bound is drawn again,
    // so every remaining position is exactly as likely.
    const quint64 Bound = quint64(Candidates - i);
    const quint64 Limit = (quint64(1) << 32) - ((quint64(1) << 32) % Bound);
    quint64 Word;
    do Word = Stream.Next();
    while (Word >= Limit);
    const int j = i + int(Word % Bound);
    std::swap(Perm[std::size_t(i)], Perm[std::size_t(j)]);
    Out.push_back(Perm[std::size_t(i)]);
  }
  return Out;
}

QString Stage::ShortCheckValue(const QString &Hex) {
  QStringList Groups;
  for (int i = 0; i < 16 && i < Hex.size(); i += 4) Groups << Hex.mid(i, 4).toUpper();
  return Groups.join(QLatin1Char(' '));
}

QByteArray Stage::ListName(const QByteArray &NfcUtf8) {
  QByteArray Out;
  Out.reserve(NfcUtf8.size());
  for (const char c : NfcUtf8) {
    switch (c) {
    case '\\': Out += "\\\\"; break;
    case '\n': Out += "\\n"; break;
    case '\r': Out += "\\r"; break;
    case '\t': Out += "\\t"; break;
    default: Out += c;
    }
  }
  return Out;
}

TSealGroups Stage::SealGroups(const TPrizeGroups &Groups) {
  TSealGroups Out;
  if (!Groups.IsLimited()) return Out;
  Out.Mode = Groups.Mode == TGroupMode::Only ? TSealGroups::Only : TSealGroups::Except;
  for (const QString &G : Groups.Groups) {
    const QByteArray Group = G.normalized(QString::NormalizationForm_C).toUtf8();
    if (!Out.Groups.contains(Group)) Out.Groups.append(Group);
  }
  return Out;
}

QString Stage::SealFolderName() { return u"抽奖验证"_s; }

// ---------------------------------------------------------------- the list

TSealList TSealList::FromDatabase() {
  TDbSession Session;
  const QStringList AbsentTitles = Stage::AbsentTitles();
  const QSet<QString> Absent(AbsentTitles.begin(), AbsentTitles.end());
  TSealList List;
  const auto Add = [&](const QString &Title, bool Won, const QString &Group) {
    TSealEntry E;
    E.Title = Title;
    E.Name = E.Title.normalized(QString::NormalizationForm_C).toUtf8();
    E.Mark = Absent.contains(E.Title) ? 'A' : (Won ? 'W' : '-');
    E.Group = Group.normalized(QString::NormalizationForm_C).toUtf8();
    List.FEntries.push_back(std::move(E));
  };
  const QString Dept = Session.Db().HasPeopleColumns() ? u"max(coalesce(Dept, ''))"_s : u"''"_s;
  // One entry per distinct title, as the candidates count them: a title
  // holds a win when every row of it does. Same-name colleagues are one
  // entry each, under their shown texts.
  const TPersonLabels Labels = TPersonLabels::Read(Session.Db());
  auto Table =
      Data::Query(u" select coalesce(Title, ''), min(case when PrizeID is null or PrizeID = '' then 0 else 1 end), "_s +
                  Dept + u" \r\n from tb_Name \r\n group by coalesce(Title, '') \r\n"_s);
  List.FEntries.reserve(std::size_t(Table->Count()));
  for (int r = 0; r < Table->Count(); ++r)
    if (!Labels.IsSharedName(Table->Value(r, 0)))
      Add(Table->Value(r, 0), Table->Value(r, 1) == QLatin1String("1"), Table->Value(r, 2));
  for (auto It = Labels.All().cbegin(); It != Labels.All().cend(); ++It) {
    QVariantList Params;
    const QString Who = Labels.Where(It.key(), QString(), Params);
    const auto Person = Data::Query(u" select min(case when PrizeID is null or PrizeID = '' then 0 else 1 end), "_s +
                                        Dept + u" from tb_Name where "_s + Who + u"\r\n"_s,
                                    Params);
    Add(It.key(), Person->Value(0, 0) == QLatin1String("1"), Person->Value(0, 1));
  }
  std::sort(List.FEntries.begin(), List.FEntries.end(), NameLess);
  return List;
}

bool TSealList::FromText(const QByteArray &Text, TSealList &List) {
  List.FEntries.clear();
  if (Text.isEmpty()) return true;
  if (!Text.endsWith('\n')) return false;
  qsizetype Start = 0;
  while (Start < Text.size()) {
    const qsizetype End = Text.indexOf('\n', Start);
    const QByteArray Line = Text.mid(Start, End - Start);
    Start = End + 1;
    if (Line.size() < 2 || Line.at(1) != '\t') return false;
    const char Mark = Line.at(0);
    if (Mark != '-' && Mark != 'W' && Mark != 'A') return false;
    TSealEntry E;
    // A tab within a name or group is escaped: a raw one ends the name.
    const qsizetype Tab = Line.indexOf('\t', 2);
    if (!Unescape(Line.mid(2, Tab < 0 ? -1 : Tab - 2), E.Name)) return false;
    if (Tab >= 0 && (!Unescape(Line.mid(Tab + 1), E.Group) || E.Group.isEmpty() || E.Group.contains('\t') ||
                     Line.indexOf('\t', Tab + 1) >= 0))
      return false;
    E.Title = QString::fromUtf8(E.Name);
    E.Mark = Mark;
    List.FEntries.push_back(std::move(E));
  }
  return true;
}

QByteArray TSealList::Text() const {
  QByteArray Out;
  qsizetype Size = 0;
  for (const TSealEntry &E : FEntries) Size += E.Name.size() + E.Group.size() + 4;
  Out.reserve(Size + 16);
  for (const TSealEntry &E : FEntries) {
    Out += E.Mark;
    Out += '\t';
    Out += Stage::ListName(E.Name);
    if (!E.Group.isEmpty()) {
      Out += '\t';
      Out += Stage::ListName(E.Group);
    }
    Out += '\n';
  }
  return Out;
}

QByteArray TSealList::Sha256() const {
  // Line by line through a buffer: the text of a million names is never made.
  InitSodium();
  crypto_hash_sha256_state State;
  crypto_hash_sha256_init(&State);
  QByteArray Buffer;
  Buffer.reserve(1 << 16);
  const auto Flush = [&] {
    crypto_hash_sha256_update(&State, Bytes(Buffer), static_cast<unsigned long long>(Buffer.size()));
    Buffer.clear();
  };
  for (const TSealEntry &E : FEntries) {
    Buffer += E.Mark;
    Buffer += '\t';
    Buffer += Stage::ListName(E.Name);
    if (!E.Group.isEmpty()) {
      Buffer += '\t';
      Buffer += Stage::ListName(E.Group);
    }
    Buffer += '\n';
    if (Buffer.size() >= (1 << 16) - 1024) Flush();
  }
  Flush();
  QByteArray Out(crypto_hash_sha256_BYTES, '\0');
  crypto_hash_sha256_final(&State, reinterpret_cast<unsigned char *>(Out.data()));
  return Out;
}

QString TSealGroups::Proof() const {
  if (Mode == None) return {};
  QByteArray Joined;
  for (const QByteArray &G : Groups) Joined += G + '\n';
  return (Mode == Only ? u"only:"_s : u"except:"_s) + QString::fromLatin1(Joined.toHex());
}

bool TSealGroups::FromProof(const QString &Value, TSealGroups &Out) {
  Out = TSealGroups();
  if (Value.isEmpty()) return true;
  const qsizetype Colon = Value.indexOf(u':');
  const QString Kind = Value.left(Colon);
  if (Colon < 0 || (Kind != QLatin1String("only") && Kind != QLatin1String("except"))) return false;
  const QString Hex = Value.mid(Colon + 1);
  for (const QChar C : Hex)
    if (!((C >= u'0' && C <= u'9') || (C >= u'a' && C <= u'f'))) return false;
  const QByteArray Joined = QByteArray::fromHex(Hex.toLatin1());
  if (Joined.isEmpty() || !Joined.endsWith('\n')) return false;
  Out.Mode = Kind == QLatin1String("only") ? Only : Except;
  Out.Groups = Joined.chopped(1).split('\n');
  return true;
}

bool TSealGroups::Allows(const QByteArray &Group) const {
  if (Mode == None) return true;
  return Groups.contains(Group) == (Mode == Only);
}

std::vector<int> TSealList::Candidates(bool NotAllowRepeat, const TSealGroups &Groups) const {
  std::vector<int> Out;
  Out.reserve(FEntries.size());
  for (std::size_t i = 0; i < FEntries.size(); ++i) {
    const char m = FEntries[i].Mark;
    if ((m == '-' || (m == 'W' && !NotAllowRepeat)) && Groups.Allows(FEntries[i].Group)) Out.push_back(int(i));
  }
  return Out;
}

QByteArray TSealList::CandidatesSha256(const std::vector<int> &Candidates) const {
  InitSodium();
  crypto_hash_sha256_state State;
  crypto_hash_sha256_init(&State);
  for (const int i : Candidates) {
    const QByteArray Line = Stage::ListName(FEntries.at(std::size_t(i)).Name) + '\n';
    crypto_hash_sha256_update(&State, Bytes(Line), static_cast<unsigned long long>(Line.size()));
  }
  QByteArray Out(crypto_hash_sha256_BYTES, '\0');
  crypto_hash_sha256_final(&State, reinterpret_cast<unsigned char *>(Out.data()));
  return Out;
}

QByteArray Stage::PlanText() {
  // A draw order the settings cannot give (the load of the next round says
  // so) is written as the ascending order.
  const QString Order =
      Data::ReadIniString(KMain, u"PrizeSort"_s, u"desc"_s).compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0
          ? u"desc"_s
          : u"asc"_s;
  const bool NotAllowRepeat = Data::ReadIniBool(KMain, u"NotAllowRepeat"_s, true);
  // The direction is one of two constants, never text from the settings file.
  TDbSession Session;
  const QString Groups =
      Session.Db().HasPeopleColumns() ? u", coalesce(GroupMode, 0), coalesce(Groups, '')"_s : u", 0, ''"_s;
  auto Table = Data::Query(u" select Title, PrizeTitle, AllNum, PerNum"_s + Groups +
                           u" \r\n from tb_Prize \r\n order by Sort "_s + Order + u", id "_s + Order + u" \r\n"_s);
  QByteArray Out = "order\t" + Order.toLatin1() + "\nnorepeat\t" + (NotAllowRepeat ? "1" : "0") + "\n";
  for (int r = 0; r < Table->Count(); ++r) {
    auto Field = [&](int c) { return ListName(Table->Value(r, c).normalized(QString::NormalizationForm_C).toUtf8()); };
    Out += "prize\t" + Field(0) + '\t' + Field(1) + '\t' + QByteArray::number(Table->Value(r, 2).toInt()) + '\t' +
           QByteArray::number(Table->Value(r, 3).toInt());
    // Who may win a prize limited to groups: "only" or "except", then the groups.
    const TSealGroups G = Stage::SealGroups(Stage::GroupsFromColumns(Table->Value(r, 4), Table->Value(r, 5)));
    if (G.Mode != TSealGroups::None) {
      Out += G.Mode == TSealGroups::Only ? "\tonly" : "\texcept";
      for (const QByteArray &Group : G.Groups) Out += '\t' + ListName(Group);
    }
    Out += '\n';
  }
  return Out;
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
  TDbSession Session;
  if (!Data::HasTable(Session.Db(), u"tb_Seal"_s)) return false;
  auto T = Data::Query(u" select id, Seed, Witness, Commitment, FirstRound, LastRound, StateSha256, PlanSha256, \r\n"
                       u" ListFile, ListSha256, PlanFile, SealPlanSha256, Logged, Revealed \r\n"
                       u" from tb_Seal order by id desc limit 1 \r\n"_s);
  if (T->Count() == 0) return false;
  Row.Id = T->Value(0, 0).toLongLong();
  Row.Seed = QByteArray::fromHex(T->Value(0, 1).toLatin1());
  Row.Witness = T->Value(0, 2);
  Row.Commitment = T->Value(0, 3);
  Row.FirstRound = T->Value(0, 4).toInt();
  Row.LastRound = T->Value(0, 5).toInt();
  Row.StateSha256 = T->Value(0, 6);
  Row.PlanSha256 = T->Value(0, 7);
  Row.ListFile = T->Value(0, 8);
  Row.ListSha256 = T->Value(0, 9);
  Row.PlanFile = T->Value(0, 10);
  Row.SealPlanSha256 = T->Value(0, 11);
  Row.Logged = T->Value(0, 12).toInt();
  Row.Revealed = T->Value(0, 13).toInt() != 0;
  return true;
}

// ---------------------------------------------------------------- the seal

namespace {
// A file of the seal folder, named after its digest: the same list is one
// file, however often it comes back. Its path relative to the event folder.
QString WriteSealFile(const QString &EventFolder, const QString &Prefix, const QByteArray &Text,
                      const QByteArray &Sha) {
  const QString Name = Prefix + QLatin1Char('-') + Hex(Sha).left(16) + u".txt"_s;
  const QString Relative = Stage::SealFolderName() + QLatin1Char('/') + Name;
  QDir Folder(EventFolder);
  const QString Path = Folder.filePath(Relative);
  {
    QFile Old(Path);
    if (Old.open(QIODevice::ReadOnly) && Old.size() == Text.size() && Old.readAll() == Text) return Relative;
  }
  if (!Folder.mkpath(Stage::SealFolderName()))
    throw ESealFiles(u"无法创建文件夹：%1"_s.arg(QDir::toNativeSeparators(Folder.filePath(Stage::SealFolderName()))));
  QSaveFile File(Path);
  if (!File.open(QIODevice::WriteOnly) || File.write(Text) != Text.size() || !File.commit())
    throw ESealFiles(u"无法写入文件（%1）：%2"_s.arg(File.errorString(), QDir::toNativeSeparators(Path)));
  return Relative;
}
} // namespace

// One job of the worker: the list as the database has it, its digest and
// its file when the log needs it, and for a seal in force the next round.
struct TDrawSeal::TJob {
  // What is asked, fixed before the job runs.
  TDbStamp Stamp; // the asking thread's, taken before the job began
  QString Folder;
  bool NewSeal = false; // no seal in force: the list of a new one
  TSealRow Row;         // else the seal in force
  int Count = 0;
  bool NotAllowRepeat = true;
  TSealGroups Groups;
  bool CheckRolled = false;
  QStringList Rolled;
  // What is made.
  QMutex Lock; // guards Done, Failed and Waiter; the rest is read once Done
  bool Done = false;
  bool Failed = false; // an error the asking thread meets when it does the job itself
  QString FileError;   // a file of the seal could not be written
  QString NotRolled;   // a name that rolled and is no candidate any more
  QByteArray ListSha;
  QString ListFile; // written for a new seal, or a list changed since the seal's last round
  TSealedRound Round;
  QPointer<QEventLoop> Waiter;

  // Does it, on whichever thread calls.
  void Run() {
    TDbSession Session;
    TSealList List = TSealList::FromDatabase();
    ListSha = List.Sha256();
    try {
      if (NewSeal || Hex(ListSha) != Row.StateSha256) ListFile = WriteSealFile(Folder, u"名单"_s, List.Text(), ListSha);
    } catch (const ESealFiles &Error) {
      FileError = Error.message();
      return;
    }
    if (NewSeal) return;
    Round.SealId = Row.Id;
    Round.RoundNo = Row.LastRound + 1;
    Round.NotAllowRepeat = NotAllowRepeat;
    Round.Groups = Groups;
    const std::vector<int> Candidates = List.Candidates(NotAllowRepeat, Groups);
    if (CheckRolled) {
      // Somebody left the list while the names rolled: the round is not drawn.
      QSet<QString> Now;
      Now.reserve(qsizetype(Candidates.size()));
      for (const int e : Candidates) Now.insert(List.At(e).Title);
      for (const QString &Title : Rolled)
        if (!Now.contains(Title)) {
          NotRolled = Title;
          return;
        }
    }
    Round.Candidates = int(Candidates.size());
    Round.CandidatesSha256 = Hex(List.CandidatesSha256(Candidates));
    Round.Picks =
        Stage::SealedPick(Stage::RoundKey(Row.Seed, Row.Witness), quint64(Round.RoundNo), Count, Round.Candidates);
    for (const int p : Round.Picks) {
      const int e = Candidates.at(std::size_t(p));
      Round.Entries.push_back(e);
      Round.Winners << List.At(e).Title;
      List.SetMark(e, 'W');
    }
    Round.StateAfter = Hex(List.Sha256());
  }
};

TDrawSeal::TDrawSeal() = default;
TDrawSeal::~TDrawSeal() = default;

QString TDrawSeal::WriteLog(const Stage::TDrawLogEntry &Entry) const {
  // After the lines that wait from an earlier action.
  QString Error;
  if (!Stage::AppendPendingLog(FFolder, &Error) || !Stage::TDrawLog(FFolder).Append(Entry, &Error))
    return Error.isEmpty() ? u"无法写入"_s : Error;
  return QString();
}

void TDrawSeal::FlushLog(TSealRow &Row, QString *LogError) {
  const int Before = Row.Logged;
  auto Write = [&](int Bit, const Stage::TDrawLogEntry &Entry) {
    if (Row.Logged & Bit) return true;
    const QString Error = WriteLog(Entry);
    if (!Error.isEmpty()) {
      if (LogError && LogError->isEmpty()) *LogError = Error;
      return false;
    }
    Row.Logged |= Bit;
    return true;
  };
  // In their order: the seal, the witness's input, the seed.
  Stage::TDrawLogEntry Seal{
      Stage::DrawLogEvent::Seal, QString(), QString(), QString(), {Stage::ShortCheckValue(Row.Commitment)}};
  Seal.Proofs = {u"version=1 first=%1 commitment=%2 list=%3 list_sha256=%4 plan=%5 plan_sha256=%6"_s.arg(
      QString::number(Row.FirstRound), Row.Commitment, Row.ListFile, Row.ListSha256, Row.PlanFile, Row.SealPlanSha256)};
  Seal.StartsChain = true;
  bool Ok = Write(1, Seal);
  if (Ok && !Row.Witness.isEmpty()) {
    Stage::TDrawLogEntry Witness{Stage::DrawLogEvent::Witness, QString(), QString(), QString(), {Row.Witness}};
    Witness.Proofs = {u"witness_hex="_s + Hex(Row.Witness.toUtf8())};
    Ok = Write(2, Witness);
  }
  if (Ok && Row.Revealed) {
    Stage::TDrawLogEntry Reveal{Stage::DrawLogEvent::Reveal, QString(), QString(), QString(), {}};
    Reveal.Proofs = {u"seed="_s + Hex(Row.Seed)};
    Write(4, Reveal);
  }
  if (Row.Logged != Before) {
    TDbTransaction Tx;
    Tx.Db().ExecSQL(u" update tb_Seal set Logged = ? where id = ? \r\n"_s, {Row.Logged, Row.Id});
    Tx.Commit();
  }
}

std::shared_ptr<TDrawSeal::TJob> TDrawSeal::NewJob(const TSealRow *Row) const {
  auto Job = std::make_shared<TJob>();
  Job->Stamp = Data::DatabaseStamp();
  Job->Folder = FFolder;
  Job->NewSeal = Row == nullptr;
  if (Row) Job->Row = *Row;
  Job->Count = FCount;
  Job->NotAllowRepeat = FNotAllowRepeat;
  Job->Groups = FGroups;
  return Job;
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
  if (FJob) {
    const QMutexLocker Locker(&FJob->Lock);
    if (!FJob->Done) return; // when it is done, it asks again
  }
  TDbSession Session;
  TSealRow Row;
  const bool Active = Stage::LatestSeal(Row) && Row.Active();
  if (FJob && !FJob->Failed && Current(*FJob, Active ? &Row : nullptr) &&
      (FJob->NewSeal || (FJob->Count == FCount && FJob->NotAllowRepeat == FNotAllowRepeat && FJob->Groups == FGroups &&
                         !FJob->CheckRolled)))
    return;
  if (FJob && FJob->Failed) return; // the stop does it itself, and meets the error
  Start(NewJob(Active ? &Row : nullptr));
}

void TDrawSeal::Start(const std::shared_ptr<TJob> &Job) {
  FJob = Job;
  FWorker->Run(
      [Job] {
        bool Failed = false;
        try {
          Job->Run();
        } catch (...) {
          Failed = true;
        }
        const QMutexLocker Locker(&Job->Lock);
        Job->Failed = Failed;
        Job->Done = true;
        if (Job->Waiter) QMetaObject::invokeMethod(Job->Waiter.data(), &QEventLoop::quit, Qt::QueuedConnection);
      },
      [this, Alive = std::weak_ptr<bool>(FAlive), Job] {
        if (!Alive.expired()) JobDone(Job);
      });
}

void TDrawSeal::JobDone(const std::shared_ptr<TJob> &Job) {
  if (FJob != Job) return; // given up meanwhile
  try {
    TDbSession Session;
    if (Job->NewSeal && !Job->Failed && Job->FileError.isEmpty()) {
      TSealRow Row;
      if (Stage::LatestSeal(Row) && Row.Active()) {
        FJob.reset(); // sealed meanwhile (the menu, another program)
      } else if (Current(*Job, nullptr)) {
        QString LogError; // told at the stop, where the seal's line is tried again
        MakeSeal(*Job, &LogError);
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
  {
    const QMutexLocker Locker(&FJob->Lock);
    if (!FJob->Done || FJob->Failed) return false;
  }
  if (FJob->NewSeal || FJob->Count != Count || FJob->NotAllowRepeat != NotAllowRepeat || !(FJob->Groups == Groups))
    return false;
  TDbSession Session;
  TSealRow Row;
  return Stage::LatestSeal(Row) && Row.Active() && Current(*FJob, &Row);
}

bool TDrawSeal::MakingSeal() const {
  if (!FJob || !FJob->NewSeal) return false;
  const QMutexLocker Locker(&FJob->Lock);
  return !FJob->Done;
}

void TDrawSeal::WaitFor(const std::shared_ptr<TJob> &Job) {
  QEventLoop Wait;
  {
    const QMutexLocker Locker(&Job->Lock);
    if (Job->Done) return;
    Job->Waiter = &Wait;
  }
  Wait.exec();
  const QMutexLocker Locker(&Job->Lock);
  Job->Waiter = nullptr;
}

void TDrawSeal::WaitForSeal() {
  // A few jobs at most: one overtaken by a change is followed by another.
  for (int Attempt = 0; Attempt < 3 && MakingSeal(); ++Attempt) {
    const std::shared_ptr<TJob> Job = FJob;
    WaitFor(Job);
    // The seal is made now, not when the thread's events tell the job's end.
    if (FJob == Job) JobDone(Job);
  }
}

TSealRow TDrawSeal::MakeSeal(const TJob &Job, QString *LogError) {
  if (!Job.FileError.isEmpty()) throw ESealFiles(Job.FileError);
  const QByteArray PlanText = Stage::PlanText();
  const QByteArray PlanSha = Stage::Sha256(PlanText);
  const QString PlanFile = WriteSealFile(FFolder, u"奖项"_s, PlanText, PlanSha);
  const QByteArray Seed = Stage::NewSeed();
  const QByteArray Commitment = Stage::SealCommitment(Seed, Job.ListSha, PlanSha);
  const TDbStamp Before = Data::DatabaseStamp();
  {
    TDbTransaction Tx;
    Stage::CreateSealTable(Tx.Db());
    // One counter for the whole event: the rounds of earlier seals count.
    const qint64 First =
        Tx.Db().GetTable(u" select coalesce(max(LastRound), 0) from tb_Seal \r\n"_s)->FieldAsInteger(0) + 1;
    Tx.Db().ExecSQL(u" insert into tb_Seal (Seed, Witness, Commitment, FirstRound, LastRound, StateSha256, \r\n"
                    u" PlanSha256, ListFile, ListSha256, PlanFile, SealPlanSha256, Logged, Revealed, SealTime) \r\n"
                    u" values (?, null, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, ?) \r\n"_s,
                    {Hex(Seed), Hex(Commitment), First, First - 1, Hex(Job.ListSha), Hex(PlanSha), Job.ListFile,
                     Hex(Job.ListSha), PlanFile, Hex(PlanSha), Common::Now().toString(u"yyyy-MM-dd HH:mm:ss"_s)});
    Tx.Commit();
  }
  TSealRow Row;
  if (!Stage::LatestSeal(Row)) throw EAppError(u"封存未能写入数据库"_s);
  FlushLog(Row, LogError);
  if (FOnOwnWrites) FOnOwnWrites(Before, Data::DatabaseStamp());
  return Row;
}

TSealRow TDrawSeal::Ensure(QString *LogError) {
  TDbSession Session;
  TSealRow Row;
  if (Stage::LatestSeal(Row)) {
    FlushLog(Row, LogError);
    if (Row.Active()) return Row;
  }
  // A new seal: what decides the candidates and the plan, written first. The
  // list is made on the worker, the thread's events processed meanwhile.
  for (int Attempt = 0; FWorker && Attempt < 3; ++Attempt) {
    // A list the worker could not write, with nothing changed since, fails here as it would again.
    if (FJob && FJob->NewSeal && !MakingSeal() && !FJob->FileError.isEmpty() && Current(*FJob, nullptr))
      throw ESealFiles(FJob->FileError);
    if (!MakingSeal()) Start(NewJob(nullptr));
    WaitForSeal();
    if (Stage::LatestSeal(Row) && Row.Active()) return Row;
    if (FJob && FJob->NewSeal && (FJob->Failed || !FJob->FileError.isEmpty())) break;
  }
  // Without a worker, or the list keeps changing, or the worker met an error: here.
  if (FJob && FJob->NewSeal) FJob.reset();
  TJob Job;
  Job.Stamp = Data::DatabaseStamp();
  Job.Folder = FFolder;
  Job.NewSeal = true;
  Job.Run();
  Row = MakeSeal(Job, LogError);
  Kick();
  return Row;
}

TSealedRound TDrawSeal::Draw(int Count, bool NotAllowRepeat, QString *LogError, const QStringList *Rolled,
                             const TSealGroups &Groups) {
  TDbSession Session;
  TSealRow Row = Ensure(LogError);
  // The round the worker made ready, when it holds for the options, the seal
  // and the database as they are now; else it is made again, the thread's
  // events processed meanwhile (a few times at most: then here).
  FWanted = true;
  FCount = Count;
  FNotAllowRepeat = NotAllowRepeat;
  FGroups = Groups;
  const auto Fits = [&](const TJob &Job) {
    return !Job.NewSeal && Job.Count == Count && Job.NotAllowRepeat == NotAllowRepeat && Job.Groups == Groups &&
           Job.CheckRolled == (Rolled != nullptr);
  };
  std::shared_ptr<TJob> Taken;
  for (int Attempt = 0; FWorker && Attempt < 4 && !Taken; ++Attempt) {
    std::shared_ptr<TJob> Job = FJob;
    bool Done = false;
    if (Job) {
      const QMutexLocker Locker(&Job->Lock);
      Done = Job->Done;
    }
    if (Job && Done) {
      if (!Job->Failed && Fits(*Job) && Current(*Job, &Row)) {
        Taken = Job;
        break;
      }
      if (Job->Failed) break;
      Job.reset();
    }
    if (!Job) {
      Job = NewJob(&Row);
      Job->CheckRolled = Rolled != nullptr;
      if (Rolled) Job->Rolled = *Rolled;
      Start(Job);
    }
    WaitFor(Job);
    Row = Ensure(LogError); // another program may have drawn or revealed meanwhile
  }
  if (!Taken) {
    // No worker, or the list keeps changing, or the worker met an error: here.
    Taken = NewJob(&Row);
    Taken->CheckRolled = Rolled != nullptr;
    if (Rolled) Taken->Rolled = *Rolled;
    Taken->Run();
  }
  FJob.reset();
  FWanted = false; // the next round is asked for when it is loaded
  if (!Taken->FileError.isEmpty()) throw ESealFiles(Taken->FileError);
  if (!Taken->NotRolled.isEmpty()) throw EAppError(u"中奖名单保存失败：抽奖名单中已没有“%1”"_s.arg(Taken->NotRolled));
  // Whatever changed the candidates since the last round (the participant
  // list, absences, a reset, another program) is a new list in the log.
  const QString StateSha = Hex(Taken->ListSha);
  if (StateSha != Row.StateSha256) {
    Stage::TDrawLogEntry Changed{Stage::DrawLogEvent::ListChanged, QString(), QString(), QString(), {}};
    Changed.Proofs = {u"list=%1 list_sha256=%2"_s.arg(Taken->ListFile, StateSha)};
    const QString Error = WriteLog(Changed);
    if (!Error.isEmpty() && LogError && LogError->isEmpty()) *LogError = Error;
  }
  const QByteArray PlanText = Stage::PlanText();
  const QByteArray PlanShaBytes = Stage::Sha256(PlanText);
  const QString PlanSha = Hex(PlanShaBytes);
  if (PlanSha != Row.PlanSha256) {
    const QString File = WriteSealFile(FFolder, u"奖项"_s, PlanText, PlanShaBytes);
    Stage::TDrawLogEntry Changed{Stage::DrawLogEvent::PlanChanged, QString(), QString(), QString(), {}};
    Changed.Proofs = {u"plan=%1 plan_sha256=%2"_s.arg(File, PlanSha)};
    const QString Error = WriteLog(Changed);
    if (!Error.isEmpty() && LogError && LogError->isEmpty()) *LogError = Error;
    TDbTransaction Tx;
    Tx.Db().ExecSQL(u" update tb_Seal set PlanSha256 = ? where id = ? \r\n"_s, {PlanSha, Row.Id});
    Tx.Commit();
  }
  return Taken->Round;
}

void TDrawSeal::Record(const TSealedRound &Round) {
  TDbTransaction Tx;
  Tx.Db().ExecSQL(u" update tb_Seal set LastRound = ?, StateSha256 = ? \r\n"
                  u" where id = ? and LastRound = ? and Revealed = 0 \r\n"_s,
                  {Round.RoundNo, Round.StateAfter, Round.SealId, Round.RoundNo - 1});
  if (Tx.Db().Changes() != 1) throw EAppError(u"中奖名单保存失败：封存的轮次已经变化，请重新抽取本轮"_s);
  Tx.Commit();
}

void TDrawSeal::Recorded(const TSealedRound &) {
  // What was made ready is for the round just recorded: the next one is asked for anew.
  FJob.reset();
  FWanted = false;
}

QStringList TDrawSeal::Proofs(const TSealedRound &Round) const {
  QStringList Out;
  const QString Groups = Round.Groups.Proof();
  const QString Common = u"n=%1 places=%2 candidates=%3 repeat=%4 candidates_sha256=%5 %6pick="_s.arg(
      QString::number(Round.RoundNo), QString::number(Round.Picks.size()), QString::number(Round.Candidates),
      Round.NotAllowRepeat ? u"0"_s : u"1"_s, Round.CandidatesSha256,
      Groups.isEmpty() ? QString() : u"groups="_s + Groups + u' ');
  for (const int p : Round.Picks) Out << Common + QString::number(p);
  return Out;
}

QString TDrawSeal::SetWitness(const QString &Text) {
  const QString Witness = Text.trimmed().normalized(QString::NormalizationForm_C);
  if (Witness.isEmpty()) throw EAppError(u"见证输入不能为空"_s);
  if (Witness.size() > 100) throw EAppError(u"见证输入太长（最多 100 个字）"_s);
  TDbSession Session;
  QString LogError;
  TSealRow Row = Ensure(&LogError);
  if (Row.Drawn()) throw EAppError(u"这次封存已经开始抽奖：见证输入只能在第一轮之前输入"_s);
  if (!Row.Witness.isEmpty()) throw EAppError(u"这次封存已经有见证输入：%1"_s.arg(Row.Witness));
  {
    TDbTransaction Tx;
    Tx.Db().ExecSQL(u" update tb_Seal set Witness = ? \r\n"
                    u" where id = ? and (Witness is null or Witness = '') and LastRound < FirstRound \r\n"_s,
                    {Witness, Row.Id});
    if (Tx.Db().Changes() != 1) throw EAppError(u"见证输入未能保存：封存已经变化"_s);
    Tx.Commit();
  }
  Row.Witness = Witness;
  FlushLog(Row, &LogError);
  Kick(); // the round's key changed
  return LogError;
}

bool TDrawSeal::Reveal(QString *LogError) {
  TDbSession Session;
  TSealRow Row;
  if (!Stage::LatestSeal(Row)) return false;
  if (!Row.Active()) {
    FlushLog(Row, LogError);
    return false;
  }
  {
    TDbTransaction Tx;
    Tx.Db().ExecSQL(u" update tb_Seal set Revealed = 1 where id = ? \r\n"_s, {Row.Id});
    Tx.Commit();
  }
  Row.Revealed = true;
  FlushLog(Row, LogError);
  return true;
}
