#pragma once

#include <QLabel>

// A line that tells what the window found, as a count under a page: the
// keyboard reaches it (Tab, and its text can be selected and copied), and a
// screen reader speaks each change of it as it comes, as a notification that
// shows anew, wherever the focus is. It asks for the room of the widest text
// it is set to hold (setRoomFor), whatever it says now, so that a change of
// its text never makes its window wider; a longer text breaks into lines.
class StatusLine : public QLabel
{
    Q_OBJECT
public:
    explicit StatusLine(QWidget *parent = nullptr);

    // Shows text and, where it differs from what was shown, has a screen
    // reader speak it.
    void say(const QString &text);
    // The widest of the texts the line is to hold on one line.
    void setRoomFor(const QString &widest);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QString m_widest;
};
