/*
 * Stacks two auto-repeating arrow buttons that step the number in the associated line edit through
 * StepCount, so holding a button repeats the step. NoFocus leaves keyboard focus in the edit.
 */
#include "UpDownButtons.h"

#include "PrizeLogic.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

TUpDownButtons::TUpDownButtons(QLineEdit *AAssociate, QWidget *parent) : QWidget(parent), FAssociate(AAssociate) {
  auto *Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  btnUp = new QToolButton(this);
  btnDown = new QToolButton(this);
  btnUp->setArrowType(Qt::UpArrow);
  btnDown->setArrowType(Qt::DownArrow);
  for (QToolButton *b : {btnUp, btnDown}) {
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(17, 12);
    b->setIconSize(QSize(7, 5));
    Layout->addWidget(b);
  }
  connect(btnUp, &QToolButton::clicked, this, &TUpDownButtons::StepUp);
  connect(btnDown, &QToolButton::clicked, this, &TUpDownButtons::StepDown);
}

// The associate must not be null: both steps use it without a check.
void TUpDownButtons::StepUp() { FAssociate->setText(StepCount(FAssociate->text(), 1)); }

void TUpDownButtons::StepDown() { FAssociate->setText(StepCount(FAssociate->text(), -1)); }
