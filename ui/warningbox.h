#pragma once

#include <QMessageBox>

// A warning in a modal box over its parent, with an OK button. The path
// that the message names, given as the message writes it, breaks into lines
// after its separators only; a screen reader is given the message as written, without
// the invisible marks that keep the path's names whole on screen.
class WarningBox : public QMessageBox
{
    Q_OBJECT
public:
    WarningBox(QWidget *parent, const QString &title, const QString &message,
               const QString &path = QString());

    // The message without the marks, as a screen reader reads it.
    QString spokenText() const { return m_spoken; }

private:
    QString m_spoken;
};

// Shows a WarningBox and returns once the user has closed it.
void showWarning(QWidget *parent, const QString &title, const QString &message,
                 const QString &path = QString());
