#include "DrawEngine.h"

#include "Absences.h"
#include "ClearMemoryHelper.h"
#include "TextHash.h"

#include "AppError.h"
#include "Clock.h"
#include "RecordHelper.h"
#include "SqliteHelper.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QWaitCondition>
#include <QDeadlineTimer>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <functional>
#include <numeric>

TRoundPlan Stage::PlanRound(int AllNum, int HadNum, int PerNum) {
  TRoundPlan p;
  p.LeftNum = AllNum - HadNum;
  // A per-round count of 0 or less would divide by zero: such a prize is drawn
  // in one round of all its places.
  const int per = PerNum > 0 ? PerNum : qMax(1, AllNum);
  p.ThisNum = p.LeftNum < per ? p.LeftNum : per;
  const qint64 all = AllNum;
  p.RoundTotal = all <= 0 ? 0 : static_cast<int>((all + per - 1) / per);
  p.RoundNo = HadNum / per + 1;
  return p;
}

QString Stage::PrizeDescription(const QString &Title, const QString &PrizeTitle) {
  return QStringLiteral("奖项：") + Title + QChar(u'\r') + QStringLiteral("奖品：") + PrizeTitle;
}

QString Stage::StatusLine(const QString &Title, const TRoundPlan &Plan, int HadNum, int AllNum) {
  return QStringLiteral("准备抽取 ") + Title + QStringLiteral("，") + QStringLiteral("本轮抽取 ") +
         QString::number(Plan.ThisNum) + QStringLiteral(" 名") + QStringLiteral("（第") +
         QString::number(Plan.RoundNo) + QStringLiteral("轮 / 总") + QString::number(Plan.RoundTotal) +
         QStringLiteral("轮，") + QStringLiteral("已抽") + QString::number(HadNum) + QStringLiteral("名 / 共 ") +
         QString::number(AllNum) + QStringLiteral("名）");
}

QString Stage::RollText(const QStringList &Names) {
  QString text;
  for (const QString &n : Names) text += n + QStringLiteral("\r\n");
  return text;
}

QString Stage::PrizeSortKeyword(const QString &Value) {
  if (Value.isEmpty() || Value.compare(QLatin1String("asc"), Qt::CaseInsensitive) == 0) return QStringLiteral("asc");
  if (Value.compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0) return QStringLiteral("desc");
  throw EAppError(QStringLiteral("PrizeSort \"%1\" is not a draw order (asc or desc)").arg(Value));
}

namespace {
// The first row of a query of tb_Prize into Prize; false when there is none.
bool ReadPrizeRow(const TSQLiteTable &T, TPrizeRow &Prize) {
  if (T.Count() == 0) return false;
  Prize.Id = T.FieldAsString(QStringLiteral("id"));
  Prize.Title = T.FieldAsString(QStringLiteral("Title"));
  Prize.PrizeTitle = T.FieldAsString(QStringLiteral("PrizeTitle"));
  Prize.PicName = T.FieldAsString(QStringLiteral("PicName"));
  Prize.AllNum = T.FieldAsString(QStringLiteral("AllNum")).toInt();
  Prize.HadNum = T.FieldAsString(QStringLiteral("HadNum")).toInt();
  Prize.PerNum = T.FieldAsString(QStringLiteral("PerNum")).toInt();
  const int mode = T.ColumnIndex(QStringLiteral("GroupMode"));
  const int groups = T.ColumnIndex(QStringLiteral("Groups"));
  Prize.Groups = mode < 0 || groups < 0 ? TPrizeGroups{}
                                        : Stage::GroupsFromColumns(T.FieldAsString(mode), T.FieldAsString(groups));
  return true;
}
} // namespace

bool Stage::LoadNextPrize(const QString &SortKeyword, TPrizeRow &Prize) {
  // The keyword is one of two constants, never text from the settings file.
  const QString order = SortKeyword == QLatin1String("desc") ? QStringLiteral("desc") : QStringLiteral("asc");
  const QStringList sql{QStringLiteral(" select * "), QStringLiteral(" from tb_Prize "),
                        QStringLiteral(" where AllNum > HadNum "), QStringLiteral(" order by Sort ") + order,
                        QStringLiteral(" limit 1 ")};
  return ReadPrizeRow(*Data::Query(sql.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")), Prize);
}

bool Stage::LoadPrizeById(const QString &Id, TPrizeRow &Prize) {
  bool ok = false;
  const qint64 prizeId = Id.toLongLong(&ok);
  if (!ok) return false; // no prize has such an id
  return ReadPrizeRow(*Data::Query(QStringLiteral(" select * \r\n from tb_Prize \r\n where id = ? \r\n"), {prizeId}),
                      Prize);
}

namespace {
// Which of Titles repeat an earlier one exactly: the titles are ordered by a
// hash of their text, and only titles of equal hash are compared.
std::vector<bool> RepeatedTitles(const TCandidateList &Titles) {
  const int n = Titles.Count();
  std::vector<std::pair<quint64, int>> keys(n);
  for (int i = 0; i < n; ++i) keys[i] = {Common::TextHash(Titles.View(i)), i};
  std::sort(keys.begin(), keys.end());
  std::vector<bool> repeated(n, false);
  for (int first = 0; first < n;) {
    int end = first + 1;
    while (end < n && keys[end].first == keys[first].first) ++end;
    // Within a run (in list order) a title that equals an earlier one repeats it.
    for (int j = first + 1; j < end; ++j)
      for (int i = first; i < j && !repeated[keys[j].second]; ++i)
        if (!repeated[keys[i].second] && Titles.View(keys[i].second) == Titles.View(keys[j].second))
          repeated[keys[j].second] = true;
    first = end;
  }
  return repeated;
}
} // namespace

QString Stage::GroupsText(const TPrizeGroups &Groups) {
  if (!Groups.IsLimited()) return {};
  return (Groups.Mode == TGroupMode::Only ? QStringLiteral("仅限：") : QStringLiteral("不含：")) +
         Groups.Groups.join(QStringLiteral("、"));
}

TPrizeGroups Stage::GroupsFromColumns(const QString &Mode, const QString &Groups) {
  TPrizeGroups out;
  const int value = Mode.toInt();
  if (value != int(TGroupMode::Only) && value != int(TGroupMode::Except)) return out;
  for (const QString &g : Groups.split(u'\n', Qt::SkipEmptyParts))
    if (!out.Groups.contains(g)) out.Groups.append(g);
  if (!out.Groups.isEmpty()) out.Mode = TGroupMode(value);
  return out;
}

TCandidateList Stage::LoadCandidates(bool NotAllowRepeat, const TPrizeGroups &Groups, TPersonLabels *Labels) {
  TDbSession session; // one connection for the absences and the names
  // Winners recorded absent are never candidates again (until the reset);
  // usually there are none, or a few: a small set looked up per title.
  const QStringList absentTitles = Stage::AbsentTitles();
  const QSet<QString> absent(absentTitles.begin(), absentTitles.end());
  // Same-name colleagues roll under their shown texts.
  const TPersonLabels labels = TPersonLabels::Read(session.Db());
  QStringList sql{labels.IsEmpty() ? QStringLiteral(" select Title ") : QStringLiteral(" select Title, id "),
                  QStringLiteral(" from tb_Name where 1 = 1 ")};
  if (NotAllowRepeat) sql << QStringLiteral(" and (PrizeID is null or PrizeID = '') ");
  QVariantList params;
  if (Groups.IsLimited() && session.Db().HasPeopleColumns()) {
    QStringList marks;
    for (const QString &g : Groups.Groups) {
      params << g;
      marks << QStringLiteral("?");
    }
    sql << (Groups.Mode == TGroupMode::Only ? QStringLiteral(" and coalesce(Dept, '') in (")
                                            : QStringLiteral(" and coalesce(Dept, '') not in (")) +
               marks.join(u',') + u')';
  }
  const bool onStageThread =
      QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
  // The titles go straight from the statement into the list's one text.
  TCandidateList titles;
  {
    TSQLiteStatement read(session.Db(), sql.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    if (!params.isEmpty()) read.BindAll(params);
    for (int r = 1; read.Step(); ++r) {
      // On the stage's thread the stage goes on meanwhile; on the worker the next job waits its turn.
      if ((r & 65535) == 0 && onStageThread) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      if (labels.IsEmpty() && absent.isEmpty()) {
        titles.Append(read.ColumnTextView(0));
        continue;
      }
      const QString title =
          labels.IsEmpty() ? read.ColumnText(0) : labels.Label(read.ColumnInt64(1), read.ColumnText(0));
      if (!absent.contains(title)) titles.Append(title);
    }
  }
  const int n = titles.Count();
  // A title held twice (edited by other means) is one candidate.
  const std::vector<bool> repeated = RepeatedTitles(titles);
  // Shuffled, as the draw always presented them; picking is uniform anyway.
  std::vector<int> order = TPicker::Shared().Pick(n, n);
  order.erase(std::remove_if(order.begin(), order.end(), [&repeated](int I) { return repeated[I]; }), order.end());
  titles.Reorder(order); // the places move, the text stays
  titles.Squeeze();
  if (Labels) *Labels = labels;
  return titles;
}

void Stage::RecordRound(const QString &PrizeId, const QStringList &Winners, bool NotAllowRepeat, const TRoundTag &Tag,
                        const TPersonLabels *Labels) {
  bool ok = false;
  const qint64 prizeId = PrizeId.toLongLong(&ok);
  if (!ok) throw EAppError(QStringLiteral("Prize id \"%1\" is not a number").arg(PrizeId));
  TDbTransaction tx;
  {
    const TPersonLabels read = Labels ? TPersonLabels() : TPersonLabels::Read(tx.Db());
    const TPersonLabels &labels = Labels ? *Labels : read;
    const QString notWon = NotAllowRepeat ? QStringLiteral(" and (PrizeID is null or PrizeID = '')") : QString();
    // Winners are recorded by title through the index on lower(Title), or
    // by id when they share their name; without repeats only a participant
    // who has not won is found. A title held twice (edited by other means)
    // is one candidate: both rows win.
    TSQLiteStatement mark(tx.Db(), QStringLiteral(" update tb_Name \r\n set PrizeID = ?\r\n where lower(Title) = "
                                                  "lower(?) and Title = ?") +
                                       notWon + QStringLiteral("\r\n"));
    TSQLiteStatement find(tx.Db(),
                          QStringLiteral(" select id, Title from tb_Name \r\n where lower(Title) = lower(?) and "
                                         "Title = ? and PrizeID = ? order by id limit 1\r\n"));
    // Every win is kept beside the earlier ones of the same participant.
    TSQLiteStatement win(tx.Db(), QStringLiteral(" insert into tb_Win (NameID, Title, PrizeID, RoundNo, Redraw, "
                                                 "WinTime) values (?, ?, ?, ?, ?, ?)\r\n"));
    const QString when = Common::Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    for (const QString &name : Winners) {
      QVariantList whoParams;
      const QString who = labels.Where(name, QString(), whoParams);
      qint64 nameId = 0;
      if (labels.Ids(name).isEmpty()) {
        mark.Exec({prizeId, name, name});
      } else {
        tx.Db().ExecSQL(QStringLiteral(" update tb_Name \r\n set PrizeID = ?\r\n where ") + who + notWon +
                            QStringLiteral("\r\n"),
                        QVariantList{prizeId} + whoParams);
      }
      if (tx.Db().Changes() < 1) {
        if (NotAllowRepeat &&
            tx.Db().GetTable(QStringLiteral(" select count(*) from tb_Name where ") + who + QStringLiteral("\r\n"),
                             whoParams)
                    ->FieldAsInteger(0) > 0)
          throw EAppError(QStringLiteral("中奖名单保存失败：“%1”已经中过奖").arg(name));
        throw EAppError(QStringLiteral("中奖名单保存失败：抽奖名单中已没有“%1”").arg(name));
      }
      if (labels.Ids(name).isEmpty()) {
        find.BindAll({name, name, prizeId});
        nameId = find.Step() ? find.ColumnText(0).toLongLong() : 0;
        find.Reset();
      } else {
        nameId = labels.Ids(name).first();
      }
      win.Exec({nameId, name, prizeId, Tag.Redraw ? QVariant(0) : QVariant(Tag.RoundNo), Tag.Redraw ? 1 : 0, when});
    }
    // The count never passes the prize's number of places.
    TSQLiteStatement count(tx.Db(), QStringLiteral(" update tb_Prize \r\n set HadNum = HadNum + ?\r\n"
                                                   " where id = ? and HadNum + ? <= AllNum\r\n"));
    count.Exec({qint64(Winners.size()), prizeId, qint64(Winners.size())});
    if (tx.Db().Changes() != 1) {
      if (tx.Db()
              .GetTable(QStringLiteral(" select count(*) from tb_Prize where id = ?\r\n"), {prizeId})
              ->FieldAsInteger(0) == 0)
        throw EAppError(QStringLiteral("中奖名单保存失败：当前奖项已被删除"));
      throw EAppError(QStringLiteral("中奖名单保存失败：当前奖项的名额已经抽完"));
    }
  }
  tx.Commit();
}

QList<TRedrawPlan> Stage::PendingRedraws() {
  TDbSession session;
  if (!Data::HasTable(session.Db(), QStringLiteral("tb_Win"))) return {};
  // Each absent winner leaves a place to draw again, each redraw fills one;
  // the prizes come in the order their first absence was recorded.
  const bool absences = Data::HasTable(session.Db(), QStringLiteral("tb_Absent"));
  const QString order = absences ? QStringLiteral(" order by (select min(a.id) from tb_Absent a where a.PrizeID = "
                                                  "w.PrizeID), min(w.id) \r\n")
                                 : QStringLiteral(" order by min(w.id) \r\n");
  auto t = Data::Query(QStringLiteral(" select w.PrizeID, sum(w.Absent) - sum(w.Redraw), p.AllNum - p.HadNum \r\n"
                                      " from tb_Win w join tb_Prize p on p.id = w.PrizeID \r\n"
                                      " group by w.PrizeID having sum(w.Absent) > sum(w.Redraw) \r\n") +
                       order);
  QList<TRedrawPlan> plans;
  for (int r = 0; r < t->Count(); ++r) {
    const int places = qMin(t->Value(r, 1).toInt(), t->Value(r, 2).toInt());
    if (places > 0) plans.append({t->Value(r, 0), places});
  }
  return plans;
}

bool Stage::HasWinners() {
  auto t = Data::Query(QStringLiteral(" select count(*) from tb_Prize where HadNum > 0 \r\n"));
  return t->FieldAsInteger(0) > 0;
}

int Stage::NameCount() {
  auto t = Data::Query(QStringLiteral(" select count(*) from tb_Name \r\n"));
  return int(t->FieldAsInteger(0));
}

void Stage::ResetResults() {
  TDbTransaction tx;
  tx.Db().ExecSQL(QStringLiteral(" update tb_Prize \r\n set HadNum = 0 \r\n"));
  tx.Db().ExecSQL(QStringLiteral(" update tb_Name\r\n set PrizeID = null \r\n"));
  if (Data::HasTable(tx.Db(), QStringLiteral("tb_Win"))) tx.Db().ExecSQL(QStringLiteral(" delete from tb_Win \r\n"));
  // The absent may take part again; a file without the table has no absences.
  if (Stage::HasAbsentTable(tx.Db())) tx.Db().ExecSQL(QStringLiteral(" delete from tb_Absent \r\n"));
  tx.Commit();
}

QString Stage::BuildResultsText(const QString &MainTitle) {
  TDbSession session; // one connection for the whole text
  auto prizes = Data::Query(
      QStringLiteral(" select id, Title, AllNum, PrizeTitle \r\n from tb_Prize \r\n order by Sort asc \r\n"));
  // Every current win, grouped by prize: a participant who won twice is
  // listed under both prizes.
  QHash<QString, QStringList> byPrize;
  const QList<TWinRow> wins = Records::Wins();
  for (const TWinRow &w : wins) byPrize[w.PrizeId].append(w.Title);
  const QChar cr(u'\r');
  QString body;
  for (int r = 0; r < prizes->Count(); ++r) {
    const QStringList names = byPrize.value(prizes->Value(r, 0));
    if (names.isEmpty()) continue;
    body += cr + prizes->Value(r, 1) + QStringLiteral("（") + prizes->Value(r, 2) + QStringLiteral("名）") + cr +
            QStringLiteral("（奖品：") + prizes->Value(r, 3) + QStringLiteral("）") + cr;
    for (const QString &n : names) body += n + cr;
  }
  return MainTitle + cr + QStringLiteral("抽奖结果") + cr + QString(26, QChar(0x00A8)) + body;
}

// One read of the candidates on the worker. The stamp is the asking
// thread's, taken before the read began: the read is current while that
// thread's connection still shows the same stamp (nothing written since, by
// this program or another).
struct TCandidatePool::TRead : TWorkerTask {
  bool NotAllowRepeat = true;
  TPrizeGroups Groups;
  TDbStamp Stamp;
  TCandidateList Titles; // made by the worker, read once Done
  TPersonLabels Labels;
};

void TWorkerTask::Finish(const std::function<void()> &Body) {
  bool failed = false;
  try {
    Body();
  } catch (...) {
    failed = true;
    FError = std::current_exception();
  }
  const QMutexLocker locker(&FLock);
  FFailed.store(failed, std::memory_order_release);
  FDone.store(true, std::memory_order_release);
  if (FWaiter) QMetaObject::invokeMethod(FWaiter.data(), &QEventLoop::quit, Qt::QueuedConnection);
}

void TWorkerTask::Wait() {
  QEventLoop wait;
  {
    const QMutexLocker locker(&FLock);
    if (Done()) return;
    FWaiter = &wait;
  }
  wait.exec();
  const QMutexLocker locker(&FLock);
  FWaiter = nullptr;
}

void TWorkerTask::Rethrow() const {
  if (FError) std::rethrow_exception(FError);
  throw EAppError(QStringLiteral("后台任务失败"));
}

TDrawWorker::TDrawWorker() {
  FContext.moveToThread(&FThread);
  FThread.setObjectName(QStringLiteral("draw worker"));
  FThread.start();
}

TDrawWorker::~TDrawWorker() {
  FThread.quit();
  FThread.wait();
}

void TDrawWorker::Run(std::function<void()> Job, std::function<void()> Done) {
  QMetaObject::invokeMethod(
      &FContext,
      [this, job = std::move(Job), done = std::move(Done)] {
        job();
        // What the job let go (a list of a million names is millions of small
        // pieces) goes back to the system now, before the stage's next trim.
        Stage::ClearMemory();
        // Queued to the owner: dropped when the worker is gone first.
        QMetaObject::invokeMethod(&FOwner, done, Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

bool TDrawWorker::AskOwner(const std::function<void()> &Ask, int TimeoutMs) {
  // What the job and the owner's thread share: the job gives up after the
  // time, and a question run after that would find nobody waiting.
  struct TQuestion {
    QMutex Lock;
    QWaitCondition Answered;
    bool Started = false;
    bool Ran = false;
    bool GivenUp = false;
  };
  auto question = std::make_shared<TQuestion>();
  QMetaObject::invokeMethod(
      &FOwner,
      [question, &Ask] {
        {
          const QMutexLocker locker(&question->Lock);
          if (question->GivenUp) return; // Ask is gone with the job's frame
          question->Started = true;
        }
        try {
          Ask();
        } catch (...) {
          // told as not answered
          const QMutexLocker locker(&question->Lock);
          question->Started = false;
          question->GivenUp = true;
          question->Answered.wakeAll();
          return;
        }
        const QMutexLocker locker(&question->Lock);
        question->Ran = true;
        question->Answered.wakeAll();
      },
      Qt::QueuedConnection);
  const QMutexLocker locker(&question->Lock);
  QDeadlineTimer deadline(TimeoutMs);
  // A question begun is waited for to its end: it uses the job's frame.
  while (!question->Ran && !question->GivenUp && (question->Started || !deadline.hasExpired()))
    question->Answered.wait(&question->Lock, question->Started ? QDeadlineTimer(QDeadlineTimer::Forever) : deadline);
  question->GivenUp = true;
  return question->Ran;
}

namespace {
// Lists longer than this are looked through on the worker.
constexpr qsizetype KLookAside = 65536;
} // namespace

TCandidatePool::TCandidatePool() = default;
TCandidatePool::~TCandidatePool() = default; // a worker of its own ends after its job

void TCandidatePool::Prepare(bool NotAllowRepeat, const TPrizeGroups &Groups) {
  if (FRead && FRead->NotAllowRepeat == NotAllowRepeat && FRead->Groups == Groups && Preparing()) return;
  if (TakeRead(NotAllowRepeat, Groups) || !IsStale(NotAllowRepeat, Groups)) return;
  if (Preparing()) return; // a read for other options: one read at a time, the roll asks again
  auto read = std::make_shared<TRead>();
  read->NotAllowRepeat = NotAllowRepeat;
  read->Groups = Groups;
  read->Stamp = Data::DatabaseStamp();
  Start(read, [](TRead &R) { R.Titles = Stage::LoadCandidates(R.NotAllowRepeat, R.Groups, &R.Labels); });
}

void TCandidatePool::Start(const std::shared_ptr<TRead> &Read, std::function<void(TRead &)> Job) {
  if (!FWorker) FWorker = std::make_shared<TDrawWorker>();
  FRead = Read;
  FWorker->Run([Read, job = std::move(Job)] { Read->Finish([&] { job(*Read); }); },
               [this, alive = std::weak_ptr<bool>(FAlive), Read] {
                 if (alive.expired()) return;
                 // The pool takes the list as soon as its thread runs its events
                 // again; a read overtaken by a change is started again at once.
                 if (FRead == Read && !TakeRead(Read->NotAllowRepeat, Read->Groups) && !Read->Failed())
                   Prepare(Read->NotAllowRepeat, Read->Groups);
               });
}

bool TCandidatePool::Preparing() const { return FRead && !FRead->Done(); }

bool TCandidatePool::TakeRead(bool NotAllowRepeat, const TPrizeGroups &Groups) {
  if (!FRead || FRead->NotAllowRepeat != NotAllowRepeat || FRead->Groups != Groups) return false;
  if (!FRead->Done() || FRead->Failed()) return false;
  const std::shared_ptr<TRead> read = std::move(FRead);
  FRead.reset();
  if (Data::DatabaseStamp() != read->Stamp) return false; // written meanwhile: read again
  FTitles = std::move(read->Titles);
  FLabels = std::move(read->Labels);
  FStamp = read->Stamp;
  FNotAllowRepeat = NotAllowRepeat;
  FGroups = Groups;
  FValid = true;
  return true;
}

void TCandidatePool::WaitForRead() {
  const std::shared_ptr<TRead> read = FRead; // taken meanwhile, it is still told
  if (read) read->Wait();
}

const TCandidateList &TCandidatePool::ForRoll(bool NotAllowRepeat, const TPrizeGroups &Groups) {
  // A few reads at most: each one that is not current any more (the list
  // changed while it ran) is followed by another.
  for (int attempt = 0; attempt < 3 && IsStale(NotAllowRepeat, Groups); ++attempt) {
    Prepare(NotAllowRepeat, Groups);
    const std::shared_ptr<TRead> read = FRead;
    WaitForRead();
    if (TakeRead(NotAllowRepeat, Groups) || !IsStale(NotAllowRepeat, Groups)) break;
    if (read && read->Failed()) break; // read here: the error reaches the caller
    // A read for other options, done.
    if (FRead && (FRead->NotAllowRepeat != NotAllowRepeat || FRead->Groups != Groups)) FRead.reset();
  }
  if (IsStale(NotAllowRepeat, Groups)) {
    // The list keeps changing, or the worker could not read it: read here.
    TDbSession session;
    FValid = false;
    const TDbStamp stamp = Data::DatabaseStamp();
    FTitles = Stage::LoadCandidates(NotAllowRepeat, Groups, &FLabels);
    FStamp = stamp;
    FNotAllowRepeat = NotAllowRepeat;
    FGroups = Groups;
    FValid = true;
  }
  return FTitles;
}

bool TCandidatePool::IsStale(bool NotAllowRepeat, const TPrizeGroups &Groups) const {
  return !FValid || NotAllowRepeat != FNotAllowRepeat || Groups != FGroups || Data::DatabaseStamp() != FStamp;
}

void TCandidatePool::RecordRound(const QString &PrizeId, const QStringList &Winners, bool NotAllowRepeat,
                                 const std::vector<int> &Positions, const TRoundTag &Tag) {
  TDbSession session;
  TDbTransaction tx; // the stamp is read where nobody else can commit
  TPersonLabels labels;
  const bool current = BeginRecord(NotAllowRepeat, labels);
  Stage::RecordRound(PrizeId, Winners, NotAllowRepeat, Tag, current ? &labels : nullptr);
  tx.Commit();
  // Inside a caller's transaction this is only its savepoint: the stamp after it still counts its rows.
  const TDbStamp after = Data::DatabaseStamp();
  EndRecord(Winners, NotAllowRepeat, Positions, current, &after);
}

bool TCandidatePool::BeginRecord(bool NotAllowRepeat, TPersonLabels &Labels) {
  const bool current = FValid && NotAllowRepeat == FNotAllowRepeat && Data::DatabaseStamp() == FStamp;
  FValid = false;
  if (current) Labels = FLabels;
  return current;
}

void TCandidatePool::EndRecord(const QStringList &Winners, bool NotAllowRepeat, const std::vector<int> &Positions,
                               bool WasCurrent, const TDbStamp *After) {
  FValid = false;
  if (!WasCurrent || !After) return;
  if (NotAllowRepeat && !AtPositions(Winners, Positions) && FTitles.Count() > KLookAside) {
    // Winners not drawn from the pool's own list (the sealed draw) are looked
    // for by title: over a large list on the worker, so the stop does not
    // wait for it. The list is taken back like a read, while nothing changed.
    auto read = std::make_shared<TRead>();
    read->NotAllowRepeat = NotAllowRepeat;
    read->Groups = FGroups;
    read->Stamp = *After;
    read->Titles = std::move(FTitles);
    read->Labels = std::move(FLabels);
    FTitles.Clear();
    Start(read, [Winners](TRead &R) { R.Titles.RemoveNames(Winners); });
    return;
  }
  if (NotAllowRepeat) RemoveWinners(Winners, Positions);
  FStamp = *After;
  FValid = true;
}

bool TCandidatePool::AtPositions(const QStringList &Winners, const std::vector<int> &Positions) const {
  const int n = FTitles.Count();
  bool matching = qsizetype(Positions.size()) == Winners.size();
  for (qsizetype i = 0; matching && i < Winners.size(); ++i)
    matching = Positions[i] >= 0 && Positions[i] < n && FTitles.View(Positions[i]) == Winners.at(i);
  return matching;
}

void TCandidatePool::RemoveWinners(const QStringList &Winners, const std::vector<int> &Positions) {
  if (AtPositions(Winners, Positions)) {
    // Each winner's place is taken by the last title, from the back: the
    // order of the pool does not matter, as every pick is uniform.
    std::vector<int> places = Positions;
    std::sort(places.begin(), places.end(), std::greater<int>());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    for (const int p : places) FTitles.ReplaceByLast(p);
    return;
  }
  FTitles.RemoveNames(Winners);
}

void TCandidatePool::KeepCurrent(const TDbStamp &Before, const TDbStamp &After) {
  // Another program's commit in between would show in its data version.
  if (Before.Connection != After.Connection || Before.OtherCommits != After.OtherCommits) return;
  if (FValid && FStamp == Before) FStamp = After;
  if (FRead && FRead->Stamp == Before) FRead->Stamp = After;
}

void TCandidatePool::Clear() {
  FTitles.Clear();
  FValid = false;
  FRead.reset(); // a read running now is given up
}

TPicker::TPicker() {
  std::random_device rd;
  std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
  FGen.seed(seq);
}

TPicker::TPicker(std::uint64_t Seed) : FGen(Seed) {}

TPicker &TPicker::Shared() {
  // One per thread: the candidates are shuffled on the pool's worker while
  // the stage draws.
  static thread_local TPicker Picker;
  return Picker;
}

std::vector<int> TPicker::Pick(int K, int N) {
  if (N <= 0 || K <= 0) return {};
  K = std::min(K, N);
  // The permutation is kept between calls: any permutation is a fair start for
  // a partial Fisher-Yates shuffle, and re-using it makes a pick O(k).
  if (static_cast<int>(FPerm.size()) != N) {
    FPerm.resize(N);
    std::iota(FPerm.begin(), FPerm.end(), 0);
  }
  std::vector<int> out;
  out.reserve(K);
  for (int i = 0; i < K; ++i) {
    std::uniform_int_distribution<int> dist(i, N - 1); // rejection sampling, no modulo bias
    const int j = dist(FGen);
    std::swap(FPerm[i], FPerm[j]);
    out.push_back(FPerm[i]);
  }
  return out;
}
