#pragma once
// The preview "导入名单" of a spreadsheet import: the first rows of the sheet
// with the name column highlighted, a column picker and whether the first
// row holds captions. Nothing is written until the operator confirms.
#include <QDialog>

#include "SheetReader.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

class TFrmSheetImport : public QDialog {
  Q_OBJECT
public:
  // Rows: the sheet as read; the name column is guessed (GuessNameColumn).
  TFrmSheetImport(const QString &FileName, const Names::TSheetRows &Rows, QWidget *Parent = nullptr);

  // Rows shown in the preview at most.
  static constexpr int PreviewRows = 20;

  int Column() const;
  void SetColumn(int AColumn);
  bool SkipFirstRow() const;
  // The texts the import gets: the chosen column's cells, the first row
  // left out when it holds captions.
  QStringList Texts() const;

  QLabel *lblFile, *lblSummary;
  QTableWidget *tblPreview;
  QComboBox *cbbColumn;
  QCheckBox *chkCaption;
  QPushButton *btnOK, *btnCancel;

private Q_SLOTS:
  void UpdateSelection();

private:
  Names::TSheetRows FRows;
};

namespace Names {
// Reads the spreadsheet FileName and lets the operator confirm its name
// column in the preview. True with the column's texts in Texts when
// confirmed; false when cancelled or when the file holds nothing (which is
// said in a box). A file that cannot be read raises EAppError.
bool AskSheetNames(QWidget *Parent, const QString &FileName, QStringList &Texts);
} // namespace Names
