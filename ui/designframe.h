#pragma once

#include <QGroupBox>

// A frame as the dialogs were designed with: a line etched in the palette's
// dark and light shades, whose caption sits on the top edge, 8 pixels in,
// and breaks it (the captions' ideographic spaces keep the line off the
// words). The controls inside it are its children, so that a screen reader
// names their group; with fitCaption they keep below its caption.
class DesignFrame : public QGroupBox
{
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;

    static constexpr int CaptionInset = 8;

protected:
    void paintEvent(QPaintEvent *event) override;
};
