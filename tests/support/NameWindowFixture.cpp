/*
 * Test support for the name window. The fixture adds name titles and then builds a TFrmName on its
 * stage. AnswerPreview polls every 5 ms for the modal sheet-import dialog, records what it showed,
 * runs Act, then accepts or cancels it. CheckImportRefused expects no preview, exactly one error
 * naming the message and the native path, unchanged titles and no info message.
 */
#include "NameWindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "MessageHelper.h"
#include "ufrmCreateNum.h"
#include "ufrmSheetImport.h"

using namespace Qt::Literals::StringLiterals;

TNameWindowFixture::TNameWindowFixture(const QStringList &Existing) {
  AddNameTitles(Existing);
  Names = new TFrmName(&Stage);
  Grid = Names->Adapter();
}

void TNameWindowFixture::Show() {
  Names->show();
  QVERIFY(QTest::qWaitForWindowExposed(Names));
}

TFrmCreateNum *TNameWindowFixture::Numbers() const { return Names->CreateNumWindow(); }

std::unique_ptr<TPreviewSeen> AnswerPreview(QObject *Context, bool Accept,
                                            const std::function<void(TFrmSheetImport *)> &Act) {
  auto seen = std::make_unique<TPreviewSeen>();
  // Parented to Context, so an unanswered poll ends with it; each tick returns until a
  // TFrmSheetImport is the active modal widget.
  auto *poll = new QTimer(Context);
  QObject::connect(poll, &QTimer::timeout, Context, [seen = seen.get(), Accept, Act, poll] {
    auto *dialog = qobject_cast<TFrmSheetImport *>(QApplication::activeModalWidget());
    if (!dialog) return;
    // Stopped on the first match so the dialog is answered once.
    poll->stop();
    poll->deleteLater();
    seen->Shown = true;
    seen->Column = dialog->Column();
    seen->FirstRow = dialog->FirstRow();
    if (Act) Act(dialog);
    auto *preview = Child<QTableWidget>(dialog, u"tblPreview"_s);
    // Read after Act ran, so FirstColumnItems follows any column Act chose.
    const int column = Child<QComboBox>(dialog, u"cbbColumn"_s)->currentIndex();
    for (int r = 0; r < preview->rowCount(); ++r)
      if (QTableWidgetItem *item = preview->item(r, column)) seen->FirstColumnItems << item->text();
    Child<QPushButton>(dialog, Accept ? u"btnOK"_s : u"btnCancel"_s)->click();
  });
  poll->start(5);
  return seen;
}

void CheckImportRefused(const TPreviewSeen &Seen, const QString &Path, const QString &Message,
                        const QStringList &Names) {
  QVERIFY(!Seen.Shown);
  const QStringList errors = MessageSeam::Texts(MessageSeam::TKind::AppError);
  QCOMPARE(errors.size(), 1);
  QVERIFY2(errors.first().contains(Message), qPrintable(errors.first()));
  QVERIFY2(errors.first().contains(QDir::toNativeSeparators(Path)), qPrintable(errors.first()));
  QCOMPARE(NameTitles(), Names);
  QVERIFY(MessageSeam::Texts(MessageSeam::TKind::Info).isEmpty());
}
