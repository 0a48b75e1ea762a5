#pragma once

#include <QList>
#include <QWidget>

class QAbstractButton;

// A row that holds the option buttons of one group and what goes with them,
// which a screen reader names as one group, as it names a frame by its
// caption: name is what it says on entering ("背景"), while the row shows its
// own caption beside the options ("背景:").
class OptionGroup : public QWidget
{
    Q_OBJECT
public:
    OptionGroup(const QString &name, QWidget *parent = nullptr);
};

// The option buttons of one group as the desktop's keyboard has them: Tab
// and Shift+Tab stop at the checked one alone (at the first that can be
// chosen, while none is checked), and the arrow keys move within the group.
// When the checked option changes while the focus is on another of the
// group, as when a command checks one, the focus goes with it. Qt gives the
// stop to the option that last had the focus, which need not be the checked
// one: a dialog filled from the state opens with the first option as the stop.
void keepFocusOnChecked(const QList<QAbstractButton *> &options);
