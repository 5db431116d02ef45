/*
 * The Qt application object: it carries the program's version, loads Qt's Chinese translations
 * where they are found, and turns any exception that escapes event delivery into a reported error.
 */
#include "LuckyApplication.h"

#include <QLibraryInfo>
#include <QTranslator>

#include "LuckyVersion.h"

TLuckyApplication::TLuckyApplication(int &Argc, char **Argv) : QApplication(Argc, Argv) {
  setApplicationVersion(QString::fromLatin1(AppVersion));
  // The program speaks Chinese: Qt's own buttons and dialogs do too.
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  for (const char *name : {"qtbase_zh_CN", "qtmultimedia_zh_CN"}) {
    auto *translator = new QTranslator(this);
    if (translator->load(QString::fromLatin1(name), folder))
      installTranslator(translator);
    else
      delete translator;
  }
}

bool TLuckyApplication::notify(QObject *Receiver, QEvent *Event) {
  try {
    return QApplication::notify(Receiver, Event);
  } catch (...) {
    Common::ReportException(std::current_exception());
    // True marks the event as handled, so delivery stops here and the program goes on.
    return true;
  }
}
