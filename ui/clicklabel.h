#pragma once

#include <QLabel>

// A label that reports a click with the left button, as the colour swatches
// and the About box's big label need. Like every shown label of the program
// it keeps its mouse events, so a double-click on it never reaches the window.
class ClickLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ClickLabel(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    bool m_pressed = false;
};
