#pragma once
#include <QString>

class QComboBox;

namespace Common {
// Fills Combo with the names of the files (not folders) in Folder, hidden and
// system files included, sorted by name as a person reads them (letter case
// aside, numbers by their value: "2.png" before "10.png"). The list is
// emptied first, so a missing folder leaves it empty. Nothing is selected.
void ListFolderFiles(const QString &Folder, QComboBox *Combo);
// Selects the first item whose text equals Text exactly; no match keeps the selection.
void SelectComboText(QComboBox *Combo, const QString &Text);
} // namespace Common
