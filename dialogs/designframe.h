#pragma once

#include <QGroupBox>

// A frame as the dialogs were designed with: a line etched in the palette's
// dark and light shades, whose caption sits on the top edge and breaks it
// (the captions' ideographic spaces keep the line off the words).
class DesignFrame : public QGroupBox
{
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent *) override;
};
