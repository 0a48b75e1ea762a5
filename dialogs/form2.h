#pragma once

#include <QDialog>

struct AppState;
class ClickLabel;
class PushButton;
class QLabel;

// The About box: the title picture, the version label and the OK button, with
// the counter game behind them. Everything but the two counter values of
// AppState is built from the design at each opening and gone when it closes.
// Escape closes it as its close box does.
class Form2 : public QDialog
{
    Q_OBJECT
public:
    explicit Form2(AppState &state, QWidget *parent = nullptr);
    ~Form2() override;

    static constexpr int ClientWidth = 253;
    static constexpr int ClientHeight = 147;

    static constexpr int TargetTop = 63;
    static constexpr qint16 TargetCount = 73;

    PushButton *command1;
    PushButton *Command2;
    PushButton *Command3;
    ClickLabel *Label1;
    QLabel *Label2;
    QLabel *Image1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Label1_Click();
    void Form_DblClick();

    AppState &m_state;
    bool m_pressedOnWindow = false;
};
