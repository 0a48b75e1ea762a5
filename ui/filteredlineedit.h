#pragma once

#include <QClipboard>
#include <QLineEdit>
#include <QStringView>

#include <functional>

class QMenu;

// A single-line field whose typed characters pass a rule, as the colour fields
// and the step field of the mode dialog filter theirs. A key press that types
// a character the rule refuses is cancelled and the text stays as it is; keys
// that type nothing edit as usual, and pasted or dropped text is not typed, so
// it passes unfiltered.
//
// What is pasted or dropped is held to the field's own limit instead: a
// second rule says what the field keeps of such a text, so that no paste can
// flood it. Every way of pasting takes that road (Ctrl+V and Shift+Insert,
// the context menu, the middle button, a drop, and pasteHeld for the
// window's 編集 menu); each asks the clipboard or the drag for its text once
// and works on its own copy, and where nothing offered is text the field
// stays as it was.
//
// Input methods are off: typed characters arrive as key presses only. What an
// input method commits anyway counts as typed, and nothing is composed.
//
// The menu bar taking the focus for an access key (Alt+E) leaves the
// selection as a menu opened with the mouse does, so that the 編集 items act
// on it.
class FilteredLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    using Rule = std::function<bool(QChar)>;
    // What the field keeps of a pasted or dropped text.
    using Hold = std::function<QString(QStringView pasted)>;

    FilteredLineEdit(const QString &text, Rule admits, QWidget *parent = nullptr);

    void setHold(Hold hold) { m_hold = std::move(hold); }

    // Pastes the clipboard's text, held by the field's rule, in place of the
    // selection, as Ctrl+V does.
    void pasteHeld(QClipboard::Mode mode = QClipboard::Clipboard);

    // Both ways of asking are answered, the event and the invokable method
    // that QInputMethod calls.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    Q_INVOKABLE QVariant inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

    // The line edit's own context menu, its paste held by the field's rule.
    QMenu *createHeldContextMenu();

private:
    bool admits(const QString &typed) const;
    QString held(const QString &pasted) const;

    Rule m_admits;
    Hold m_hold;
};
