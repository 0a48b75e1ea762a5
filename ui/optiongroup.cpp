/*
 * Keeps one Tab stop in a group of option buttons and moves it, with the focus where needed, as
 * the checked option changes. keepFocusOnChecked sets the stop once, then each button's toggled
 * signal sets it again through a list that the connections share.
 */
#include "ui/optiongroup.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace {

using Options = QList<QPointer<QAbstractButton>>;

// The option that Tab stops at.
QAbstractButton *tabStop(const Options &options)
{
    // A checked option wins even when it is disabled; the second loop counts only while none is
    // checked. Buttons already destroyed read as null and are passed over.
    for (const QPointer<QAbstractButton> &option : options) {
        if (option && option->isChecked())
            return option;
    }
    for (const QPointer<QAbstractButton> &option : options) {
        if (option && option->isEnabled())
            return option;
    }
    return nullptr;
}

void setTabStop(const Options &options)
{
    QAbstractButton *stop = tabStop(options);
    for (const QPointer<QAbstractButton> &option : options) {
        if (!option)
            continue;
        const Qt::FocusPolicy policy = option->focusPolicy();
        // Only the Tab bit changes, so an option that takes the focus by a click still does. With
        // no stop found, every option loses the bit.
        option->setFocusPolicy(option == stop ? Qt::FocusPolicy(policy | Qt::TabFocus)
                                              : Qt::FocusPolicy(policy & ~Qt::TabFocus));
    }
}

} // namespace

OptionGroup::OptionGroup(const QString &name, QWidget *parent)
    : QWidget(parent)
{
    setAccessibleName(name);
}

void keepFocusOnChecked(const QList<QAbstractButton *> &buttons)
{
    // Each connection holds a share of the list, which therefore outlives this call and goes with
    // the last of them.
    auto options = std::make_shared<Options>();
    for (QAbstractButton *button : buttons)
        options->append(button);
    setTabStop(*options);
    for (QAbstractButton *button : buttons) {
        QObject::connect(button, &QAbstractButton::toggled, button, [button, options](bool on) {
            if (!on)
                return;
            setTabStop(*options);
            // The focus of its window, which is where it comes back to when
            // a chooser over the window closes.
            QWidget *focus = button->window()->focusWidget();
            // Focus on a control outside the group stays there, so checking an option from
            // elsewhere does not pull the user away.
            if (focus != button && std::any_of(options->cbegin(), options->cend(),
                                               [focus](const QPointer<QAbstractButton> &option) {
                                                   return option == focus;
                                               }))
                button->setFocus(Qt::OtherFocusReason);
        });
    }
}
