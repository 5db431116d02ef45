#include "ufrmSheetImport.h"

#include "Guard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "MessageHelper.h"

using namespace Qt::Literals::StringLiterals;

namespace {
// The highlight of the chosen column.
const QColor KChosenBack(0xFF, 0xE8, 0x9C);
constexpr int KCaptionShown = 24; // characters of a caption shown in the picker
} // namespace

TFrmSheetImport::TFrmSheetImport(const QString &FileName, const Names::TSheetRows &Rows, QWidget *Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      FRows(Rows) {
  setObjectName(u"frmSheetImport"_s);
  setWindowTitle(u"导入名单"_s);
  setModal(true);
  resize(640, 480);

  lblFile = new QLabel(u"文件：%1（共 %2 行）"_s.arg(QFileInfo(FileName).fileName()).arg(FRows.size()), this);
  lblFile->setObjectName(u"lblFile"_s);
  lblFile->setToolTip(QDir::toNativeSeparators(FileName));

  const int Cols = qMax(1, Names::SheetColumnCount(FRows));
  const int Shown = static_cast<int>(qMin<qsizetype>(FRows.size(), PreviewRows));
  tblPreview = new QTableWidget(Shown, Cols, this);
  tblPreview->setObjectName(u"tblPreview"_s);
  tblPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblPreview->setSelectionMode(QAbstractItemView::NoSelection);
  tblPreview->setWordWrap(false);
  QStringList Letters;
  for (int c = 0; c < Cols; ++c) Letters << Names::SheetColumnName(c);
  tblPreview->setHorizontalHeaderLabels(Letters);
  for (int r = 0; r < Shown; ++r)
    for (int c = 0; c < Cols; ++c) {
      const QStringList &Row = FRows.at(r);
      auto *Item = new QTableWidgetItem(c < Row.size() ? Row.at(c) : QString());
      tblPreview->setItem(r, c, Item);
    }
  tblPreview->verticalHeader()->setDefaultSectionSize(tblPreview->fontMetrics().height() + 8);
  tblPreview->resizeColumnsToContents();
  for (int c = 0; c < Cols; ++c) tblPreview->setColumnWidth(c, qBound(60, tblPreview->columnWidth(c) + 16, 220));
  // A click on a column's header or cell picks that column.
  connect(tblPreview->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { SetColumn(c); });
  connect(tblPreview, &QTableWidget::cellClicked, this, [this](int, int c) { SetColumn(c); });

  auto *lblColumn = new QLabel(u"姓名/号码所在列："_s, this);
  cbbColumn = new QComboBox(this);
  cbbColumn->setObjectName(u"cbbColumn"_s);
  for (int c = 0; c < Cols; ++c) {
    QString Caption = !FRows.isEmpty() && c < FRows.first().size() ? FRows.first().at(c).simplified() : QString();
    if (Caption.size() > KCaptionShown) Caption = Caption.left(KCaptionShown) + u"…"_s;
    cbbColumn->addItem(Caption.isEmpty() ? u"%1 列"_s.arg(Names::SheetColumnName(c))
                                         : u"%1 列：%2"_s.arg(Names::SheetColumnName(c), Caption));
  }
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
  Main->addWidget(tblPreview, 1);
  Main->addLayout(Picker);
  Main->addLayout(Buttons);

  const Names::TNameColumnGuess Guess = Names::GuessNameColumn(FRows);
  chkCaption->setChecked(Guess.HasCaption);
  cbbColumn->setCurrentIndex(qBound(0, Guess.Column, Cols - 1));
  connect(cbbColumn, &QComboBox::currentIndexChanged, this, GuardedSlot(this, &TFrmSheetImport::UpdateSelection));
  connect(chkCaption, &QCheckBox::toggled, this, GuardedSlot(this, &TFrmSheetImport::UpdateSelection));
  UpdateSelection();
}

int TFrmSheetImport::Column() const { return cbbColumn->currentIndex(); }

void TFrmSheetImport::SetColumn(int AColumn) {
  if (AColumn >= 0 && AColumn < cbbColumn->count()) cbbColumn->setCurrentIndex(AColumn);
}

bool TFrmSheetImport::SkipFirstRow() const { return chkCaption->isChecked(); }

QStringList TFrmSheetImport::Texts() const { return Names::SheetColumnTexts(FRows, Column(), SkipFirstRow()); }

void TFrmSheetImport::UpdateSelection() {
  const int Chosen = Column();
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
      Header->setText(c == Chosen ? u"▶ %1"_s.arg(Names::SheetColumnName(c)) : Names::SheetColumnName(c));
    }
  }
  // A column picked off screen is scrolled into view (once the table is laid out).
  if (Chosen >= 0 && tblPreview->isVisible() && tblPreview->item(0, Chosen))
    tblPreview->scrollToItem(tblPreview->item(0, Chosen), QAbstractItemView::EnsureVisible);
  const qsizetype Count = FRows.size() - (SkipFirstRow() && !FRows.isEmpty() ? 1 : 0);
  lblSummary->setText(u"将导入 %1 列的 %2 行"_s.arg(Names::SheetColumnName(qMax(0, Chosen))).arg(Count));
}

bool Names::AskSheetNames(QWidget *Parent, const QString &FileName, QStringList &Texts) {
  const Names::TSheetRows Rows = Names::ReadSheetFile(FileName);
  if (Rows.isEmpty()) {
    Common::ShowError(u"文件中没有任何名单：%1"_s.arg(QDir::toNativeSeparators(FileName)));
    return false;
  }
  TFrmSheetImport Dialog(FileName, Rows, Parent);
  if (Dialog.exec() != QDialog::Accepted) return false;
  Texts = Dialog.Texts();
  return true;
}
