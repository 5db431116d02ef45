#pragma once
// The preview "导入名单" of a spreadsheet import: the first rows of the sheet
// with the name column highlighted, a column picker and whether the first
// row holds captions; for a text or CSV file also the encoding it was read
// with, which the operator may change. Nothing is written until the operator
// confirms. Files are read off the window's thread, with a progress box
// whose 取消 stops the read.
#include <QDialog>

#include <optional>

#include "SheetReader.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace Names {
// What the operator chose in the preview: the sheet read, the name column
// and the first row to import. NumberColumn and DeptColumn: the columns of
// the 工号 and the 部门, -1 when there are none.
struct TSheetImportChoice {
  TSheetBook Book;
  int Column = 0;
  int FirstRow = 0;
  int NumberColumn = -1;
  int DeptColumn = -1;
};

// Reads FileName (ReadSheetFile) on a thread of its own while a progress box
// (object name "dlgReadProgress", a child of Parent) shows how far it got;
// its 取消 stops the read, which gives no book. An error of the read is
// raised here.
std::optional<TSheetBook> ReadSheetWithProgress(QWidget *Parent, const QString &FileName,
                                                TSheetReadOptions Options = {});
} // namespace Names

class TFrmSheetImport : public QDialog {
  Q_OBJECT
public:
  // Book: the file as read; the name column is guessed (GuessNameColumn).
  TFrmSheetImport(const QString &FileName, Names::TSheetBook Book, QWidget *Parent = nullptr);

  // Rows shown in the preview at most.
  static constexpr int PreviewRows = 20;
  // Columns shown in the preview and offered in the picker at most (those
  // that hold any cell, left to right).
  static constexpr int PreviewColumns = 200;

  int Column() const;
  void SetColumn(int AColumn);
  bool SkipFirstRow() const;
  int FirstRow() const;
  const Names::TSheetBook &Book() const { return FBook; }
  // The texts the import gets: the chosen column's cells, the first row
  // left out when it holds captions.
  QStringList Texts() const;
  Names::TSheetImportChoice Choice() const;

  QLabel *lblFile, *lblSummary, *lblEncoding;
  QTableWidget *tblPreview;
  QComboBox *cbbColumn, *cbbEncoding;
  QCheckBox *chkCaption;
  QPushButton *btnOK, *btnCancel;

private Q_SLOTS:
  void UpdateSelection();
  void cbbEncodingChange();

private:
  void ShowBook();
  QString FFileName;
  Names::TSheetBook FBook;
  QList<int> FColumns; // the sheet columns shown, left to right
};

namespace Names {
// Reads the spreadsheet FileName and lets the operator confirm its name
// column in the preview. True with the choice when confirmed; false when
// the read or the preview was cancelled, or when the file holds nothing
// (which is said in a box). A file that cannot be read raises EAppError.
bool AskSheetNames(QWidget *Parent, const QString &FileName, TSheetImportChoice &Choice);
// The preview of a book read already (a text file with broken bytes).
bool AskSheetNames(QWidget *Parent, const QString &FileName, TSheetBook Book, TSheetImportChoice &Choice);
// The encoding's name as the preview shows it.
QString EncodingCaption(TextEncoding Encoding);
} // namespace Names
