/*
 * Checks a draw log and its seal files in an event folder and returns a verdict code. Run reads
 * the log, splits it into records and finds each seal line of version 1. CheckChain then checks
 * the check values that link the lines. Each seal starts a section that runs to the next seal or
 * to the end of the log. CheckSection checks the seal's files and its revealed seed, reads the
 * witness and list changes, and hands each group of round lines to CheckRound. CheckRound
 * recomputes the winners with Stage::SealedPick and compares them with the log. Problems are
 * collected with their line, sorted, printed, and reduced to one verdict.
 */
#include "DrawVerify.h"

#include "DrawLog.h"
#include "DrawSeal.h"
#include "LogChain.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTextStream>

#include <algorithm>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {
// One finding. Line is the record's 1-based number in the log. A nonzero Round lets Run name the
// earliest round that disagrees instead of a line.
struct TProblem {
  int Line = 0;
  int Round = 0; // 0: no round
  QString Text;
};

// The 验证 column: "key=value" words separated by single spaces.
QHash<QString, QString> ProofOf(const Stage::TLogRecord &R) {
  QHash<QString, QString> out;
  // A record with fewer than seven fields has no proof column and yields an empty map. For
  // example, "n=3 pick=12" gives n→3 and pick→12.
  if (R.Fields.size() < 7) return out;
  const QStringList words = R.Fields.at(6).split(QLatin1Char(' '));
  for (const QString &w : words) {
    const qsizetype eq = w.indexOf(QLatin1Char('='));
    // A word with no '=' or starting with '=' is skipped. A key that comes twice keeps its later
    // value, because insert replaces it.
    if (eq > 0) out.insert(w.left(eq), w.mid(eq + 1));
  }
  return out;
}

QString Event(const Stage::TLogRecord &R) { return R.Fields.value(1); }

// Only 1 to 9 ASCII digits are accepted, so the value always fits an int. "", "+5", "-1" and "1e3"
// are rejected, while "007" gives 7.
std::optional<qint64> Number(const QString &Text) {
  if (Text.isEmpty() || Text.size() > 9) return std::nullopt;
  for (const QChar c : Text)
    if (c < u'0' || c > u'9') return std::nullopt;
  return Text.toLongLong();
}

bool IsSeal(const Stage::TLogRecord &R) {
  // A seal of another version is neither a section start nor the start of the chain.
  return Event(R) == Stage::DrawLogEvent::Seal && ProofOf(R).value(u"version"_s) == QLatin1String("1");
}

bool IsRound(const Stage::TLogRecord &R) {
  // A redraw's lines are checked like those of a round and continue the same numbering.
  return Event(R) == Stage::DrawLogEvent::Round || Event(R) == Stage::DrawLogEvent::Redraw;
}

class TVerifier {
public:
  TVerifier(const QString &Folder) : FFolder(Folder) {}
  int Run(QTextStream &Out);

private:
  void Problem(int Line, int Round, const QString &Text) { FProblems.append({Line, Round, Text}); }
  // A file named in a proof, checked against its digest; nullopt when missing or different.
  std::optional<QByteArray> CheckedFile(int Line, const QString &Name, const QString &Sha);
  void CheckChain();
  void CheckSection(qsizetype From, qsizetype To, bool Last);
  void CheckRound(qsizetype From, qsizetype To);

  QString FFolder;
  QByteArray FBytes;
  QList<Stage::TLogRecord> FRecords;
  QList<TProblem> FProblems;
  // Carried across sections. Each seal's "first" resets it to first − 1.
  int FLastRound = 0; // the number of the last round met in the sections before
  int FChecked = 0;   // rounds recomputed
  int FPending = 0;   // rounds of a seal whose seed is not yet public
  // The section being checked.
  std::optional<TSealList> FList;
  QByteArray FKey;
  bool FRevealed = false;
};

// Name is taken relative to the event folder. An empty name counts as missing. The digest is
// compared as text, so Sha must be in the same hex form HexSha256 gives.
std::optional<QByteArray> TVerifier::CheckedFile(int Line, const QString &Name, const QString &Sha) {
  QFile file(QDir(FFolder).filePath(Name));
  if (Name.isEmpty() || !file.open(QIODevice::ReadOnly)) {
    Problem(Line, 0, u"第 %1 行：缺少文件 %2"_s.arg(Line).arg(Name));
    return std::nullopt;
  }
  const QByteArray bytes = file.readAll();
  if (Stage::HexSha256(bytes) != Sha) {
    Problem(Line, 0, u"第 %1 行：文件 %2 与记录的摘要不符"_s.arg(Line).arg(Name));
    return std::nullopt;
  }
  return bytes;
}

void TVerifier::CheckChain() {
  // From the first seal on, every line carries the SHA-256 of the line
  // before it; a seal's line that of every byte before it.
  qsizetype first = -1;
  // Run calls this only when a seal exists, so first is never −1. Lines before the first seal are
  // not checked.
  for (qsizetype i = 0; i < FRecords.size() && first < 0; ++i)
    if (IsSeal(FRecords.at(i))) first = i;
  for (qsizetype i = first; i < FRecords.size(); ++i) {
    const Stage::TLogRecord &r = FRecords.at(i);
    const int line = int(i + 1);
    if (r.Fields.size() < 8 || !Stage::IsCheckValue(r.Fields.at(7))) {
      Problem(line, 0, u"第 %1 行：缺少校验值"_s.arg(line));
    } else if (IsSeal(r)) {
      // A seal line carries the digest of every byte before its record's offset. Any change
      // earlier in the file, including lines before the first seal, breaks it.
      if (r.Fields.at(7) != Stage::HexSha256(FBytes.left(r.Offset)))
        Problem(line, 0, u"第 %1 行：校验值不符（此行之前的内容被改动）"_s.arg(line));
    } else if (r.Fields.at(7) != Stage::HexSha256(FRecords.at(i - 1).Bytes)) {
      Problem(line, 0, u"第 %1 行：校验值不符（上一行被改动，或其间有行被删除）"_s.arg(line));
    }
  }
}

void TVerifier::CheckSection(qsizetype From, qsizetype To, bool Last) {
  const Stage::TLogRecord &seal = FRecords.at(From);
  const int sealLine = int(From + 1);
  const QHash<QString, QString> p = ProofOf(seal);
  // These are per-section state. Without the reset, a list or key from the previous seal would be
  // used here.
  FList.reset();
  FKey.clear();
  FRevealed = false;
  const std::optional<qint64> first = Number(p.value(u"first"_s));
  const QString commitment = p.value(u"commitment"_s);
  const QString listSha = p.value(u"list_sha256"_s), planSha = p.value(u"plan_sha256"_s);
  if (!first || !Stage::IsCheckValue(commitment) || !Stage::IsCheckValue(listSha) || !Stage::IsCheckValue(planSha)) {
    Problem(sealLine, 0, u"第 %1 行：封存记录不完整"_s.arg(sealLine));
    // The section is skipped entirely: its rounds are not counted, and FLastRound keeps its old
    // value.
    return;
  }
  if (*first != FLastRound + 1)
    Problem(sealLine, 0, u"第 %1 行：起始轮次应为 %2，记录为 %3"_s.arg(sealLine).arg(FLastRound + 1).arg(*first));
  // This is set even after a mismatch, so the rounds that follow are numbered from the seal's own
  // start and one gap is not reported again at every round.
  FLastRound = int(*first) - 1;
  if (const auto text = CheckedFile(sealLine, p.value(u"list"_s), listSha)) {
    TSealList list;
    if (TSealList::FromText(*text, list))
      FList = std::move(list);
    else
      Problem(sealLine, 0, u"第 %1 行：文件 %2 格式错误"_s.arg(sealLine).arg(p.value(u"list"_s)));
  }
  CheckedFile(sealLine, p.value(u"plan"_s), planSha);

  // The seed, when it has been made public.
  qsizetype revealAt = -1;
  // Only the first reveal line that carries a seed counts.
  for (qsizetype i = From + 1; i < To && revealAt < 0; ++i)
    if (Event(FRecords.at(i)) == Stage::DrawLogEvent::Reveal && ProofOf(FRecords.at(i)).contains(u"seed"_s))
      revealAt = i;
  QByteArray seed;
  if (revealAt >= 0) {
    const int line = int(revealAt + 1);
    const QString hex = ProofOf(FRecords.at(revealAt)).value(u"seed"_s);
    seed = QByteArray::fromHex(hex.toLatin1());
    // The commitment is recomputed from the revealed seed and the two file digests in the seal
    // line. Only a match makes this section's rounds checkable.
    if (!Stage::IsCheckValue(hex) ||
        QString::fromLatin1(Stage::SealCommitment(seed, QByteArray::fromHex(listSha.toLatin1()),
                                                  QByteArray::fromHex(planSha.toLatin1()))
                                .toHex()) != commitment)
      Problem(line, 0, u"第 %1 行：公布的种子与第 %2 行的封存承诺不符"_s.arg(line).arg(sealLine));
    else
      FRevealed = true;
  } else if (!Last) {
    // Every section but the last must have revealed its seed. The last may still be open.
    Problem(sealLine, 0, u"第 %1 行：这次封存没有公布种子"_s.arg(sealLine));
  }

  QByteArray witness;
  bool witnessed = false, drawn = false;
  bool keyReady = false;
  for (qsizetype i = From + 1; i < To;) {
    const Stage::TLogRecord &r = FRecords.at(i);
    const int line = int(i + 1);
    const QHash<QString, QString> q = ProofOf(r);
    // Lines after the reveal are outside the seal. A round there is reported, and other lines are
    // ignored.
    if (revealAt >= 0 && i > revealAt) {
      if (IsRound(r)) Problem(line, 0, u"第 %1 行：公布种子之后的抽奖没有封存"_s.arg(line));
      ++i;
      continue;
    }
    if (Event(r) == Stage::DrawLogEvent::Witness && q.contains(u"witness_hex"_s)) {
      // A witness is accepted once, before any round. A later one is reported and the first is
      // kept.
      if (drawn || witnessed)
        Problem(line, 0, u"第 %1 行：见证输入只能在第一轮之前输入一次"_s.arg(line));
      else {
        witness = QByteArray::fromHex(q.value(u"witness_hex"_s).toLatin1());
        witnessed = true;
      }
    } else if (Event(r) == Stage::DrawLogEvent::ListChanged && q.contains(u"list"_s)) {
      // The old list is dropped first, so a missing or malformed replacement leaves no list and
      // the rounds that follow report that instead of using stale marks.
      FList.reset();
      if (const auto text = CheckedFile(line, q.value(u"list"_s), q.value(u"list_sha256"_s))) {
        TSealList list;
        if (TSealList::FromText(*text, list))
          FList = std::move(list);
        else
          Problem(line, 0, u"第 %1 行：文件 %2 格式错误"_s.arg(line).arg(q.value(u"list"_s)));
      }
    } else if (Event(r) == Stage::DrawLogEvent::PlanChanged && q.contains(u"plan"_s)) {
      CheckedFile(line, q.value(u"plan"_s), q.value(u"plan_sha256"_s));
    } else if (IsRound(r)) {
      const std::optional<qint64> n = Number(q.value(u"n"_s));
      if (!n || !q.contains(u"pick"_s)) {
        Problem(line, 0, u"第 %1 行：这一轮没有封存的验证数据"_s.arg(line));
        ++i;
        continue;
      }
      // The round's lines: those that follow with the same event and number.
      qsizetype end = i + 1;
      while (end < To && Event(FRecords.at(end)) == Event(r) &&
             ProofOf(FRecords.at(end)).value(u"n"_s) == q.value(u"n"_s))
        ++end;
      // The key is made at the first round, after the only witness that may count. The witness
      // bytes come from the log's hex as they stand.
      if (!keyReady && FRevealed) {
        FKey = Stage::HmacSha256(seed, QByteArrayLiteral("ZorvaneLucky witness v1") + '\0' + witness);
        keyReady = true;
      }
      drawn = true;
      CheckRound(i, end);
      i = end;
      continue;
    }
    ++i;
  }
}

void TVerifier::CheckRound(qsizetype From, qsizetype To) {
  const int line = int(From + 1);
  const QHash<QString, QString> q = ProofOf(FRecords.at(From));
  // The caller has already checked that n is a valid Number.
  const int n = int(*Number(q.value(u"n"_s)));
  if (n != FLastRound + 1)
    Problem(line, n, u"第 %1 轮（第 %2 行）：轮次不连续，应为第 %3 轮"_s.arg(n).arg(line).arg(FLastRound + 1));
  FLastRound = n;
  // Without the seed the round can only be counted. Its numbering still advances.
  if (!FRevealed) {
    ++FPending;
    return;
  }
  ++FChecked;
  if (!FList) {
    Problem(line, n, u"第 %1 轮（第 %2 行）：没有可用的名单，无法核对"_s.arg(n).arg(line));
    return;
  }
  const std::optional<qint64> places = Number(q.value(u"places"_s));
  const std::optional<qint64> count = Number(q.value(u"candidates"_s));
  const QString repeat = q.value(u"repeat"_s);
  if (!places || !count || (repeat != QLatin1String("0") && repeat != QLatin1String("1"))) {
    Problem(line, n, u"第 %1 轮（第 %2 行）：验证数据不完整"_s.arg(n).arg(line));
    return;
  }
  TSealGroups groups;
  if (!TSealGroups::FromProof(q.value(u"groups"_s), groups)) {
    Problem(line, n, u"第 %1 轮（第 %2 行）：分组数据无法读取"_s.arg(n).arg(line));
    return;
  }
  // The candidates come from the list as marked by earlier recomputed rounds, so each round
  // depends on all those before it.
  const std::vector<int> candidates = FList->Candidates(repeat == QLatin1String("0"), groups);
  const int m = int(candidates.size());
  // The number of places is the number of log lines the round has. The "places" field must agree
  // with it.
  const int k = int(To - From);
  if (*count != m)
    Problem(line, n, u"第 %1 轮（第 %2 行）：候选人数应为 %3，记录为 %4"_s.arg(n).arg(line).arg(m).arg(*count));
  if (q.value(u"candidates_sha256"_s) != QString::fromLatin1(FList->CandidatesSha256(candidates).toHex()))
    Problem(line, n, u"第 %1 轮（第 %2 行）：候选名单摘要不符"_s.arg(n).arg(line));
  if (*places != k)
    Problem(line, n, u"第 %1 轮（第 %2 行）：名额应为 %3，记录为 %4"_s.arg(n).arg(line).arg(k).arg(*places));
  // With fewer candidates than lines, picks is shorter and the surplus lines are reported below.
  const std::vector<int> picks = Stage::SealedPick(FKey, quint64(n), k, m);
  for (int j = 0; j < k; ++j) {
    const Stage::TLogRecord &r = FRecords.at(From + j);
    const int at = int(From + j + 1);
    if (j >= int(picks.size())) {
      Problem(at, n, u"第 %1 轮（第 %2 行）：多出的中奖人“%3”"_s.arg(n).arg(at).arg(r.Fields.value(5)));
      continue;
    }
    // A pick is a position among the candidates. For example, a pick of 2 with candidates [4, 9,
    // 15] names entry 15 of the list.
    const QString name = QString::fromUtf8(FList->At(candidates.at(std::size_t(picks[std::size_t(j)]))).Name);
    const QString logged = r.Fields.value(5).normalized(QString::NormalizationForm_C);
    const QString pick = ProofOf(r).value(u"pick"_s);
    // The logged name is compared after NFC. A leading apostrophe before it is also accepted.
    const bool sameName = logged == name || logged == QLatin1Char('\'') + name;
    if (!sameName || pick != QString::number(picks[std::size_t(j)]))
      Problem(at, n,
              u"第 %1 轮（第 %2 行）：第 %3 名应为第 %4 位“%5”，记录为第 %6 位“%7”"_s.arg(n)
                  .arg(at)
                  .arg(j + 1)
                  .arg(picks[std::size_t(j)])
                  .arg(name, pick, logged));
  }
  // The recomputed winners are marked, not the logged ones, so later rounds follow the seal even
  // where the log disagreed.
  for (const int p : picks) FList->SetMark(candidates.at(std::size_t(p)), 'W');
}

int TVerifier::Run(QTextStream &Out) {
  QFile file(QDir(FFolder).filePath(Stage::TDrawLog::FileName()));
  if (!file.open(QIODevice::ReadOnly)) {
    Out << u"找不到抽奖记录 "_s << Stage::TDrawLog::FileName() << '\n';
    // A missing log counts as disagreement, not as a pending result.
    return Stage::vrDisagrees;
  }
  FBytes = file.readAll();
  FRecords = Stage::SplitLogRecords(FBytes);
  QList<qsizetype> seals;
  for (qsizetype i = 0; i < FRecords.size(); ++i)
    if (IsSeal(FRecords.at(i))) seals << i;
  if (seals.isEmpty()) {
    Out << u"没有封存记录：无法核对"_s << '\n';
    return Stage::vrDisagrees;
  }
  CheckChain();
  for (qsizetype s = 0; s < seals.size(); ++s)
    CheckSection(seals.at(s), s + 1 < seals.size() ? seals.at(s + 1) : FRecords.size(), s + 1 == seals.size());
  // A stable sort keeps several findings on one line in the order they were found.
  std::stable_sort(FProblems.begin(), FProblems.end(),
                   [](const TProblem &A, const TProblem &B) { return A.Line < B.Line; });
  for (const TProblem &p : FProblems) Out << p.Text << '\n';
  if (!FProblems.isEmpty()) {
    int round = 0;
    for (const TProblem &p : FProblems)
      if (p.Round > 0 && (round == 0 || p.Round < round)) round = p.Round;
    if (round > 0)
      Out << u"核对不一致：最早不一致的是第 %1 轮"_s.arg(round) << '\n';
    else
      Out << u"核对不一致：最早不一致的是第 %1 行"_s.arg(FProblems.constFirst().Line) << '\n';
    return Stage::vrDisagrees;
  }
  if (FPending > 0) {
    Out << u"种子尚未公布：已核对 %1 轮，还有 %2 轮待公布后核对"_s.arg(FChecked).arg(FPending) << '\n';
    return Stage::vrNotRevealed;
  }
  // FRevealed holds only for the last section, so this means its seed is not yet public even
  // though it has no pending rounds.
  if (!FRevealed) {
    Out << u"种子尚未公布：已核对 %1 轮"_s.arg(FChecked) << '\n';
    return Stage::vrNotRevealed;
  }
  Out << u"共 %1 轮，全部核对一致"_s.arg(FChecked) << '\n';
  return Stage::vrAgrees;
}
} // namespace

int Stage::RunVerify(const QString &Folder, QTextStream &Out) {
  TVerifier verifier(Folder);
  const int result = verifier.Run(Out);
  // The stream is flushed so the report reaches its device before the code returns.
  Out.flush();
  return result;
}
