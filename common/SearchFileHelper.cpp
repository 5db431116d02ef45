#include "SearchFileHelper.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>

void Common::ListFolderFiles(const QString &Folder, QComboBox *Combo) {
  Combo->clear();
  QDirIterator it(Folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  QStringList names;
  while (it.hasNext()) {
    it.next();
    names << it.fileName();
  }
  Combo->addItems(names);
  Combo->setCurrentIndex(-1);
}

void Common::SelectComboText(QComboBox *Combo, const QString &Text) {
  for (int i = 0; i < Combo->count(); ++i) {
    if (Combo->itemText(i) == Text) {
      Combo->setCurrentIndex(i);
      return;
    }
  }
}
