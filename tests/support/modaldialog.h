#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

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

// What the opening of a modal dialog by a command showed, from inside its
// exec(): whether it was application-modal, its owner, the name of the
// control that had the focus; and whether it was gone, destroyed, once the
// command had returned.
struct ModalOpening {
    bool modal = false;
    QObject *owner = nullptr;
    QString focus;
    bool destroyed = false;
};

// Runs command, which opens a dialog of the class Dialog with exec(), and
// act on it as actOnModalDialog does; what the opening showed, or nothing
// when no such dialog came.
template <typename Dialog>
std::optional<ModalOpening> openModalDialog(const std::function<void()> &command,
                                            const std::function<void(Dialog *)> &act)
{
    ModalOpening opening;
    QPointer<Dialog> shown;
    const bool acted = actOnModalDialog<Dialog>(command, [&](Dialog *dialog) {
        shown = dialog;
        opening.modal = dialog->isModal() && dialog->windowModality() == Qt::ApplicationModal;
        opening.owner = dialog->parentWidget();
        if (QWidget *focus = QApplication::focusWidget())
            opening.focus = focus->objectName();
        act(dialog);
    });
    if (!acted)
        return std::nullopt;
    opening.destroyed = shown.isNull();
    return opening;
}
