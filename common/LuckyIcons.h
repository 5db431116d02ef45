#pragma once
#include <QIcon>
#include <QList>

// The shared 20 x 20 button icons (indices 0 to 12) of the setup windows:
// 0 refresh, 1 add, 2 delete/cancel, 3 edit, 4 clear, 5 generate numbers,
// 6 import, 7 export, 8 search, 9 move up, 10 move down, 11 save, 12 winners.
constexpr int ButtonIconCount = 13;
namespace Common {
QIcon ButtonIcon(int Index);
QList<QIcon> ButtonIcons();
} // namespace Common
