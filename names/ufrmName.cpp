#include "ufrmName.h"

#include "ProgressPace.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <vector>

#include "AppError.h"
#include "TitleText.h"
#include "DrawLog.h"
#include "Clock.h"
#include "ExcelExport.h"
#include "LuckyHelper.h"
#include "LuckyIcons.h"
#include "Guard.h"
#include "MessageHelper.h"
#include "NameBatchHelper.h"
#include "NameImportHelper.h"
#include "SheetReader.h"
#include "SafeFile.h"
#include "SqliteHelper.h"
#include "ufrmCreateNum.h"
#include "ufrmSheetImport.h"
#include "uVirtualTreeHelper.h"

namespace {
constexpr int KClientWidth = 660;
constexpr int KClientHeight = 412;
constexpr int KGridWidth = 561;
constexpr int KButtonWidth = 80;
constexpr int KButtonHeight = 25;
constexpr int KButtonRight = 10; // gap between the buttons and the right edge
constexpr int KButtonTop = 10;
constexpr int KButtonStep = 35;

// The participants with the title of the prize each has won, in the columns
// the grid shows: id, 工号, 姓名, 部门, 中奖奖项.
QString LoadNamesSql(bool WinnersOnly) {
  TDbSession session;
  // A file of an earlier version that could not get the columns reads as
  // though they were empty.
  const QString people =
      session.Db().HasPeopleColumns() ? QStringLiteral("n.EmpNo, n.Title, n.Dept") : QStringLiteral("'', n.Title, ''");
  const QString select = QStringLiteral(" select n.id, ") + people + QStringLiteral(", p.Title\r\n");
  if (WinnersOnly && Data::HasTable(session.Db(), QStringLiteral("tb_Win")))
    // One row per win: a participant who won twice is listed with each prize.
    return select + QStringLiteral(" from tb_Win w join tb_Name n on n.id = w.NameID\r\n"
                                   " left join tb_Prize p on w.PrizeID = p.id\r\n"
                                   " where w.Absent = 0\r\n"
                                   " order by p.id asc, w.id asc\r\n");
  return select + QStringLiteral(" from tb_Name n\r\n left join tb_Prize p on n.PrizeID = p.id\r\n") +
         (WinnersOnly ? QStringLiteral(" where n.PrizeID is not null\r\n order by p.id asc\r\n")
                      : QStringLiteral(" order by n.id asc\r\n"));
}

// The decimal digits of a number, in a buffer kept for the next one.
class TDigits {
public:
  QStringView Of(qint64 N) {
    char16_t *end = FText + sizeof FText / sizeof FText[0];
    char16_t *p = end;
    quint64 rest = N < 0 ? 0 - quint64(N) : quint64(N);
    do {
      *--p = char16_t(u'0' + rest % 10);
      rest /= 10;
    } while (rest != 0);
    if (N < 0) *--p = u'-';
    return QStringView(p, end - p);
  }

private:
  char16_t FText[24];
};

// The refusals of a typed entry by the duplicate rule.
const QString KNameTaken = QStringLiteral("抽奖名单已存在！");
const QString KEmpNoTaken = QStringLiteral("工号已存在！");
// A same-name colleague is told apart by the 工号: without one the name must be free.
const QString KNameTakenNoEmpNo = QStringLiteral("抽奖名单已存在！同名的人请先填写工号。");

// The stored 工号 of participant Id (empty for none).
QString StoredEmpNo(const QString &Id) {
  TDbSession session;
  if (!session.Db().HasPeopleColumns()) return {};
  return Data::Query(QStringLiteral("select coalesce(EmpNo, '') from tb_Name where id = ?"), {Id.toLongLong()})
      ->Value(0, 0);
}
} // namespace

TFrmName::TFrmName(QWidget *Stage)
    : QWidget(Stage, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("frmName"));
  setWindowTitle(QStringLiteral("设置名单"));
  resize(KClientWidth, KClientHeight);

  vst = new QTreeView(this);
  vst->setObjectName(QStringLiteral("vst"));

  struct TButtonDef {
    QPushButton **Field;
    const char16_t *Caption;
    int Icon;
    void (TFrmName::*Handler)();
    const char *Name;
  };
  const TButtonDef buttons[] = {
      {&btnRefresh, u"刷新", 0, &TFrmName::btnRefreshClick, "btnRefresh"},
      {&btnLucky, u"中奖名单", 12, &TFrmName::btnLuckyClick, "btnLucky"},
      {&btnSearch, u"查找", 8, &TFrmName::btnSearchClick, "btnSearch"},
      {&btnAdd, u"新增", 1, &TFrmName::btnAddClick, "btnAdd"},
      {&btnDelete, u"删除", 2, &TFrmName::btnDeleteClick, "btnDelete"},
      {&btnClean, u"清空", 4, &TFrmName::btnCleanClick, "btnClean"},
      {&btnAutoCreate, u"生成号码", 5, &TFrmName::btnAutoCreateClick, "btnAutoCreate"},
      {&btnImport, u"导入名单", 6, &TFrmName::btnImportClick, "btnImport"},
      {&btnExport, u"导出名单", 7, &TFrmName::btnExportClick, "btnExport"},
  };
  for (const TButtonDef &b : buttons) {
    auto *button = new QPushButton(Common::ButtonIcon(b.Icon), QString::fromUtf16(b.Caption), this);
    button->setObjectName(QLatin1StringView(b.Name));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(KButtonWidth, KButtonHeight);
    connect(button, &QPushButton::clicked, this, GuardedSlot(this, b.Handler));
    *b.Field = button;
  }
  btnRefresh->setDefault(true);

  pbWork = new QProgressBar(this);
  pbWork->setObjectName(QStringLiteral("pbWork"));
  pbWork->setTextVisible(true);
  pbWork->setFormat(QStringLiteral("%p%"));
  pbWork->hide();
  setAcceptDrops(true); // a participant file dropped on the window is imported

  FormCreate();
  LayoutControls();
  if (QScreen *screen = Stage ? Stage->screen() : QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

TFrmName::~TFrmName() = default;

void TFrmName::FormCreate() {
  FAdapter = new TVirtualTreeAdapter(vst, true, this);
  // Not bracketed by BeginUpdate/EndUpdate: the model reset at EndUpdate
  // would drop the header's section widths. The window is not shown yet.
  FAdapter->ClearColumns();
  FAdapter->AddColumn(QStringLiteral("序号"), 60);
  FAdapter->AddColumn(QStringLiteral("id"), 30);
  FAdapter->AddColumn(QStringLiteral("工号"), 80);
  FAdapter->AddColumn(QStringLiteral("姓名（号码）"), 170);
  FAdapter->AddColumn(QStringLiteral("部门"), 110);
  FAdapter->AddColumn(QStringLiteral("中奖奖项"), 100);
  static_assert(ncCount == 6);
  FAdapter->SetColumnVisible(ncId, false);
  // The name, the 工号 and the 部门 are edited in place, and a click opens the editor at once.
  FAdapter->SetCanEdit([](int, int Col) { return Col == ncTitle || Col == ncEmpNo || Col == ncDept; });
  FAdapter->SetEditOnClick(true);
  connect(FAdapter, &TVirtualTreeAdapter::NewText, this, GuardedSlot(this, &TFrmName::vstNewText));
}

void TFrmName::LayoutControls() {
  const int w = width();
  const int h = height();
  vst->setGeometry(0, 0, qMax(0, w - (KClientWidth - KGridWidth)), h);
  const int x = w - KButtonRight - KButtonWidth;
  const QPushButton *order[] = {btnRefresh, btnLucky,      btnSearch, btnAdd,   btnDelete,
                                btnClean,   btnAutoCreate, btnImport, btnExport};
  int y = KButtonTop;
  for (const QPushButton *b : order) {
    const_cast<QPushButton *>(b)->move(x, y);
    y += KButtonStep;
  }
  pbWork->setGeometry(x, y, KButtonWidth, 18);
}

void TFrmName::resizeEvent(QResizeEvent *Event) {
  QWidget::resizeEvent(Event);
  LayoutControls();
}

void TFrmName::showEvent(QShowEvent *Event) {
  QWidget::showEvent(Event);
  if (!Event->spontaneous()) RunGuarded([this] { LoadNames(false); });
}

void TFrmName::keyPressEvent(QKeyEvent *Event) {
  // "刷新" is the window's default button.
  if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && Event->modifiers() == Qt::NoModifier) {
    btnRefresh->click();
    return;
  }
  QWidget::keyPressEvent(Event);
}

void TFrmName::LoadNames(bool WinnersOnly) {
  // The rows are read into a store of their own: the grid changes only once
  // the query has gone through.
  TDbSession session;
  TGridRows rows;
  {
    TSQLiteStatement read(session.Db(), LoadNamesSql(WinnersOnly));
    TDigits no;
    static_assert(ncNo == 0 && ncId == 1 && ncEmpNo == 2 && ncTitle == 3 && ncDept == 4 && ncPrize == 5);
    while (read.Step())
      rows.Append({no.Of(rows.Count() + 1), read.ColumnTextView(0), read.ColumnTextView(1), read.ColumnTextView(2),
                   read.ColumnTextView(3), read.ColumnTextView(4)});
  }
  FWinnersOnly = WinnersOnly;
  FListStamp = WinnersOnly ? std::nullopt : std::optional<TDbStamp>(session.Db().Stamp());
  FAdapter->SetRows(std::move(rows));
}

void TFrmName::ShowWritten(const Names::TWrittenPeople &Written) {
  // Only a list that is the table as last read, with nothing written since
  // but this batch, takes the rows as they were written; any other reads
  // the table again.
  if (FWinnersOnly || !FListStamp || *FListStamp != Written.Before || !Written.Whole()) {
    LoadNames(false);
    return;
  }
  // The rows a read gives: by id, without the rows added on screen and never saved.
  const TGridModel &model = *FAdapter->Model();
  const int count = model.RowCount();
  std::vector<std::pair<qint64, int>> saved;
  saved.reserve(std::size_t(count));
  bool byId = true;
  for (int r = 0; r < count; ++r) {
    const QStringView idText = model.CellView(r, ncId);
    if (idText.isEmpty()) continue;
    bool isNumber = false;
    const qint64 id = idText.toLongLong(&isNumber);
    if (!isNumber) {
      LoadNames(false);
      return;
    }
    if (!saved.empty() && id <= saved.back().first) byId = false;
    saved.emplace_back(id, r);
  }
  if (!byId) std::sort(saved.begin(), saved.end());
  // The new ids come after every id listed, as the table gives them.
  if (Written.Count() > 0 && !saved.empty() && Written.Id(0) <= saved.back().first) {
    LoadNames(false);
    return;
  }
  TGridRows rows;
  rows.Reserve(Written.Count());
  TDigits no, id;
  for (int i = 0; i < Written.Count(); ++i)
    rows.Append({no.Of(qint64(saved.size()) + i + 1), id.Of(Written.Id(i)), Written.EmpNo(i), Written.Title(i),
                 Written.Dept(i)});
  FAdapter->BeginUpdate(); // the views are reset once, as by a read
  if (!byId || int(saved.size()) != count) {
    std::vector<int> order;
    order.reserve(saved.size());
    for (const auto &row : saved) order.push_back(row.second);
    FAdapter->ReorderRows(order);
  }
  FAdapter->AppendRows(std::move(rows));
  FAdapter->EndUpdate();
  FListStamp = Written.After;
}

void TFrmName::ResultsChanged() {
  // A hidden window reloads when it is shown; an open one now, after the
  // stage has finished its own event.
  if (!isVisible()) return;
  QTimer::singleShot(0, this, [this] {
    if (isVisible()) RunGuarded([this] { LoadNames(FWinnersOnly); });
  });
}

void TFrmName::btnRefreshClick() {
  RunGuarded([this] { LoadNames(false); });
}

void TFrmName::btnLuckyClick() {
  RunGuarded([this] { LoadNames(true); });
}

void TFrmName::vstNewText(int Row, int Col, const QString &Text) {
  if ((Col != ncTitle && Col != ncEmpNo && Col != ncDept) || Row < 0 || Row >= FAdapter->RowCount()) return;
  RunGuarded([&] {
    // Typed like imported: blanks and invisible characters around a text are
    // dropped, so two entries that look alike are one participant.
    const QString text = Names::CleanTitle(Text);
    if (Names::IsTitleTooLong(text)) {
      Common::ShowError(Col == ncTitle ? QStringLiteral("抽奖显示内容最多 %1 个字符！").arg(Names::MaxTitleLength)
                                       : QStringLiteral("工号和部门最多 %1 个字符！").arg(Names::MaxTitleLength));
      return; // the cell keeps showing its stored text
    }
    TDbSession session; // one connection for the look-up, the write and the reload
    const QString id = FAdapter->GetCell(Row, ncId);
    if (id.isEmpty())
      EnterNewPerson(Row, Col, text);
    else
      ChangePerson(id, Col, text);
  });
}

void TFrmName::EnterNewPerson(int Row, int Col, const QString &Text) {
  if (Col != ncTitle) {
    // Kept on screen until the name comes: a row without a name is nobody.
    FAdapter->SetCell(Row, Col, Text);
    return;
  }
  const QString empNo = FAdapter->GetCell(Row, ncEmpNo);
  const QString dept = FAdapter->GetCell(Row, ncDept);
  if (Names::PersonExists(Names::TNameLookup(), Text, empNo)) {
    Common::ShowError(empNo.isEmpty() ? KNameTaken : KEmpNoTaken);
    return; // the row stays unsaved, with what was typed into it
  }
  if (empNo.isEmpty() && dept.isEmpty()) {
    // A refused write was shown in the plain box by the call itself; the
    // reload shows what the database holds either way.
    static_cast<void>(Data::InsertName(Text));
  } else {
    Names::TNameBatch batch(Common::ShowPlainMessage);
    if (batch.InsertPerson(Text, empNo, dept)) batch.Commit();
  }
  LoadNames(false);
  FAdapter->SelectLastRow();
}

void TFrmName::ChangePerson(const QString &Id, int Col, const QString &Text) {
  const Names::TNameLookup others(Id);
  if (Col == ncTitle) {
    // A row may take its own title in another letter case; only another
    // participant's title is a duplicate, and only for somebody without a 工号.
    if (Names::PersonExists(others, Text, StoredEmpNo(Id))) {
      Common::ShowError(KNameTaken);
      return; // the cell keeps showing its stored text
    }
    const QString old = Data::Query(QStringLiteral("select Title from tb_Name where id = ?"), {Id.toLongLong()})
                            ->FieldAsString(QStringLiteral("Title"));
    if (Data::UpdateName(Id, Text)) Data::LogRenamedWinner(Id, old, Text);
  } else if (Col == ncEmpNo) {
    // The person now goes by the new 工号, or, without one, by the name.
    const QString title = Data::Query(QStringLiteral("select Title from tb_Name where id = ?"), {Id.toLongLong()})
                              ->FieldAsString(QStringLiteral("Title"));
    if (Names::PersonExists(others, title, Text)) {
      Common::ShowError(Text.isEmpty() ? KNameTakenNoEmpNo : KEmpNoTaken);
      return;
    }
    Records::SetNameEmpNo(Id, Text);
  } else {
    Records::SetNameDept(Id, Text);
  }
  LoadNames(false);
}

void TFrmName::btnAddClick() {
  FAdapter->AddRows(1);
  FAdapter->SelectLastRow();
}

void TFrmName::btnDeleteClick() {
  const int row = FAdapter->FocusedRow();
  if (row < 0) return;
  RunGuarded([&] {
    TDbSession session;
    const QString id = FAdapter->GetCell(row, ncId);
    // A winner's results go with them: the question says how many.
    const QList<TWinRow> wins = id.isEmpty() ? QList<TWinRow>() : Records::Wins(TWinScope::OfName, id);
    if (!Common::AskConfirm(Data::RemovalQuestion(QStringLiteral("删除后不能恢复，是否确定删除：") +
                                                      FAdapter->GetCell(row, ncTitle) + QStringLiteral(" ？"),
                                                  int(wins.size())),
                            TConfirmDefault::No))
      return;
    // A row added on screen and never saved has nothing to delete in the
    // database: the reload alone takes it away. A refused delete was shown
    // in the plain box; the reload shows the row still there.
    if (!id.isEmpty() && Data::DeleteName(id)) Data::LogRemovedWins(Stage::DrawLogEvent::DeleteName, wins);
    LoadNames(false);
  });
}

void TFrmName::btnCleanClick() {
  RunGuarded([this] {
    TDbSession session;
    const QList<TWinRow> wins = Records::Wins();
    if (!Common::AskConfirm(Data::RemovalQuestion(QStringLiteral("清空后不能恢复，是否继续清空？"), int(wins.size())),
                            TConfirmDefault::No))
      return;
    // A refusal was shown; the reload shows what is left.
    if (Data::ClearNames()) Data::LogRemovedWins(Stage::DrawLogEvent::ClearNames, wins);
    LoadNames(false);
  });
}

void TFrmName::btnSearchClick() {
  QString text;
  if (!Common::AskText(QStringLiteral("请输入抽奖显示内容"), QStringLiteral("关键字："), text)) return;
  FAdapter->SelectRow(FAdapter->FindRow(ncTitle, text, true), true);
}

TFrmCreateNum *TFrmName::CreateNumWindow() {
  if (!FCreateNum) {
    FCreateNum = new TFrmCreateNum(this);
    connect(FCreateNum, &TFrmCreateNum::NamesWritten, this,
            [this](const Names::TWrittenPeople &Written) { RunGuarded([&] { ShowWritten(Written); }); });
  }
  return FCreateNum;
}

void TFrmName::btnAutoCreateClick() { CreateNumWindow()->exec(); }

void TFrmName::ShowWork(int Done, int Total) {
  if (Total < Names::NameBatchProgressStep) return;
  if (!pbWork->isVisible()) pbWork->show();
  pbWork->setRange(0, Total);
  pbWork->setValue(Done);
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

namespace {
// True while an import runs: its progress lets events in, and a second
// import must not start meanwhile.
bool GImporting = false;
} // namespace

void TFrmName::btnImportClick() {
  if (GImporting) return;
  const QString fileName = Common::AskOpenFileName(this, QStringLiteral("打开"), Names::NameFileFilter());
  if (!fileName.isEmpty()) ImportFile(fileName);
}

namespace {
// The file of a drag: the first local file it carries, or empty.
QString DraggedFile(const QMimeData *Data) {
  if (!Data || !Data->hasUrls()) return QString();
  for (const QUrl &url : Data->urls())
    if (url.isLocalFile()) return url.toLocalFile();
  return QString();
}
} // namespace

void TFrmName::dragEnterEvent(QDragEnterEvent *Event) {
  if (!GImporting && !DraggedFile(Event->mimeData()).isEmpty()) Event->acceptProposedAction();
}

void TFrmName::dropEvent(QDropEvent *Event) {
  const QString fileName = DraggedFile(Event->mimeData());
  if (fileName.isEmpty() || GImporting) return;
  Event->acceptProposedAction();
  // The import shows its boxes after the drop has ended.
  QTimer::singleShot(0, this, [this, fileName] { ImportFile(fileName); });
}

void TFrmName::ImportFile(const QString &FileName) {
  if (GImporting) return;
  const Names::TNameFileKind kind = Names::NameFileKindOf(FileName);
  GImporting = true;
  RunGuarded([&] {
    struct THide {
      QProgressBar *Bar;
      ~THide() {
        Bar->hide();
        GImporting = false;
      }
    } hide{pbWork};
    if (kind == Names::TNameFileKind::Unknown)
      throw EAppError(QStringLiteral("不能导入这种文件：%1").arg(QDir::toNativeSeparators(FileName)),
                      QStringLiteral("可以导入的是%1。").arg(Names::NameFileKindsText()));
    // The file is read off the window's thread (with 取消); a spreadsheet
    // gives the column the operator confirmed in the preview, a text file
    // its lines (through the preview only when some bytes were not text in
    // the encoding chosen). From there on both are imported alike.
    Names::TSheetImportChoice choice;
    if (kind == Names::TNameFileKind::Text) {
      std::optional<Names::TSheetBook> book = Names::ReadSheetWithProgress(this, FileName);
      if (!book) return;
      if (book->Replaced > 0) {
        if (!Names::AskSheetNames(this, FileName, std::move(*book), choice)) return;
      } else {
        choice.Book = std::move(*book);
      }
    } else if (!Names::AskSheetNames(this, FileName, choice)) {
      return;
    }
    Names::TWrittenPeople written;
    const Names::TImportCounts counts = Names::ImportSheetPeople(
        choice.Book.Table, {choice.Column, choice.NumberColumn, choice.DeptColumn}, choice.FirstRow,
        [this, pace = TProgressPace()](const Names::TImportCounts &, int Done, int Total) mutable {
          if (pace.Due(Done, Total)) ShowWork(Done, Total);
        },
        Common::ShowPlainMessage, &written);
    choice.Book = Names::TSheetBook(); // the file's cells are not needed any more
    pbWork->hide();
    Common::ShowInfo(Names::ImportResultText(counts));
    ShowWritten(written);
    if (!counts.LeftOut.isEmpty()) SaveLeftOut(FileName, counts.LeftOut);
  });
}

void TFrmName::SaveLeftOut(const QString &FileName, const QList<Names::TLeftOut> &LeftOut) {
  if (!Common::AskConfirm(
          QStringLiteral("有 %1 条记录没有导入。要把这份清单（行号、内容、原因）保存下来吗？").arg(LeftOut.size()),
          TConfirmDefault::No))
    return;
  const QString target = Common::AskSaveFileName(this, QStringLiteral("保存未导入的记录"),
                                                 QFileInfo(FileName).completeBaseName() + QStringLiteral("_未导入.csv"),
                                                 QStringLiteral("CSV 文件 (*.csv)"));
  if (target.isEmpty()) return;
  try {
    Data::WriteFileSafely(target, Names::LeftOutCsv(LeftOut));
  } catch (const EAppError &e) {
    // The reason, said with the file that was not saved.
    throw EAppError(QStringLiteral("未导入的记录没有保存：%1").arg(QDir::toNativeSeparators(target)), e.Message());
  }
  Common::ShowInfo(QStringLiteral("未导入的记录已保存到：%1").arg(QDir::toNativeSeparators(target)));
}

void TFrmName::btnExportClick() {
  RunGuarded([this] {
    // The winners-only view exports as the stage's winner export does: one
    // row per win with its round and time.
    if (FWinnersOnly)
      Names::ExportWinnersToExcel(this);
    else
      Names::ExportToExcel(Names::DefaultExportName(Names::TExportKind::Participants, Common::Now()), *FAdapter, this);
  });
}

void TFrmName::ExportWinners() {
  RunGuarded([this] { Names::ExportWinnersToExcel(this); });
}
