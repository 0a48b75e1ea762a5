#pragma once

#include <QDialog>

#include <functional>

// Runs show, which opens a modal dialog with exec() and so returns only once
// the dialog is closed, and acts on the dialog from the event loop inside
// exec() as soon as it is up and active. Should the act leave the dialog open,
// it is rejected afterwards, so a failing check never leaves exec() waiting.
// Returns whether the act ran: not when no dialog of the type came within five
// seconds, and any other modal window is then closed for show to return.
bool actOnModalDialog(const QMetaObject &type, const std::function<void()> &show,
                      const std::function<void(QDialog *)> &act);

// The same for a dialog of the class Dialog: actOnModalDialog<Form3>(...).
template <typename Dialog>
bool actOnModalDialog(const std::function<void()> &show, const std::function<void(Dialog *)> &act)
{
    return actOnModalDialog(Dialog::staticMetaObject, show,
                            [&act](QDialog *dialog) { act(static_cast<Dialog *>(dialog)); });
}
