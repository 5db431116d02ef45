#pragma once
#include <QString>

class QComboBox;

namespace Common {
// Fills Combo with the names of the files (not folders) in Folder, hidden and
// system files included, in the order the file system gives them. The list is
// emptied first, so a missing folder leaves it empty. Nothing is selected.
void ListFolderFiles(const QString &Folder, QComboBox *Combo);
// Selects the first item whose text equals Text exactly; no match keeps the selection.
void SelectComboText(QComboBox *Combo, const QString &Text);
} // namespace Common
