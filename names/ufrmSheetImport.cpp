#include "ufrmSheetImport.h"

#include "Guard.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

#include "MessageHelper.h"

using namespace Qt::Literals::StringLiterals;

namespace {
// The highlight of the chosen column.
const QColor KChosenBack(0xFF, 0xE8, 0x9C);
constexpr int KCaptionShown = 24;     // characters of a caption shown in the picker
constexpr int KProgressDelayMs = 400; // how long a read goes before its progress box appears
// The encodings the operator may choose for a text file, in the picker's order.
const TextEncoding KEncodings[] = {TextEncoding::Utf8, TextEncoding::Gb18030, TextEncoding::Utf16LE,
                                   TextEncoding::Utf16BE};

bool IsTextKind(Names::TNameFileKind Kind) {
  return Kind == Names::TNameFileKind::Text || Kind == Names::TNameFileKind::Csv;
}
} // namespace

QString Names::EncodingCaption(TextEncoding Encoding) {
  switch (Encoding) {
  case TextEncoding::Utf8:
  case TextEncoding::Utf8Bom: return u"UTF-8"_s;
  case TextEncoding::Gb18030: return u"GB18030（GBK）"_s;
  case TextEncoding::Utf16LE: return u"UTF-16LE"_s;
  case TextEncoding::Utf16BE: return u"UTF-16BE"_s;
  }
  return QString();
}

std::optional<Names::TSheetBook> Names::ReadSheetWithProgress(QWidget *Parent, const QString &FileName,
                                                              TSheetReadOptions Options) {
  QProgressDialog Progress(u"正在读取名单文件，请稍候……"_s, u"取消"_s, 0, 1000, Parent);
  Progress.setObjectName(u"dlgReadProgress"_s);
  Progress.setWindowTitle(u"导入名单"_s);
  Progress.setWindowModality(Qt::ApplicationModal);
  Progress.setMinimumDuration(KProgressDelayMs);
  Progress.setAutoClose(false);
  Progress.setAutoReset(false);
  Progress.setValue(0);
  // The reading thread tells its progress through these; the box is
  // repainted from the window's thread only.
  std::atomic<qint64> Done{0}, Total{0};
  std::atomic<bool> Cancel{false};
  Options.Progress = [&](qint64 d, qint64 t) {
    Done = d;
    Total = t;
    return !Cancel.load();
  };
  std::optional<TSheetBook> Book;
  std::exception_ptr Error;
  QEventLoop Loop;
  std::unique_ptr<QThread> Reader(QThread::create([&] {
    try {
      Book = ReadSheetFile(FileName, Options);
    } catch (...) {
      Error = std::current_exception();
    }
  }));
  QObject::connect(Reader.get(), &QThread::finished, &Loop, &QEventLoop::quit, Qt::QueuedConnection);
  QTimer Tick;
  QObject::connect(&Tick, &QTimer::timeout, &Progress, [&] {
    if (Progress.wasCanceled()) Cancel = true;
    const qint64 t = Total.load();
    if (t > 0) Progress.setValue(static_cast<int>(qBound(qint64(0), qint64(Done.load() * 1000 / t), qint64(999))));
  });
  Reader->start();
  Tick.start(50);
  if (!Reader->isFinished()) Loop.exec();
  Reader->wait();
  Tick.stop();
  if (Error) {
    try {
      std::rethrow_exception(Error);
    } catch (const ESheetReadCancelled &) {
      return std::nullopt;
    }
  }
  if (Progress.wasCanceled()) return std::nullopt;
  return Book;
}

TFrmSheetImport::TFrmSheetImport(const QString &FileName, Names::TSheetBook Book, QWidget *Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      FFileName(FileName), FBook(std::move(Book)) {
  setObjectName(u"frmSheetImport"_s);
  setWindowTitle(u"导入名单"_s);
  setModal(true);
  resize(680, 520);

  lblFile = new QLabel(this);
  lblFile->setObjectName(u"lblFile"_s);
  lblFile->setToolTip(QDir::toNativeSeparators(FileName));

  // The sheet of a workbook.
  lblSheet = new QLabel(u"工作表："_s, this);
  lblSheet->setObjectName(u"lblSheet"_s);
  cbbSheet = new QComboBox(this);
  cbbSheet->setObjectName(u"cbbSheet"_s);
  lblSheet->setBuddy(cbbSheet);
  auto *SheetRow = new QWidget(this);
  auto *SheetLayout = new QHBoxLayout(SheetRow);
  SheetLayout->setContentsMargins(0, 0, 0, 0);
  SheetLayout->addWidget(lblSheet);
  SheetLayout->addWidget(cbbSheet, 1);
  SheetRow->setVisible(!IsTextKind(FBook.Kind));

  // The encoding of a text file, which the operator may change.
  auto *lblEncodingCaption = new QLabel(u"编码："_s, this);
  cbbEncoding = new QComboBox(this);
  cbbEncoding->setObjectName(u"cbbEncoding"_s);
  for (const TextEncoding e : KEncodings) cbbEncoding->addItem(Names::EncodingCaption(e));
  lblEncodingCaption->setBuddy(cbbEncoding);
  lblEncoding = new QLabel(this);
  lblEncoding->setObjectName(u"lblEncoding"_s);
  auto *EncodingRow = new QWidget(this);
  auto *EncodingLayout = new QHBoxLayout(EncodingRow);
  EncodingLayout->setContentsMargins(0, 0, 0, 0);
  EncodingLayout->addWidget(lblEncodingCaption);
  EncodingLayout->addWidget(cbbEncoding);
  EncodingLayout->addWidget(lblEncoding, 1);
  EncodingRow->setVisible(IsTextKind(FBook.Kind));

  tblPreview = new QTableWidget(this);
  tblPreview->setObjectName(u"tblPreview"_s);
  tblPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblPreview->setSelectionMode(QAbstractItemView::NoSelection);
  tblPreview->setWordWrap(false);
  tblPreview->verticalHeader()->setDefaultSectionSize(tblPreview->fontMetrics().height() + 8);
  // A click on a column's header or cell picks that column.
  connect(tblPreview->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { SetColumn(c); });
  connect(tblPreview, &QTableWidget::cellClicked, this, [this](int, int c) { SetColumn(c); });

  auto *lblColumn = new QLabel(u"姓名/号码所在列："_s, this);
  cbbColumn = new QComboBox(this);
  cbbColumn->setObjectName(u"cbbColumn"_s);
  lblColumn->setBuddy(cbbColumn);
  auto *lblFirstRow = new QLabel(u"数据从第"_s, this);
  udFirstRow = new QSpinBox(this);
  udFirstRow->setObjectName(u"udFirstRow"_s);
  udFirstRow->setMinimum(1);
  lblFirstRow->setBuddy(udFirstRow);
  auto *lblFirstRowEnd = new QLabel(u"行开始"_s, this);
  auto *lblNumber = new QLabel(u"工号所在列："_s, this);
  cbbNumber = new QComboBox(this);
  cbbNumber->setObjectName(u"cbbNumber"_s);
  lblNumber->setBuddy(cbbNumber);
  auto *lblDept = new QLabel(u"部门所在列："_s, this);
  cbbDept = new QComboBox(this);
  cbbDept->setObjectName(u"cbbDept"_s);
  lblDept->setBuddy(cbbDept);
  lblSummary = new QLabel(this);
  lblSummary->setObjectName(u"lblSummary"_s);

  btnOK = new QPushButton(u"导入"_s, this);
  btnOK->setObjectName(u"btnOK"_s);
  btnOK->setDefault(true);
  btnCancel = new QPushButton(u"取消"_s, this);
  btnCancel->setObjectName(u"btnCancel"_s);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto *Picker = new QHBoxLayout;
  Picker->addWidget(lblColumn);
  Picker->addWidget(cbbColumn, 1);
  Picker->addSpacing(12);
  Picker->addWidget(lblFirstRow);
  Picker->addWidget(udFirstRow);
  Picker->addWidget(lblFirstRowEnd);
  auto *Others = new QHBoxLayout;
  Others->addWidget(lblNumber);
  Others->addWidget(cbbNumber, 1);
  Others->addSpacing(12);
  Others->addWidget(lblDept);
  Others->addWidget(cbbDept, 1);
  auto *Buttons = new QHBoxLayout;
  Buttons->addWidget(lblSummary, 1);
  Buttons->addWidget(btnOK);
  Buttons->addWidget(btnCancel);
  auto *Main = new QVBoxLayout(this);
  Main->addWidget(lblFile);
  Main->addWidget(SheetRow);
  Main->addWidget(EncodingRow);
  Main->addWidget(tblPreview, 1);
  Main->addLayout(Picker);
  Main->addLayout(Others);
  Main->addLayout(Buttons);

  ShowBook();
  connect(cbbColumn, &QComboBox::currentIndexChanged, this, GuardedSlot(this, &TFrmSheetImport::UpdateSelection));
  connect(udFirstRow, &QSpinBox::valueChanged, this, GuardedSlot(this, &TFrmSheetImport::UpdateSelection));
  connect(cbbNumber, &QComboBox::currentIndexChanged, this, GuardedSlot(this, &TFrmSheetImport::UpdateSelection));
  connect(cbbDept, &QComboBox::currentIndexChanged, this, GuardedSlot(this, &TFrmSheetImport::UpdateSelection));
  connect(cbbEncoding, &QComboBox::activated, this, GuardedSlot(this, &TFrmSheetImport::cbbEncodingChange));
  connect(cbbSheet, &QComboBox::activated, this, GuardedSlot(this, &TFrmSheetImport::cbbSheetChange));
}

void TFrmSheetImport::ShowBook() {
  const QSignalBlocker BlockColumn(cbbColumn), BlockFirstRow(udFirstRow), BlockEncoding(cbbEncoding),
      BlockSheet(cbbSheet), BlockNumber(cbbNumber), BlockDept(cbbDept);
  const Names::TSheetTable &Table = FBook.Table;
  lblFile->setText(u"文件：%1（共 %2 行）"_s.arg(QFileInfo(FFileName).fileName()).arg(Table.RowCount()));
  // The sheets that are not hidden; all of them, the hidden ones marked, when
  // every one is hidden (and the one read, marked, when it is hidden).
  FSheets.clear();
  cbbSheet->clear();
  bool AnyShown = false;
  for (const Names::TSheetInfo &Sheet : FBook.Sheets) AnyShown = AnyShown || !Sheet.Hidden;
  for (int i = 0; i < FBook.Sheets.size(); ++i)
    if (!FBook.Sheets.at(i).Hidden || i == FBook.Sheet || !AnyShown) FSheets.append(i);
  for (const int i : FSheets) {
    const Names::TSheetInfo &Sheet = FBook.Sheets.at(i);
    const QString Name = Sheet.Name.isEmpty() ? u"第 %1 张工作表"_s.arg(i + 1) : Sheet.Name;
    cbbSheet->addItem(Sheet.Hidden ? u"%1（隐藏）"_s.arg(Name) : Name);
  }
  cbbSheet->setCurrentIndex(static_cast<int>(FSheets.indexOf(FBook.Sheet)));
  cbbSheet->setEnabled(FSheets.size() > 1);
  for (int i = 0; i < int(std::size(KEncodings)); ++i)
    if (Names::EncodingCaption(KEncodings[i]) == Names::EncodingCaption(FBook.Encoding))
      cbbEncoding->setCurrentIndex(i);
  lblEncoding->setText(
      FBook.Replaced > 0
          ? u"有 %1 处字节不是此编码的文字，已显示为 \uFFFD；如果文字不对，请换一种编码"_s.arg(FBook.Replaced)
          : QString());
  FColumns = Table.UsedColumns().mid(0, PreviewColumns);
  if (FColumns.isEmpty()) FColumns.append(0);
  const int Cols = static_cast<int>(FColumns.size());
  const int Shown = qMin(Table.RowCount(), PreviewRows);
  tblPreview->clear();
  tblPreview->setRowCount(Shown);
  tblPreview->setColumnCount(Cols);
  QStringList Letters;
  for (const int c : FColumns) Letters << Names::SheetColumnName(c);
  tblPreview->setHorizontalHeaderLabels(Letters);
  for (int r = 0; r < Shown; ++r)
    for (int i = 0; i < Cols; ++i) tblPreview->setItem(r, i, new QTableWidgetItem(Table.Cell(r, FColumns.at(i))));
  tblPreview->resizeColumnsToContents();
  for (int i = 0; i < Cols; ++i) tblPreview->setColumnWidth(i, qBound(60, tblPreview->columnWidth(i) + 16, 220));

  // The pickers name the columns by the captions found.
  const Names::TNameColumnGuess Guess = Names::GuessNameColumn(Table);
  FCaptionRow = Guess.CaptionRow;
  cbbColumn->clear();
  cbbNumber->clear();
  cbbDept->clear();
  cbbNumber->addItem(u"（无）"_s);
  cbbDept->addItem(u"（无）"_s);
  for (const int c : FColumns) {
    QString Caption = FCaptionRow >= 0 ? Table.Cell(FCaptionRow, c) : QString();
    if (Caption.size() > KCaptionShown) Caption = Caption.left(KCaptionShown) + u"…"_s;
    const QString Item = Caption.isEmpty() ? u"%1 列"_s.arg(Names::SheetColumnName(c))
                                           : u"%1 列：%2"_s.arg(Names::SheetColumnName(c), Caption);
    for (QComboBox *Box : {cbbColumn, cbbNumber, cbbDept}) Box->addItem(Item);
  }
  cbbColumn->setCurrentIndex(qMax(0, static_cast<int>(FColumns.indexOf(Guess.Column))));
  cbbNumber->setCurrentIndex(static_cast<int>(FColumns.indexOf(Guess.NumberColumn)) + 1);
  cbbDept->setCurrentIndex(static_cast<int>(FColumns.indexOf(Guess.DeptColumn)) + 1);
  udFirstRow->setMaximum(qMax(1, Table.RowCount()));
  udFirstRow->setValue(Guess.FirstRow + 1);
  UpdateSelection();
}

int TFrmSheetImport::Column() const {
  const int i = cbbColumn->currentIndex();
  return i >= 0 && i < FColumns.size() ? FColumns.at(i) : 0;
}

void TFrmSheetImport::SetColumn(int AColumn) {
  if (AColumn >= 0 && AColumn < cbbColumn->count()) cbbColumn->setCurrentIndex(AColumn);
}

int TFrmSheetImport::FirstRow() const { return udFirstRow->value() - 1; }

void TFrmSheetImport::SetFirstRow(int ARow) { udFirstRow->setValue(ARow + 1); }

int TFrmSheetImport::NumberColumn() const {
  const int i = cbbNumber->currentIndex() - 1;
  return i >= 0 && i < FColumns.size() ? FColumns.at(i) : -1;
}

int TFrmSheetImport::DeptColumn() const {
  const int i = cbbDept->currentIndex() - 1;
  return i >= 0 && i < FColumns.size() ? FColumns.at(i) : -1;
}

QStringList TFrmSheetImport::Texts() const { return Names::SheetColumnTexts(FBook.Table, Column(), FirstRow()); }

Names::TSheetImportChoice TFrmSheetImport::Choice() const {
  Names::TSheetImportChoice Out;
  Out.Book = FBook;
  Out.Column = Column();
  Out.FirstRow = FirstRow();
  Out.NumberColumn = NumberColumn();
  Out.DeptColumn = DeptColumn();
  return Out;
}

void TFrmSheetImport::UpdateSelection() {
  const int Chosen = cbbColumn->currentIndex();
  const int First = FirstRow();
  for (int c = 0; c < tblPreview->columnCount(); ++c) {
    for (int r = 0; r < tblPreview->rowCount(); ++r) {
      QTableWidgetItem *Item = tblPreview->item(r, c);
      if (!Item) continue;
      // Rows above the data are not imported: grey, the caption row bold.
      Item->setBackground(c == Chosen && r >= First ? QBrush(KChosenBack) : QBrush());
      Item->setForeground(r < First ? QBrush(Qt::gray) : QBrush());
      QFont Font = Item->font();
      Font.setBold(r == FCaptionRow && r < First);
      Item->setFont(Font);
    }
    if (QTableWidgetItem *Header = tblPreview->horizontalHeaderItem(c)) {
      QFont Font = Header->font();
      Font.setBold(c == Chosen);
      Header->setFont(Font);
      const QString Letters = Names::SheetColumnName(FColumns.value(c));
      Header->setText(c == Chosen ? u"▶ %1"_s.arg(Letters) : Letters);
    }
  }
  // A column picked off screen is scrolled into view (once the table is laid out).
  if (Chosen >= 0 && tblPreview->isVisible() && tblPreview->item(0, Chosen))
    tblPreview->scrollToItem(tblPreview->item(0, Chosen), QAbstractItemView::EnsureVisible);
  const int Count = qMax(0, FBook.Table.RowCount() - First);
  QString Summary = u"将导入 %1 列的 %2 行"_s.arg(Names::SheetColumnName(Column())).arg(Count);
  // The columns kept beside the name.
  QStringList Kept;
  if (NumberColumn() >= 0) Kept << u"%1 列的工号"_s.arg(Names::SheetColumnName(NumberColumn()));
  if (DeptColumn() >= 0) Kept << u"%1 列的部门"_s.arg(Names::SheetColumnName(DeptColumn()));
  if (!Kept.isEmpty()) Summary += u"，连同 "_s + Kept.join(u"和 "_s);
  lblSummary->setText(Summary);
}

void TFrmSheetImport::Reread(const Names::TSheetReadOptions &Options) {
  std::optional<Names::TSheetBook> Book = Names::ReadSheetWithProgress(this, FFileName, Options);
  if (Book) FBook = std::move(*Book); // cancelled: the preview stays as it was
  ShowBook();
}

void TFrmSheetImport::cbbEncodingChange() {
  const int i = cbbEncoding->currentIndex();
  if (i < 0 || i >= int(std::size(KEncodings))) return;
  Names::TSheetReadOptions Options;
  Options.Encoding = KEncodings[i];
  Reread(Options);
}

void TFrmSheetImport::cbbSheetChange() {
  const int i = cbbSheet->currentIndex();
  if (i < 0 || i >= FSheets.size() || FSheets.at(i) == FBook.Sheet) return;
  Names::TSheetReadOptions Options;
  Options.Sheet = FSheets.at(i);
  Reread(Options);
}

bool Names::AskSheetNames(QWidget *Parent, const QString &FileName, TSheetImportChoice &Choice) {
  std::optional<TSheetBook> Book = ReadSheetWithProgress(Parent, FileName);
  if (!Book) return false;
  return AskSheetNames(Parent, FileName, std::move(*Book), Choice);
}

bool Names::AskSheetNames(QWidget *Parent, const QString &FileName, TSheetBook Book, TSheetImportChoice &Choice) {
  // A text file read with broken bytes is shown even when empty: another encoding may read it.
  if (Book.Table.IsEmpty() && Book.Replaced == 0) {
    Common::ShowError(u"文件中没有任何名单：%1"_s.arg(QDir::toNativeSeparators(FileName)));
    return false;
  }
  TFrmSheetImport Dialog(FileName, std::move(Book), Parent);
  if (Dialog.exec() != QDialog::Accepted) return false;
  Choice = Dialog.Choice();
  return true;
}
