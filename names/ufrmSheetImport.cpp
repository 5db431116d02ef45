#include "ufrmSheetImport.h"

#include "Guard.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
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
  resize(640, 480);

  lblFile = new QLabel(this);
  lblFile->setObjectName(u"lblFile"_s);
  lblFile->setToolTip(QDir::toNativeSeparators(FileName));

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
  chkCaption = new QCheckBox(u"第一行是标题（不导入）"_s, this);
  chkCaption->setObjectName(u"chkCaption"_s);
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
  Picker->addWidget(chkCaption);
  auto *Buttons = new QHBoxLayout;
  Buttons->addWidget(lblSummary, 1);
  Buttons->addWidget(btnOK);
  Buttons->addWidget(btnCancel);
  auto *Main = new QVBoxLayout(this);
  Main->addWidget(lblFile);
  Main->addWidget(EncodingRow);
  Main->addWidget(tblPreview, 1);
  Main->addLayout(Picker);
  Main->addLayout(Buttons);

  ShowBook();
  connect(cbbColumn, &QComboBox::currentIndexChanged, this, GuardedSlot(this, &TFrmSheetImport::UpdateSelection));
  connect(chkCaption, &QCheckBox::toggled, this, GuardedSlot(this, &TFrmSheetImport::UpdateSelection));
  connect(cbbEncoding, &QComboBox::activated, this, GuardedSlot(this, &TFrmSheetImport::cbbEncodingChange));
}

void TFrmSheetImport::ShowBook() {
  const QSignalBlocker BlockColumn(cbbColumn), BlockCaption(chkCaption), BlockEncoding(cbbEncoding);
  const Names::TSheetTable &Table = FBook.Table;
  lblFile->setText(u"文件：%1（共 %2 行）"_s.arg(QFileInfo(FFileName).fileName()).arg(Table.RowCount()));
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

  cbbColumn->clear();
  for (const int c : FColumns) {
    QString Caption = Table.Cell(0, c).simplified();
    if (Caption.size() > KCaptionShown) Caption = Caption.left(KCaptionShown) + u"…"_s;
    cbbColumn->addItem(Caption.isEmpty() ? u"%1 列"_s.arg(Names::SheetColumnName(c))
                                         : u"%1 列：%2"_s.arg(Names::SheetColumnName(c), Caption));
  }
  const Names::TNameColumnGuess Guess = Names::GuessNameColumn(Table);
  chkCaption->setChecked(Guess.HasCaption);
  cbbColumn->setCurrentIndex(qMax(0, static_cast<int>(FColumns.indexOf(Guess.Column))));
  UpdateSelection();
}

int TFrmSheetImport::Column() const {
  const int i = cbbColumn->currentIndex();
  return i >= 0 && i < FColumns.size() ? FColumns.at(i) : 0;
}

void TFrmSheetImport::SetColumn(int AColumn) {
  if (AColumn >= 0 && AColumn < cbbColumn->count()) cbbColumn->setCurrentIndex(AColumn);
}

bool TFrmSheetImport::SkipFirstRow() const { return chkCaption->isChecked(); }

int TFrmSheetImport::FirstRow() const { return SkipFirstRow() ? 1 : 0; }

QStringList TFrmSheetImport::Texts() const { return Names::SheetColumnTexts(FBook.Table, Column(), FirstRow()); }

Names::TSheetImportChoice TFrmSheetImport::Choice() const {
  Names::TSheetImportChoice Out;
  Out.Book = FBook;
  Out.Column = Column();
  Out.FirstRow = FirstRow();
  return Out;
}

void TFrmSheetImport::UpdateSelection() {
  const int Chosen = cbbColumn->currentIndex();
  for (int c = 0; c < tblPreview->columnCount(); ++c) {
    for (int r = 0; r < tblPreview->rowCount(); ++r) {
      QTableWidgetItem *Item = tblPreview->item(r, c);
      if (!Item) continue;
      Item->setBackground(c == Chosen ? QBrush(KChosenBack) : QBrush());
      QFont Font = Item->font();
      // The caption row, when there is one, is shown in bold and is not imported.
      Font.setBold(c == Chosen && r == 0 && SkipFirstRow());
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
  const int Count = qMax(0, FBook.Table.RowCount() - FirstRow());
  lblSummary->setText(u"将导入 %1 列的 %2 行"_s.arg(Names::SheetColumnName(Column())).arg(Count));
}

void TFrmSheetImport::cbbEncodingChange() {
  const int i = cbbEncoding->currentIndex();
  if (i < 0 || i >= int(std::size(KEncodings))) return;
  Names::TSheetReadOptions Options;
  Options.Encoding = KEncodings[i];
  std::optional<Names::TSheetBook> Book = Names::ReadSheetWithProgress(this, FFileName, Options);
  if (!Book) { // cancelled: the preview stays as it was
    ShowBook();
    return;
  }
  FBook = std::move(*Book);
  ShowBook();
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
