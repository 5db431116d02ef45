/*
 * Reads a name file on a worker thread behind a delayed progress box, then shows it in a modal
 * preview. There the operator picks the name column, the first data row and, optionally, the 工号
 * and 部门 columns, and the sheet or encoding. ReadSheetWithProgress serves both the first read
 * (AskSheetNames) and every reread after a sheet or encoding change (Reread). After either,
 * ShowBook rebuilds the table and pickers from FBook and UpdateSelection repaints the highlight
 * and summary. Picker entries map to sheet columns through FColumns and to book sheets through
 * FSheets. The 工号 and 部门 pickers carry a leading "none" entry, so their indexes are off by one.
 */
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
const TTextEncoding KEncodings[] = {TTextEncoding::Utf8, TTextEncoding::Gb18030, TTextEncoding::Utf16LE,
                                    TTextEncoding::Utf16BE};

// Text and CSV files are the kinds read with an encoding and without sheets, so this decides which
// of the sheet and encoding rows the preview shows.
bool IsTextKind(Names::TNameFileKind Kind) {
  return Kind == Names::TNameFileKind::Text || Kind == Names::TNameFileKind::Csv;
}
} // namespace

// Utf8 and Utf8Bom share one caption. ShowBook matches encodings by caption, so a file read with a
// byte order mark still selects the UTF-8 picker entry.
QString Names::EncodingCaption(TTextEncoding Encoding) {
  switch (Encoding) {
  case TTextEncoding::Utf8:
  case TTextEncoding::Utf8Bom: return u"UTF-8"_s;
  case TTextEncoding::Gb18030: return u"GB18030（GBK）"_s;
  case TTextEncoding::Utf16LE: return u"UTF-16LE"_s;
  case TTextEncoding::Utf16BE: return u"UTF-16BE"_s;
  }
  // An enumerator not listed above gives an empty caption, which matches no picker entry.
  return QString();
}

std::optional<Names::TSheetBook> Names::ReadSheetWithProgress(QWidget *Parent, const QString &FileName,
                                                              TSheetReadOptions Options) {
  // The range 0..1000 makes the bar count in thousandths. Auto close and reset are off so that
  // reaching the end neither hides the box nor clears wasCanceled, which is read after the loop.
  QProgressDialog progress(u"正在读取名单文件，请稍候……"_s, u"取消"_s, 0, 1000, Parent);
  progress.setObjectName(u"dlgReadProgress"_s);
  progress.setWindowTitle(u"导入名单"_s);
  progress.setWindowModality(Qt::ApplicationModal);
  // The box appears only if the read is still running after this delay, so a small file is read
  // without any box flashing up.
  progress.setMinimumDuration(KProgressDelayMs);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  progress.setValue(0);
  // The reading thread tells its progress through these; the box is
  // repainted from the window's thread only.
  std::atomic<qint64> done{0}, total{0};
  std::atomic<bool> cancel{false};
  // This runs on the reader thread. It only stores into atomics, and its return value tells the
  // read whether to go on: false once the window thread has set cancel.
  Options.Progress = [&](qint64 D, qint64 T) {
    done = D;
    total = T;
    return !cancel.load();
  };
  std::optional<TSheetBook> book;
  std::exception_ptr error;
  QEventLoop loop;
  // Every exception is caught inside the thread and kept in error, so nothing escapes the thread;
  // it is rethrown below on the window's thread.
  std::unique_ptr<QThread> reader(QThread::create([&] {
    try {
      book = ReadSheetFile(FileName, Options);
    } catch (...) {
      error = std::current_exception();
    }
  }));
  // finished is emitted from the reader thread, so the queued connection delivers the quit inside
  // the loop on this thread.
  QObject::connect(reader.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  QTimer tick;
  // Every 50 ms the window thread moves a cancel click into the flag and updates the bar. For
  // example, done 250 of total 1000 gives 250; a done past total is clamped to 999, so the bar
  // never reaches its maximum while reading.
  QObject::connect(&tick, &QTimer::timeout, &progress, [&] {
    if (progress.wasCanceled()) cancel = true;
    const qint64 t = total.load();
    if (t > 0) progress.setValue(static_cast<int>(qBound(qint64(0), qint64(done.load() * 1000 / t), qint64(999))));
  });
  reader->start();
  tick.start(50);
  // A read that finished before this point skips the loop. wait then makes sure the thread has
  // ended before book and error are read.
  if (!reader->isFinished()) loop.exec();
  reader->wait();
  tick.stop();
  // Only a cancelled read turns into no book; any other error escapes this function to the caller.
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const ESheetReadCancelled &) {
      return std::nullopt;
    }
  }
  // A cancel clicked after the read completed still discards the book.
  if (progress.wasCanceled()) return std::nullopt;
  return book;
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
  auto *sheetRow = new QWidget(this);
  auto *sheetLayout = new QHBoxLayout(sheetRow);
  sheetLayout->setContentsMargins(0, 0, 0, 0);
  sheetLayout->addWidget(lblSheet);
  sheetLayout->addWidget(cbbSheet, 1);
  // The sheet row is shown for workbooks only, and the encoding row below for text and CSV files
  // only.
  sheetRow->setVisible(!IsTextKind(FBook.Kind));

  // The encoding of a text file, which the operator may change.
  auto *lblEncodingCaption = new QLabel(u"编码："_s, this);
  cbbEncoding = new QComboBox(this);
  cbbEncoding->setObjectName(u"cbbEncoding"_s);
  // Entries follow KEncodings, so picker index i is KEncodings[i], which cbbEncodingChange relies
  // on.
  for (const TTextEncoding e : KEncodings) cbbEncoding->addItem(Names::EncodingCaption(e));
  lblEncodingCaption->setBuddy(cbbEncoding);
  lblEncoding = new QLabel(this);
  lblEncoding->setObjectName(u"lblEncoding"_s);
  auto *encodingRow = new QWidget(this);
  auto *encodingLayout = new QHBoxLayout(encodingRow);
  encodingLayout->setContentsMargins(0, 0, 0, 0);
  encodingLayout->addWidget(lblEncodingCaption);
  encodingLayout->addWidget(cbbEncoding);
  encodingLayout->addWidget(lblEncoding, 1);
  encodingRow->setVisible(IsTextKind(FBook.Kind));

  tblPreview = new QTableWidget(this);
  tblPreview->setObjectName(u"tblPreview"_s);
  tblPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblPreview->setSelectionMode(QAbstractItemView::NoSelection);
  tblPreview->setWordWrap(false);
  tblPreview->verticalHeader()->setDefaultSectionSize(tblPreview->fontMetrics().height() + 8);
  // A click on a column's header or cell picks that column.
  connect(tblPreview->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int C) { SetColumn(C); });
  connect(tblPreview, &QTableWidget::cellClicked, this, [this](int, int C) { SetColumn(C); });

  auto *lblColumn = new QLabel(u"姓名/号码所在列："_s, this);
  cbbColumn = new QComboBox(this);
  cbbColumn->setObjectName(u"cbbColumn"_s);
  lblColumn->setBuddy(cbbColumn);
  auto *lblFirstRow = new QLabel(u"数据从第"_s, this);
  udFirstRow = new QSpinBox(this);
  udFirstRow->setObjectName(u"udFirstRow"_s);
  // The spin box counts rows from 1; FirstRow and SetFirstRow convert to and from the 0-based row.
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

  auto *picker = new QHBoxLayout;
  picker->addWidget(lblColumn);
  picker->addWidget(cbbColumn, 1);
  picker->addSpacing(12);
  picker->addWidget(lblFirstRow);
  picker->addWidget(udFirstRow);
  picker->addWidget(lblFirstRowEnd);
  auto *others = new QHBoxLayout;
  others->addWidget(lblNumber);
  others->addWidget(cbbNumber, 1);
  others->addSpacing(12);
  others->addWidget(lblDept);
  others->addWidget(cbbDept, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(lblSummary, 1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto *main = new QVBoxLayout(this);
  main->addWidget(lblFile);
  main->addWidget(sheetRow);
  main->addWidget(encodingRow);
  main->addWidget(tblPreview, 1);
  main->addLayout(picker);
  main->addLayout(others);
  main->addLayout(buttons);

  ShowBook();
  connect(cbbColumn, &QComboBox::currentIndexChanged, this, GuardedSlot(this, &TFrmSheetImport::UpdateSelection));
  connect(udFirstRow, &QSpinBox::valueChanged, this, GuardedSlot(this, &TFrmSheetImport::UpdateSelection));
  connect(cbbNumber, &QComboBox::currentIndexChanged, this, GuardedSlot(this, &TFrmSheetImport::UpdateSelection));
  connect(cbbDept, &QComboBox::currentIndexChanged, this, GuardedSlot(this, &TFrmSheetImport::UpdateSelection));
  // activated fires only on the operator's choice, so ShowBook setting these pickers from code
  // never starts a reread.
  connect(cbbEncoding, &QComboBox::activated, this, GuardedSlot(this, &TFrmSheetImport::cbbEncodingChange));
  connect(cbbSheet, &QComboBox::activated, this, GuardedSlot(this, &TFrmSheetImport::cbbSheetChange));
}

void TFrmSheetImport::ShowBook() {
  // The blockers keep the refilling below from firing UpdateSelection or a reread halfway through;
  // UpdateSelection is called once at the end.
  const QSignalBlocker blockColumn(cbbColumn), blockFirstRow(udFirstRow), blockEncoding(cbbEncoding),
      blockSheet(cbbSheet), blockNumber(cbbNumber), blockDept(cbbDept);
  const Names::TSheetTable &table = FBook.Table;
  lblFile->setText(u"文件：%1（共 %2 行）"_s.arg(QFileInfo(FFileName).fileName()).arg(table.RowCount()));
  // The sheets that are not hidden; all of them, the hidden ones marked, when
  // every one is hidden (and the one read, marked, when it is hidden).
  FSheets.clear();
  cbbSheet->clear();
  bool anyShown = false;
  for (const Names::TSheetInfo &sheet : FBook.Sheets) anyShown = anyShown || !sheet.Hidden;
  // For example, with sheets shown, hidden and shown and sheet 1 read, all three are offered; if
  // every sheet is hidden, all are offered.
  for (int i = 0; i < FBook.Sheets.size(); ++i)
    if (!FBook.Sheets.at(i).Hidden || i == FBook.Sheet || !anyShown) FSheets.append(i);
  for (const int i : FSheets) {
    const Names::TSheetInfo &sheet = FBook.Sheets.at(i);
    const QString name = sheet.Name.isEmpty() ? u"第 %1 张工作表"_s.arg(i + 1) : sheet.Name;
    cbbSheet->addItem(sheet.Hidden ? u"%1（隐藏）"_s.arg(name) : name);
  }
  // The sheet read is always among FSheets, so it is found whenever it is a valid index.
  cbbSheet->setCurrentIndex(static_cast<int>(FSheets.indexOf(FBook.Sheet)));
  cbbSheet->setEnabled(FSheets.size() > 1);
  for (int i = 0; i < int(std::size(KEncodings)); ++i)
    if (Names::EncodingCaption(KEncodings[i]) == Names::EncodingCaption(FBook.Encoding))
      cbbEncoding->setCurrentIndex(i);
  lblEncoding->setText(
      FBook.Replaced > 0
          ? u"有 %1 处字节不是此编码的文字，已显示为 \uFFFD；如果文字不对，请换一种编码"_s.arg(FBook.Replaced)
          : QString());
  // At most PreviewColumns used columns are offered. A table with none still gets column A, so the
  // pickers are never empty.
  FColumns = table.UsedColumns().mid(0, PreviewColumns);
  if (FColumns.isEmpty()) FColumns.append(0);
  const int cols = static_cast<int>(FColumns.size());
  const int shown = qMin(table.RowCount(), PreviewRows);
  tblPreview->clear();
  tblPreview->setRowCount(shown);
  tblPreview->setColumnCount(cols);
  QStringList letters;
  for (const int c : FColumns) letters << Names::SheetColumnName(c);
  tblPreview->setHorizontalHeaderLabels(letters);
  for (int r = 0; r < shown; ++r)
    for (int i = 0; i < cols; ++i) tblPreview->setItem(r, i, new QTableWidgetItem(table.Cell(r, FColumns.at(i))));
  tblPreview->resizeColumnsToContents();
  // Each width is the content width plus 16 pixels, kept within 60..220.
  for (int i = 0; i < cols; ++i) tblPreview->setColumnWidth(i, qBound(60, tblPreview->columnWidth(i) + 16, 220));

  // The pickers name the columns by the captions found.
  const Names::TNameColumnGuess guess = Names::GuessNameColumn(table);
  FCaptionRow = guess.CaptionRow;
  cbbColumn->clear();
  cbbNumber->clear();
  cbbDept->clear();
  cbbNumber->addItem(u"（无）"_s);
  cbbDept->addItem(u"（无）"_s);
  for (const int c : FColumns) {
    QString caption = FCaptionRow >= 0 ? table.Cell(FCaptionRow, c) : QString();
    // A caption longer than 24 characters is cut to 24 and ends in an ellipsis.
    if (caption.size() > KCaptionShown) caption = caption.left(KCaptionShown) + u"…"_s;
    const QString item = caption.isEmpty() ? u"%1 列"_s.arg(Names::SheetColumnName(c))
                                           : u"%1 列：%2"_s.arg(Names::SheetColumnName(c), caption);
    for (QComboBox *box : {cbbColumn, cbbNumber, cbbDept}) box->addItem(item);
  }
  // A guessed name column that is not shown falls back to the first entry. For 工号 and 部门, a column
  // not found gives -1 + 1 = 0, the "none" entry; with FColumns [0, 2, 5] and a guessed 工号 column
  // 5, the index is 3.
  cbbColumn->setCurrentIndex(qMax(0, static_cast<int>(FColumns.indexOf(guess.Column))));
  cbbNumber->setCurrentIndex(static_cast<int>(FColumns.indexOf(guess.NumberColumn)) + 1);
  cbbDept->setCurrentIndex(static_cast<int>(FColumns.indexOf(guess.DeptColumn)) + 1);
  udFirstRow->setMaximum(qMax(1, table.RowCount()));
  // The guessed row is 0-based and the spin box is 1-based, so 1 is added.
  udFirstRow->setValue(guess.FirstRow + 1);
  UpdateSelection();
}

int TFrmSheetImport::Column() const {
  const int i = cbbColumn->currentIndex();
  // An index outside the picker falls back to sheet column 0.
  return i >= 0 && i < FColumns.size() ? FColumns.at(i) : 0;
}

// Column is a picker or preview index, not a sheet column (both follow FColumns); an index out of
// range is ignored.
void TFrmSheetImport::SetColumn(int Column) {
  if (Column >= 0 && Column < cbbColumn->count()) cbbColumn->setCurrentIndex(Column);
}

int TFrmSheetImport::FirstRow() const { return udFirstRow->value() - 1; }

void TFrmSheetImport::SetFirstRow(int Row) { udFirstRow->setValue(Row + 1); }

int TFrmSheetImport::NumberColumn() const {
  // Entry 0 is "none", so it gives -1; entry k is FColumns[k-1].
  const int i = cbbNumber->currentIndex() - 1;
  return i >= 0 && i < FColumns.size() ? FColumns.at(i) : -1;
}

int TFrmSheetImport::DeptColumn() const {
  const int i = cbbDept->currentIndex() - 1;
  return i >= 0 && i < FColumns.size() ? FColumns.at(i) : -1;
}

QStringList TFrmSheetImport::Texts() const { return Names::SheetColumnTexts(FBook.Table, Column(), FirstRow()); }

Names::TSheetImportChoice TFrmSheetImport::Choice() const {
  Names::TSheetImportChoice out;
  // The whole book is copied, so the caller can import after the dialog is gone.
  out.Book = FBook;
  out.Column = Column();
  out.FirstRow = FirstRow();
  out.NumberColumn = NumberColumn();
  out.DeptColumn = DeptColumn();
  return out;
}

void TFrmSheetImport::UpdateSelection() {
  // chosen is a preview column index, matching the table's columns.
  const int chosen = cbbColumn->currentIndex();
  const int first = FirstRow();
  for (int c = 0; c < tblPreview->columnCount(); ++c) {
    for (int r = 0; r < tblPreview->rowCount(); ++r) {
      QTableWidgetItem *item = tblPreview->item(r, c);
      if (!item) continue;
      // Rows above the data are not imported: grey, the caption row bold.
      item->setBackground(c == chosen && r >= first ? QBrush(KChosenBack) : QBrush());
      item->setForeground(r < first ? QBrush(Qt::gray) : QBrush());
      QFont font = item->font();
      // Only a caption row above the data is bolded; if the data starts on or above it, it is read
      // as data.
      font.setBold(r == FCaptionRow && r < first);
      item->setFont(font);
    }
    if (QTableWidgetItem *header = tblPreview->horizontalHeaderItem(c)) {
      QFont font = header->font();
      font.setBold(c == chosen);
      header->setFont(font);
      const QString letters = Names::SheetColumnName(FColumns.value(c));
      header->setText(c == chosen ? u"▶ %1"_s.arg(letters) : letters);
    }
  }
  // A column picked off screen is scrolled into view (once the table is laid out).
  if (chosen >= 0 && tblPreview->isVisible() && tblPreview->item(0, chosen))
    tblPreview->scrollToItem(tblPreview->item(0, chosen), QAbstractItemView::EnsureVisible);
  // The count covers the whole sheet from the first row on, not just the rows previewed: 150 rows
  // starting at row 2 gives 149.
  const int count = qMax(0, FBook.Table.RowCount() - first);
  QString summary = u"将导入 %1 列的 %2 行"_s.arg(Names::SheetColumnName(Column())).arg(count);
  // The columns kept beside the name.
  QStringList kept;
  if (NumberColumn() >= 0) kept << u"%1 列的工号"_s.arg(Names::SheetColumnName(NumberColumn()));
  if (DeptColumn() >= 0) kept << u"%1 列的部门"_s.arg(Names::SheetColumnName(DeptColumn()));
  if (!kept.isEmpty()) summary += u"，连同 "_s + kept.join(u"和 "_s);
  lblSummary->setText(summary);
}

void TFrmSheetImport::Reread(const Names::TSheetReadOptions &Options) {
  std::optional<Names::TSheetBook> book = Names::ReadSheetWithProgress(this, FFileName, Options);
  // A read error escapes to the caller. After a cancel, ShowBook still runs, which puts the sheet
  // and encoding pickers back to those of the book kept.
  if (book) FBook = std::move(*book); // cancelled: the preview stays as it was
  ShowBook();
}

void TFrmSheetImport::cbbEncodingChange() {
  const int i = cbbEncoding->currentIndex();
  if (i < 0 || i >= int(std::size(KEncodings))) return;
  Names::TSheetReadOptions options;
  // Only the encoding is set, so the other read options keep their defaults.
  options.Encoding = KEncodings[i];
  Reread(options);
}

void TFrmSheetImport::cbbSheetChange() {
  const int i = cbbSheet->currentIndex();
  // Choosing the sheet already read does nothing.
  if (i < 0 || i >= FSheets.size() || FSheets.at(i) == FBook.Sheet) return;
  Names::TSheetReadOptions options;
  options.Sheet = FSheets.at(i);
  Reread(options);
}

bool Names::AskSheetNames(QWidget *Parent, const QString &FileName, TSheetImportChoice &Choice) {
  std::optional<TSheetBook> book = ReadSheetWithProgress(Parent, FileName);
  // A cancelled read gives false; a read error escapes to the caller.
  if (!book) return false;
  return AskSheetNames(Parent, FileName, std::move(*book), Choice);
}

bool Names::AskSheetNames(QWidget *Parent, const QString &FileName, TSheetBook Book, TSheetImportChoice &Choice) {
  // A text file read with broken bytes is shown even when empty: another encoding may read it.
  if (Book.Table.IsEmpty() && Book.Replaced == 0) {
    Common::ShowError(u"文件中没有任何名单：%1"_s.arg(QDir::toNativeSeparators(FileName)));
    return false;
  }
  TFrmSheetImport dialog(FileName, std::move(Book), Parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  Choice = dialog.Choice();
  return true;
}
