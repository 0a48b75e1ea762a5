#pragma once

#include "ui/filteredlineedit.h"

class QLabel;

// A single-line field that holds one colour as RRGGBB, bound to three
// components of the shared state and to the swatch that shows them.
//
// Typed characters pass a filter that admits only hexadecimal digits and
// backspace (admitsTypedCharacter); editing keys, pasted and dropped text pass
// unfiltered, and input methods are off. A paste or a drop keeps of its text
// what the field can read (heldPaste), so that no flood can stall it. Every change of the text, by
// the user or by code, stores the colour when the text is exactly six characters long. When the
// focus moves to another control of the same window, the text is cleaned up to a full colour text;
// a menu, a dialog or another window taking the focus leaves it as it is.
//
// The colour chooser is the swatch's, and a click opens it; from the keyboard
// the field asks for it with Alt+Down and its context menu's "色の選択...".
class ColourField : public FilteredLineEdit
{
    Q_OBJECT
public:
    explicit ColourField(const QString &text, QWidget *parent = nullptr);

    void bind(qint16 &red, qint16 &green, qint16 &blue, QLabel *swatch);

    // What the field keeps of a pasted or dropped text: its characters in
    // their order up to its sixth hexadecimal digit, with the one character
    // after it, and of the characters that are no such digit the first 64.
    // Whatever was pasted, the colour while the focus stays, and the text and
    // the colour once it leaves, are the ones the whole text would give.
    static QString heldPaste(QStringView pasted);

    // Room for any colour text, six of the font's widest digits, with the
    // frame and the margins the field draws it within.
    QSize sizeHint() const override;

signals:
    // The user asked for the colour chooser from the field.
    void chooserAsked();

protected:
    bool event(QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // The handlers of the field's Change and LostFocus events, shared by
    // Text3 and Text4; its KeyPress filter is the rule admitsTypedCharacter.
    void Change();
    void LostFocus();
    bool isWindowShortcut(const QKeyEvent *event) const;

    qint16 *m_red = nullptr;
    qint16 *m_green = nullptr;
    qint16 *m_blue = nullptr;
    QLabel *m_swatch = nullptr;
};
