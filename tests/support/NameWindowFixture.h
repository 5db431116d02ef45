#pragma once
// The participant window on a fresh database in a temporary working folder,
// and the answer to its import preview, for the tests that drive the window.
#include <QStringList>
#include <QWidget>
#include <QtTest>

#include <functional>
#include <memory>

#include "TestSupport.h"
#include "ufrmName.h"

class TFrmCreateNum;
class TFrmSheetImport;

struct TNameWindowFixture {
  TTempWorkDir Dir;
  QWidget Stage;
  TFrmName *Names;
  TVirtualTreeAdapter *Grid;
  // Existing: participants written before the window is made.
  explicit TNameWindowFixture(const QStringList &Existing = {});
  void Show();
  // The window's number generator (made on first use).
  TFrmCreateNum *Numbers() const;
};

// What the next preview showed.
struct TPreviewSeen {
  bool Shown = false;
  int Column = -1;
  int FirstRow = -1;            // the first row to import, as the preview found it
  QStringList FirstColumnItems; // the highlighted column's texts in the preview
};

// Answers the next preview of an import: the file is read first (off the
// window's thread), so it waits for the preview. Act may look at it, pick a
// column or untick the caption box; then OK (or Cancel when Accept is false)
// is clicked. The record must outlive the preview it waits for.
std::unique_ptr<TPreviewSeen> AnswerPreview(QObject *Context, bool Accept = true,
                                            const std::function<void(TFrmSheetImport *)> &Act = {});

// After an import of Path was refused: no preview was shown (Seen), one error
// box said Message and named the file, no result box came, and the list is
// still Names. The caller stops when QTest::currentTestFailed().
void CheckImportRefused(const TPreviewSeen &Seen, const QString &Path, const QString &Message,
                        const QStringList &Names);
