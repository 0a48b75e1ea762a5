#pragma once

#include <QDialog>

#include <functional>

// Acts on a modal dialog that the code under test shows with exec(): the call
// that shows it returns only once it is closed, so the act runs from the event
// loop inside exec(), as soon as the dialog is up and active. Should the act
// leave the dialog open, it is rejected afterwards, so a failing check never
// leaves exec() waiting. After five seconds without such a dialog the act is
// dropped, and any other modal window is closed for the test to fail on.
void whenModalDialogShows(const QMetaObject &type, std::function<void(QDialog *)> act);

// The same for a dialog of the class Dialog: whenModalDialogShows<Form3>(...).
template <typename Dialog> void whenModalDialogShows(std::function<void(Dialog *)> act)
{
    whenModalDialogShows(Dialog::staticMetaObject,
                         [act](QDialog *dialog) { act(static_cast<Dialog *>(dialog)); });
}
