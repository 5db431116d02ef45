#pragma once
// The preview "导入名单" of a spreadsheet import: the sheets of a workbook
// that are not hidden (starting on the one it opens on), the first rows of
// the sheet with the caption row found and the name column highlighted, a
// column picker, the row the data starts on, and the columns of the 工号 and
// the 部门 when there are such; for a text or CSV file also the encoding it
// was read with, which the operator may change. Nothing is written until
// the operator confirms. Files are read off the window's thread, with a
// progress box whose 取消 stops the read.
#include <QDialog>

#include <optional>

#include "SheetReader.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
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

  // The sheet column of the names; the picker's entry of a column shown.
  int Column() const;
  void SetColumn(int Column);
  // The first row imported (0 for the sheet's first row).
  int FirstRow() const;
  void SetFirstRow(int Row);
  // The columns of the 工号 and the 部门, -1 for none.
  int NumberColumn() const;
  int DeptColumn() const;
  const Names::TSheetBook &Book() const { return FBook; }
  // The texts the import gets: the chosen column's cells from the first row on.
  QStringList Texts() const;
  Names::TSheetImportChoice Choice() const;

private:
  QLabel *lblFile, *lblSummary, *lblEncoding, *lblSheet;
  QTableWidget *tblPreview;
  QComboBox *cbbColumn, *cbbEncoding, *cbbSheet, *cbbNumber, *cbbDept;
  QSpinBox *udFirstRow; // "数据从第 N 行开始"
  QPushButton *btnOK, *btnCancel;

private Q_SLOTS:
  void UpdateSelection();
  void cbbEncodingChange();
  void cbbSheetChange();

private:
  void ShowBook();
  void Reread(const Names::TSheetReadOptions &Options);
  QString FFileName;
  Names::TSheetBook FBook;
  QList<int> FColumns; // the sheet columns shown, left to right
  QList<int> FSheets;  // the sheets the picker offers (indexes of FBook.Sheets)
  int FCaptionRow = -1;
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
QString EncodingCaption(TTextEncoding Encoding);
} // namespace Names
