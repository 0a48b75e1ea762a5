#pragma once

#include <QPushButton>

// A push button as the program's windows have them: while it has the focus,
// Enter presses it as Space does, which is the desktop's rule for a focused
// button. It is never a window's default button, so Enter typed while another
// control has the focus presses nothing.
class PushButton : public QPushButton
{
    Q_OBJECT
public:
    explicit PushButton(const QString &caption, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
