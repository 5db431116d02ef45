/*
 * Provides digit-only entry for line edits. The validator rewrites any text to its digits, and
 * TDigitEdit also swallows typed or input-method non-digits before the validator sees them.
 * TUpDown steps the number in an associated edit with two auto-repeating arrow buttons or the Up
 * and Down keys. TUpDown keeps FPosition, the last value a step reached, and passes it to
 * StepNumberText (Min - 1 instead when keeping values beyond the range).
 */
#include "DigitControls.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int KUpDownWidth = 17;
bool IsDigit(QChar C) { return C >= u'0' && C <= u'9'; }
} // namespace

bool Common::DigitFilterAccepts(QChar C) { return C == QChar(u'\b') || IsDigit(C); }

QString Common::DigitsOnly(const QString &Text) {
  QString digits;
  for (QChar c : Text)
    if (IsDigit(c)) digits += c;
  return digits;
}

// ------------------------------------------------------------ TDigitValidator

QValidator::State TDigitValidator::validate(QString &Input, int &Pos) const {
  // Characters before the cursor that are dropped move the cursor back.
  QString digits;
  // Example: Input "1a2" with Pos 3 becomes "12" with Pos 2, because the dropped 'a' stood before
  // the cursor. The result is always Acceptable, since the text is rewritten rather than rejected.
  int newPos = Pos;
  for (int i = 0; i < Input.size(); ++i) {
    if (IsDigit(Input[i]))
      digits += Input[i];
    else if (i < Pos)
      --newPos;
  }
  Input = digits;
  Pos = std::clamp(newPos, 0, int(Input.size()));
  return Acceptable;
}

void TDigitValidator::fixup(QString &Input) const { Input = Common::DigitsOnly(Input); }

// ----------------------------------------------------------------- TDigitEdit

TDigitEdit::TDigitEdit(QWidget *Parent) : TDigitEdit(QString(), Parent) {}

TDigitEdit::TDigitEdit(const QString &Text, QWidget *Parent) : QLineEdit(Parent) {
  setValidator(new TDigitValidator(this));
  setText(Text);
}

void TDigitEdit::keyPressEvent(QKeyEvent *Event) {
  // Shortcuts (Ctrl+V, Ctrl+A, ...) and control characters (Backspace)
  // pass; what they insert still goes through the validator.
  if (Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
    QLineEdit::keyPressEvent(Event);
    return;
  }
  for (QChar c : Event->text()) {
    // Only printable characters are checked, so control characters below space and DEL still reach
    // QLineEdit. Accepting the event consumes a printable non-digit, so neither the edit nor its
    // parent acts on it.
    if (c.unicode() >= u' ' && c.unicode() != 0x7F && !Common::DigitFilterAccepts(c)) {
      Event->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(Event);
}

void TDigitEdit::inputMethodEvent(QInputMethodEvent *Event) {
  const QString commit = Event->commitString();
  const QString digits = Common::DigitsOnly(commit);
  if (digits == commit) {
    QLineEdit::inputMethodEvent(Event);
    return;
  }
  // The commit held a non-digit. A copy of the event carries only its digits, with the same
  // preedit, attributes and replacement range, so an ongoing composition is kept.
  QInputMethodEvent filtered(Event->preeditString(), Event->attributes());
  filtered.setCommitString(digits, Event->replacementStart(), Event->replacementLength());
  QLineEdit::inputMethodEvent(&filtered);
  Event->accept();
}

// -------------------------------------------------------------------- TUpDown

TUpDown::TUpDown(QLineEdit *Associate, int Min, int Max, QWidget *Parent)
    : QWidget(Parent), FAssociate(Associate), FMin(Min), FMax(Max), FPosition(Min) {
  auto *box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  auto makeButton = [this, box](Qt::ArrowType Arrow, int Delta) {
    auto *b = new QToolButton(this);
    b->setArrowType(Arrow);
    b->setAutoRepeat(true);
    // NoFocus keeps keyboard focus in the edit while a button is clicked.
    b->setFocusPolicy(Qt::NoFocus);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    b->setFixedWidth(KUpDownWidth);
    b->setIconSize(QSize(7, 5));
    connect(b, &QToolButton::clicked, this, [this, Delta] { StepBy(Delta); });
    box->addWidget(b);
    return b;
  };
  btnUp = makeButton(Qt::UpArrow, 1);
  btnDown = makeButton(Qt::DownArrow, -1);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  // The filter lets the Up and Down keys pressed in the edit reach eventFilter.
  if (FAssociate) FAssociate->installEventFilter(this);
}

void TUpDown::PlaceBesideAssociate() {
  if (!FAssociate) return;
  const QRect e = FAssociate->geometry();
  setGeometry(e.right() + 1, e.top(), KUpDownWidth, e.height());
}

void TUpDown::StepBy(int Delta) {
  if (!FAssociate) return;
  const QString text = FAssociate->text();
  const QString next =
      Common::StepNumberText(text, Delta, FMin, FMax, FKeepBeyond ? qint64(FMin) - 1 : FPosition, FKeepBeyond);
  bool ok = false;
  const qint64 reached = next.trimmed().toLongLong(&ok);
  // The reached number, clamped to Min..Max, becomes the new position. A result that does not
  // parse leaves the position unchanged.
  if (ok) FPosition = std::clamp<qint64>(reached, FMin, FMax);
  // Unchanged text is not set again, so no textChanged signal fires for a step that moved nothing.
  if (next != text) FAssociate->setText(next);
}

bool TUpDown::eventFilter(QObject *Watched, QEvent *Event) {
  if (Watched == FAssociate && Event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(Event);
    // Only plain or keypad arrows step. Returning true keeps the key from the edit, so its cursor
    // does not move.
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
  return QWidget::eventFilter(Watched, Event);
}
