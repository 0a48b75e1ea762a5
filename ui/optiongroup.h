#pragma once

#include <QList>

class QAbstractButton;

// The option buttons of one group as the desktop's keyboard has them: Tab
// and Shift+Tab stop at the checked one alone (at the first that can be
// chosen, while none is checked), and the arrow keys move within the group.
// When the checked option changes while the focus is on another of the
// group, as when a command checks one, the focus goes with it. Qt gives the
// stop to the option that last had the focus, which need not be the checked
// one: a dialog filled from the state opens with the first option as the stop.
void keepFocusOnChecked(const QList<QAbstractButton *> &options);
