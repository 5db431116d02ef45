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
struct TProblem {
  int Line = 0;
  int Round = 0; // 0: no round
  QString Text;
};

// The 验证 column: "key=value" words separated by single spaces.
QHash<QString, QString> ProofOf(const Stage::TLogRecord &R) {
  QHash<QString, QString> Out;
  if (R.Fields.size() < 7) return Out;
  const QStringList Words = R.Fields.at(6).split(QLatin1Char(' '));
  for (const QString &W : Words) {
    const qsizetype Eq = W.indexOf(QLatin1Char('='));
    if (Eq > 0) Out.insert(W.left(Eq), W.mid(Eq + 1));
  }
  return Out;
}

QString Event(const Stage::TLogRecord &R) { return R.Fields.value(1); }

std::optional<qint64> Number(const QString &Text) {
  if (Text.isEmpty() || Text.size() > 9) return std::nullopt;
  for (const QChar c : Text)
    if (c < u'0' || c > u'9') return std::nullopt;
  return Text.toLongLong();
}

bool IsSeal(const Stage::TLogRecord &R) {
  return Event(R) == Stage::DrawLogEvent::Seal && ProofOf(R).value(u"version"_s) == QLatin1String("1");
}

bool IsRound(const Stage::TLogRecord &R) {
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
  int FLastRound = 0; // the number of the last round met in the sections before
  int FChecked = 0;   // rounds recomputed
  int FPending = 0;   // rounds of a seal whose seed is not yet public
  // The section being checked.
  std::optional<TSealList> FList;
  QByteArray FKey;
  bool FRevealed = false;
};

std::optional<QByteArray> TVerifier::CheckedFile(int Line, const QString &Name, const QString &Sha) {
  QFile File(QDir(FFolder).filePath(Name));
  if (Name.isEmpty() || !File.open(QIODevice::ReadOnly)) {
    Problem(Line, 0, u"第 %1 行：缺少文件 %2"_s.arg(Line).arg(Name));
    return std::nullopt;
  }
  const QByteArray Bytes = File.readAll();
  if (Stage::HexSha256(Bytes) != Sha) {
    Problem(Line, 0, u"第 %1 行：文件 %2 与记录的摘要不符"_s.arg(Line).arg(Name));
    return std::nullopt;
  }
  return Bytes;
}

void TVerifier::CheckChain() {
  // From the first seal on, every line carries the SHA-256 of the line
  // before it; a seal's line that of every byte before it.
  qsizetype First = -1;
  for (qsizetype i = 0; i < FRecords.size() && First < 0; ++i)
    if (IsSeal(FRecords.at(i))) First = i;
  for (qsizetype i = First; i < FRecords.size(); ++i) {
    const Stage::TLogRecord &R = FRecords.at(i);
    const int Line = int(i + 1);
    if (R.Fields.size() < 8 || !Stage::IsCheckValue(R.Fields.at(7))) {
      Problem(Line, 0, u"第 %1 行：缺少校验值"_s.arg(Line));
    } else if (IsSeal(R)) {
      if (R.Fields.at(7) != Stage::HexSha256(FBytes.left(R.Offset)))
        Problem(Line, 0, u"第 %1 行：校验值不符（此行之前的内容被改动）"_s.arg(Line));
    } else if (R.Fields.at(7) != Stage::HexSha256(FRecords.at(i - 1).Bytes)) {
      Problem(Line, 0, u"第 %1 行：校验值不符（上一行被改动，或其间有行被删除）"_s.arg(Line));
    }
  }
}

void TVerifier::CheckSection(qsizetype From, qsizetype To, bool Last) {
  const Stage::TLogRecord &Seal = FRecords.at(From);
  const int SealLine = int(From + 1);
  const QHash<QString, QString> P = ProofOf(Seal);
  FList.reset();
  FKey.clear();
  FRevealed = false;
  const std::optional<qint64> First = Number(P.value(u"first"_s));
  const QString Commitment = P.value(u"commitment"_s);
  const QString ListSha = P.value(u"list_sha256"_s), PlanSha = P.value(u"plan_sha256"_s);
  if (!First || !Stage::IsCheckValue(Commitment) || !Stage::IsCheckValue(ListSha) || !Stage::IsCheckValue(PlanSha)) {
    Problem(SealLine, 0, u"第 %1 行：封存记录不完整"_s.arg(SealLine));
    return;
  }
  if (*First != FLastRound + 1)
    Problem(SealLine, 0, u"第 %1 行：起始轮次应为 %2，记录为 %3"_s.arg(SealLine).arg(FLastRound + 1).arg(*First));
  FLastRound = int(*First) - 1;
  if (const auto Text = CheckedFile(SealLine, P.value(u"list"_s), ListSha)) {
    TSealList List;
    if (TSealList::FromText(*Text, List))
      FList = std::move(List);
    else
      Problem(SealLine, 0, u"第 %1 行：文件 %2 格式错误"_s.arg(SealLine).arg(P.value(u"list"_s)));
  }
  CheckedFile(SealLine, P.value(u"plan"_s), PlanSha);

  // The seed, when it has been made public.
  qsizetype RevealAt = -1;
  for (qsizetype i = From + 1; i < To && RevealAt < 0; ++i)
    if (Event(FRecords.at(i)) == Stage::DrawLogEvent::Reveal && ProofOf(FRecords.at(i)).contains(u"seed"_s))
      RevealAt = i;
  QByteArray Seed;
  if (RevealAt >= 0) {
    const int Line = int(RevealAt + 1);
    const QString Hex = ProofOf(FRecords.at(RevealAt)).value(u"seed"_s);
    Seed = QByteArray::fromHex(Hex.toLatin1());
    if (!Stage::IsCheckValue(Hex) ||
        QString::fromLatin1(Stage::SealCommitment(Seed, QByteArray::fromHex(ListSha.toLatin1()),
                                                  QByteArray::fromHex(PlanSha.toLatin1()))
                                .toHex()) != Commitment)
      Problem(Line, 0, u"第 %1 行：公布的种子与第 %2 行的封存承诺不符"_s.arg(Line).arg(SealLine));
    else
      FRevealed = true;
  } else if (!Last) {
    Problem(SealLine, 0, u"第 %1 行：这次封存没有公布种子"_s.arg(SealLine));
  }

  QByteArray Witness;
  bool Witnessed = false, Drawn = false;
  bool KeyReady = false;
  for (qsizetype i = From + 1; i < To;) {
    const Stage::TLogRecord &R = FRecords.at(i);
    const int Line = int(i + 1);
    const QHash<QString, QString> Q = ProofOf(R);
    if (RevealAt >= 0 && i > RevealAt) {
      if (IsRound(R)) Problem(Line, 0, u"第 %1 行：公布种子之后的抽奖没有封存"_s.arg(Line));
      ++i;
      continue;
    }
    if (Event(R) == Stage::DrawLogEvent::Witness && Q.contains(u"witness_hex"_s)) {
      if (Drawn || Witnessed)
        Problem(Line, 0, u"第 %1 行：见证输入只能在第一轮之前输入一次"_s.arg(Line));
      else {
        Witness = QByteArray::fromHex(Q.value(u"witness_hex"_s).toLatin1());
        Witnessed = true;
      }
    } else if (Event(R) == Stage::DrawLogEvent::ListChanged && Q.contains(u"list"_s)) {
      FList.reset();
      if (const auto Text = CheckedFile(Line, Q.value(u"list"_s), Q.value(u"list_sha256"_s))) {
        TSealList List;
        if (TSealList::FromText(*Text, List))
          FList = std::move(List);
        else
          Problem(Line, 0, u"第 %1 行：文件 %2 格式错误"_s.arg(Line).arg(Q.value(u"list"_s)));
      }
    } else if (Event(R) == Stage::DrawLogEvent::PlanChanged && Q.contains(u"plan"_s)) {
      CheckedFile(Line, Q.value(u"plan"_s), Q.value(u"plan_sha256"_s));
    } else if (IsRound(R)) {
      const std::optional<qint64> N = Number(Q.value(u"n"_s));
      if (!N || !Q.contains(u"pick"_s)) {
        Problem(Line, 0, u"第 %1 行：这一轮没有封存的验证数据"_s.arg(Line));
        ++i;
        continue;
      }
      // The round's lines: those that follow with the same event and number.
      qsizetype End = i + 1;
      while (End < To && Event(FRecords.at(End)) == Event(R) &&
             ProofOf(FRecords.at(End)).value(u"n"_s) == Q.value(u"n"_s))
        ++End;
      if (!KeyReady && FRevealed) {
        FKey = Stage::HmacSha256(Seed, QByteArrayLiteral("ZorvaneLucky witness v1") + '\0' + Witness);
        KeyReady = true;
      }
      Drawn = true;
      CheckRound(i, End);
      i = End;
      continue;
    }
    ++i;
  }
}

void TVerifier::CheckRound(qsizetype From, qsizetype To) {
  const int Line = int(From + 1);
  const QHash<QString, QString> Q = ProofOf(FRecords.at(From));
  const int N = int(*Number(Q.value(u"n"_s)));
  if (N != FLastRound + 1)
    Problem(Line, N, u"第 %1 轮（第 %2 行）：轮次不连续，应为第 %3 轮"_s.arg(N).arg(Line).arg(FLastRound + 1));
  FLastRound = N;
  if (!FRevealed) {
    ++FPending;
    return;
  }
  ++FChecked;
  if (!FList) {
    Problem(Line, N, u"第 %1 轮（第 %2 行）：没有可用的名单，无法核对"_s.arg(N).arg(Line));
    return;
  }
  const std::optional<qint64> Places = Number(Q.value(u"places"_s));
  const std::optional<qint64> Count = Number(Q.value(u"candidates"_s));
  const QString Repeat = Q.value(u"repeat"_s);
  if (!Places || !Count || (Repeat != QLatin1String("0") && Repeat != QLatin1String("1"))) {
    Problem(Line, N, u"第 %1 轮（第 %2 行）：验证数据不完整"_s.arg(N).arg(Line));
    return;
  }
  TSealGroups Groups;
  if (!TSealGroups::FromProof(Q.value(u"groups"_s), Groups)) {
    Problem(Line, N, u"第 %1 轮（第 %2 行）：分组数据无法读取"_s.arg(N).arg(Line));
    return;
  }
  const std::vector<int> Candidates = FList->Candidates(Repeat == QLatin1String("0"), Groups);
  const int M = int(Candidates.size());
  const int K = int(To - From);
  if (*Count != M)
    Problem(Line, N, u"第 %1 轮（第 %2 行）：候选人数应为 %3，记录为 %4"_s.arg(N).arg(Line).arg(M).arg(*Count));
  if (Q.value(u"candidates_sha256"_s) != QString::fromLatin1(FList->CandidatesSha256(Candidates).toHex()))
    Problem(Line, N, u"第 %1 轮（第 %2 行）：候选名单摘要不符"_s.arg(N).arg(Line));
  if (*Places != K)
    Problem(Line, N, u"第 %1 轮（第 %2 行）：名额应为 %3，记录为 %4"_s.arg(N).arg(Line).arg(K).arg(*Places));
  const std::vector<int> Picks = Stage::SealedPick(FKey, quint64(N), K, M);
  for (int j = 0; j < K; ++j) {
    const Stage::TLogRecord &R = FRecords.at(From + j);
    const int At = int(From + j + 1);
    if (j >= int(Picks.size())) {
      Problem(At, N, u"第 %1 轮（第 %2 行）：多出的中奖人“%3”"_s.arg(N).arg(At).arg(R.Fields.value(5)));
      continue;
    }
    const QString Name = QString::fromUtf8(FList->At(Candidates.at(std::size_t(Picks[std::size_t(j)]))).Name);
    const QString Logged = R.Fields.value(5).normalized(QString::NormalizationForm_C);
    const QString Pick = ProofOf(R).value(u"pick"_s);
    const bool SameName = Logged == Name || Logged == QLatin1Char('\'') + Name;
    if (!SameName || Pick != QString::number(Picks[std::size_t(j)]))
      Problem(At, N,
              u"第 %1 轮（第 %2 行）：第 %3 名应为第 %4 位“%5”，记录为第 %6 位“%7”"_s.arg(N)
                  .arg(At)
                  .arg(j + 1)
                  .arg(Picks[std::size_t(j)])
                  .arg(Name, Pick, Logged));
  }
  for (const int p : Picks) FList->SetMark(Candidates.at(std::size_t(p)), 'W');
}

int TVerifier::Run(QTextStream &Out) {
  QFile File(QDir(FFolder).filePath(Stage::TDrawLog::FileName()));
  if (!File.open(QIODevice::ReadOnly)) {
    Out << u"找不到抽奖记录 "_s << Stage::TDrawLog::FileName() << '\n';
    return Stage::vrDisagrees;
  }
  FBytes = File.readAll();
  FRecords = Stage::SplitLogRecords(FBytes);
  QList<qsizetype> Seals;
  for (qsizetype i = 0; i < FRecords.size(); ++i)
    if (IsSeal(FRecords.at(i))) Seals << i;
  if (Seals.isEmpty()) {
    Out << u"没有封存记录：无法核对"_s << '\n';
    return Stage::vrDisagrees;
  }
  CheckChain();
  for (qsizetype s = 0; s < Seals.size(); ++s)
    CheckSection(Seals.at(s), s + 1 < Seals.size() ? Seals.at(s + 1) : FRecords.size(), s + 1 == Seals.size());
  std::stable_sort(FProblems.begin(), FProblems.end(),
                   [](const TProblem &A, const TProblem &B) { return A.Line < B.Line; });
  for (const TProblem &P : FProblems) Out << P.Text << '\n';
  if (!FProblems.isEmpty()) {
    int Round = 0;
    for (const TProblem &P : FProblems)
      if (P.Round > 0 && (Round == 0 || P.Round < Round)) Round = P.Round;
    if (Round > 0)
      Out << u"核对不一致：最早不一致的是第 %1 轮"_s.arg(Round) << '\n';
    else
      Out << u"核对不一致：最早不一致的是第 %1 行"_s.arg(FProblems.constFirst().Line) << '\n';
    return Stage::vrDisagrees;
  }
  if (FPending > 0) {
    Out << u"种子尚未公布：已核对 %1 轮，还有 %2 轮待公布后核对"_s.arg(FChecked).arg(FPending) << '\n';
    return Stage::vrNotRevealed;
  }
  if (!FRevealed) {
    Out << u"种子尚未公布：已核对 %1 轮"_s.arg(FChecked) << '\n';
    return Stage::vrNotRevealed;
  }
  Out << u"共 %1 轮，全部核对一致"_s.arg(FChecked) << '\n';
  return Stage::vrAgrees;
}
} // namespace

int Stage::RunVerify(const QString &Folder, QTextStream &Out) {
  TVerifier Verifier(Folder);
  const int Result = Verifier.Run(Out);
  Out.flush();
  return Result;
}
