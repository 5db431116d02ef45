#include "SettingControls.h"

#include "ColorHelper.h"
#include "SettingHelper.h"

#include <QAbstractItemView>
#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

// ------------------------------------------------------------------ TDigitEdit

TDigitEdit::TDigitEdit(QWidget *parent) : QLineEdit(parent) { setAcceptDrops(false); }

void TDigitEdit::PasteDigits(QClipboard::Mode Mode) {
  if (isReadOnly()) return;
  const QString digits = DigitsOnly(QGuiApplication::clipboard()->text(Mode));
  if (!digits.isEmpty()) insert(digits);
}

void TDigitEdit::keyPressEvent(QKeyEvent *event) {
  if (event == QKeySequence::Paste) {
    PasteDigits();
    event->accept();
    return;
  }
  const QString text = event->text();
  // Control characters insert nothing; Backspace and the shortcuts
  // (select all, copy, undo) keep working. Any other character but a
  // digit is discarded.
  for (QChar c : text) {
    if (c.unicode() >= u' ' && c.unicode() != 0x7F && !DigitFilterAccepts(c)) {
      event->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(event);
}

void TDigitEdit::inputMethodEvent(QInputMethodEvent *event) {
  const QString commit = event->commitString();
  const QString digits = DigitsOnly(commit);
  if (digits == commit) {
    QLineEdit::inputMethodEvent(event);
    return;
  }
  QInputMethodEvent filtered(event->preeditString(), event->attributes());
  filtered.setCommitString(digits, event->replacementStart(), event->replacementLength());
  QLineEdit::inputMethodEvent(&filtered);
  event->accept();
}

void TDigitEdit::contextMenuEvent(QContextMenuEvent *event) {
  QMenu *menu = createStandardContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The standard menu's paste entry, found by its (translated) text.
  const QString pasteText = QCoreApplication::translate("QLineEdit", "&Paste");
  for (QAction *action : menu->actions()) {
    if (action->text().startsWith(pasteText)) {
      disconnect(action, &QAction::triggered, nullptr, nullptr);
      connect(action, &QAction::triggered, this, [this] { PasteDigits(); });
    }
  }
  menu->popup(event->globalPos());
}

void TDigitEdit::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
    PasteDigits(QClipboard::Selection);
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

// ------------------------------------------------------------------ TUpDown

TUpDown::TUpDown(QLineEdit *Associate, int Min, int Max, QWidget *parent)
    : QWidget(parent), FAssociate(Associate), FMin(Min), FMax(Max), FPosition(Min) {
  auto *box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  auto makeButton = [this, box](Qt::ArrowType arrow, int delta) {
    auto *b = new QToolButton(this);
    b->setArrowType(arrow);
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    b->setFixedWidth(16);
    b->setIconSize(QSize(7, 7));
    connect(b, &QToolButton::clicked, this, [this, delta] { StepBy(delta); });
    box->addWidget(b);
    return b;
  };
  btnUp = makeButton(Qt::UpArrow, 1);
  btnDown = makeButton(Qt::DownArrow, -1);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  if (FAssociate) FAssociate->installEventFilter(this);
}

void TUpDown::StepBy(int Delta) {
  if (!FAssociate) return;
  bool ok = false;
  const int current = TrimBlanks(FAssociate->text()).toInt(&ok);
  const int from = ok ? current : FPosition;
  FPosition = qBound(FMin, from + Delta, FMax);
  FAssociate->setText(QString::number(FPosition));
}

bool TUpDown::eventFilter(QObject *watched, QEvent *event) {
  if (watched == FAssociate && event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
      if (key->key() == Qt::Key_Up) {
        StepBy(1);
        return true;
      }
      if (key->key() == Qt::Key_Down) {
        StepBy(-1);
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ------------------------------------------------------------------ TColorBox

namespace {
QIcon Swatch(const QColor &color) {
  QPixmap pm(16, 12);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QColor(0x40, 0x40, 0x40));
  p.setBrush(color);
  p.drawRect(0, 0, 15, 11);
  return QIcon(pm);
}
} // namespace

TColorBox::TColorBox(QWidget *parent) : QComboBox(parent) {
  setIconSize(QSize(16, 12));
  for (const QString &name : StandardColorNames()) addItem(Swatch(ColorToQColor(StringToColor(name))), name);
  FNamedCount = count();
  setMaxVisibleItems(20);
  // The drop-down is wide enough for the longest name.
  view()->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("clGradientInactiveCaption")) + 48);
  // Like the classic colour box, black is selected until a colour is set.
  setCurrentIndex(0);
}

void TColorBox::SetColorText(const QString &Text) {
  const qint64 value = StringToColor(Text);
  const QString name = ColorToString(value);
  for (int i = 0; i < FNamedCount; ++i) {
    if (itemText(i) == name) {
      setCurrentIndex(i);
      if (count() > FNamedCount) removeItem(FNamedCount);
      return;
    }
  }
  // A colour without a listed name keeps its own text as an extra entry.
  if (count() > FNamedCount) {
    setItemText(FNamedCount, name);
    setItemIcon(FNamedCount, Swatch(ColorToQColor(value)));
  } else {
    addItem(Swatch(ColorToQColor(value)), name);
  }
  setCurrentIndex(FNamedCount);
}
