#pragma once

#include <QLabel>

// A label that reports a click with the left button, as the colour swatches
// and the About box's big label need. Like every shown label of the program
// it keeps its mouse events, so a double-click on it never reaches the window.
//
// A screen reader sees it as a button (see installAccessibility), named by
// its accessible name when it has one, otherwise by its spoken caption and
// the text it shows: "カウンター 73".
class ClickLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ClickLabel(QWidget *parent = nullptr);

    void setSpokenCaption(const QString &caption);
    QString spokenName() const;

    // What a click with the mouse does, for the screen reader's press action.
    void click();

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QString m_spokenCaption;
    bool m_pressed = false;
};
