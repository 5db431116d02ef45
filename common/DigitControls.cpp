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
  QString Digits;
  for (QChar C : Text)
    if (IsDigit(C)) Digits += C;
  return Digits;
}

// ------------------------------------------------------------ TDigitValidator

QValidator::State TDigitValidator::validate(QString &Input, int &Pos) const {
  // Characters before the cursor that are dropped move the cursor back.
  QString Digits;
  int NewPos = Pos;
  for (int i = 0; i < Input.size(); ++i) {
    if (IsDigit(Input[i]))
      Digits += Input[i];
    else if (i < Pos)
      --NewPos;
  }
  Input = Digits;
  Pos = std::clamp(NewPos, 0, int(Input.size()));
  return Acceptable;
}

void TDigitValidator::fixup(QString &Input) const { Input = Common::DigitsOnly(Input); }

// ----------------------------------------------------------------- TDigitEdit

TDigitEdit::TDigitEdit(QWidget *parent) : TDigitEdit(QString(), parent) {}

TDigitEdit::TDigitEdit(const QString &Text, QWidget *parent) : QLineEdit(parent) {
  setValidator(new TDigitValidator(this));
  setText(Text);
}

void TDigitEdit::keyPressEvent(QKeyEvent *event) {
  // Shortcuts (Ctrl+V, Ctrl+A, ...) and control characters (Backspace)
  // pass; what they insert still goes through the validator.
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  for (QChar C : event->text()) {
    if (C.unicode() >= u' ' && C.unicode() != 0x7F && !Common::DigitFilterAccepts(C)) {
      event->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(event);
}

void TDigitEdit::inputMethodEvent(QInputMethodEvent *event) {
  const QString Commit = event->commitString();
  const QString Digits = Common::DigitsOnly(Commit);
  if (Digits == Commit) {
    QLineEdit::inputMethodEvent(event);
    return;
  }
  QInputMethodEvent Filtered(event->preeditString(), event->attributes());
  Filtered.setCommitString(Digits, event->replacementStart(), event->replacementLength());
  QLineEdit::inputMethodEvent(&Filtered);
  event->accept();
}

// -------------------------------------------------------------------- TUpDown

TUpDown::TUpDown(QLineEdit *Associate, int Min, int Max, QWidget *parent)
    : QWidget(parent), FAssociate(Associate), FMin(Min), FMax(Max), FPosition(Min) {
  auto *Box = new QVBoxLayout(this);
  Box->setContentsMargins(0, 0, 0, 0);
  Box->setSpacing(0);
  auto MakeButton = [this, Box](Qt::ArrowType Arrow, int Delta) {
    auto *b = new QToolButton(this);
    b->setArrowType(Arrow);
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    b->setFixedWidth(KUpDownWidth);
    b->setIconSize(QSize(7, 5));
    connect(b, &QToolButton::clicked, this, [this, Delta] { StepBy(Delta); });
    Box->addWidget(b);
    return b;
  };
  btnUp = MakeButton(Qt::UpArrow, 1);
  btnDown = MakeButton(Qt::DownArrow, -1);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  if (FAssociate) FAssociate->installEventFilter(this);
}

void TUpDown::PlaceBesideAssociate() {
  if (!FAssociate) return;
  const QRect E = FAssociate->geometry();
  setGeometry(E.right() + 1, E.top(), KUpDownWidth, E.height());
}

void TUpDown::StepBy(int Delta) {
  if (!FAssociate) return;
  const QString Text = FAssociate->text();
  const QString Next =
      Common::StepNumberText(Text, Delta, FMin, FMax, FKeepBeyond ? qint64(FMin) - 1 : FPosition, FKeepBeyond);
  bool Ok = false;
  const qint64 Reached = Next.trimmed().toLongLong(&Ok);
  if (Ok) FPosition = std::clamp<qint64>(Reached, FMin, FMax);
  if (Next != Text) FAssociate->setText(Next);
}

bool TUpDown::eventFilter(QObject *watched, QEvent *event) {
  if (watched == FAssociate && event->type() == QEvent::KeyPress) {
    auto *Key = static_cast<QKeyEvent *>(event);
    if (Key->modifiers() == Qt::NoModifier || Key->modifiers() == Qt::KeypadModifier) {
      if (Key->key() == Qt::Key_Up) {
        StepBy(1);
        return true;
      }
      if (Key->key() == Qt::Key_Down) {
        StepBy(-1);
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}
