#include "ui/filteredlineedit.h"

#include "ui/owncopy.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>
#include <new>

namespace {

// Whether a key press types its text into the field, so that the rule judges
// it. Keys that type nothing on the keyboards the program was made for (Tab,
// Delete, Escape) and Ctrl or Meta chords (copy, paste, undo, select all) are
// editing keys, even where X11 gives them a control character as text.
// Ctrl+Alt is AltGr on some keyboards, which does type.
bool typesCharacter(const QKeyEvent *event)
{
    if (event->text().isEmpty())
        return false;
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
    case Qt::Key_Escape:
        return false;
    default:
        break;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool altGr =
        modifiers.testFlag(Qt::ControlModifier) && modifiers.testFlag(Qt::AltModifier);
    return altGr || !(modifiers & (Qt::ControlModifier | Qt::MetaModifier));
}

} // namespace

FilteredLineEdit::FilteredLineEdit(const QString &text, Rule admits, QWidget *parent)
    : QLineEdit(text, parent)
    , m_admits(std::move(admits))
{}

bool FilteredLineEdit::admits(const QString &typed) const
{
    return std::all_of(typed.cbegin(), typed.cend(), m_admits);
}

QString FilteredLineEdit::held(const QString &pasted) const
{
    return m_hold ? m_hold(pasted) : pasted;
}

void FilteredLineEdit::pasteHeld(QClipboard::Mode mode)
{
    if (isReadOnly())
        return;
    QString text;
    try {
        // Asked for once: QClipboard::text hands over a copy of its own.
        text = held(QGuiApplication::clipboard()->text(mode));
    } catch (const std::bad_alloc &) {
        return; // memory short: the field stays as it was
    }
    if (!text.isEmpty())
        insert(text);
}

void FilteredLineEdit::keyPressEvent(QKeyEvent *event)
{
    if (typesCharacter(event) && !admits(event->text())) {
        event->accept(); // cancelled: the text stays as it is
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        // Ctrl+Shift+Insert pastes the selection on X11, as in Qt's own field.
        const bool selection = event->key() == Qt::Key_Insert &&
                               event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
                               QGuiApplication::clipboard()->supportsSelection();
        pasteHeld(selection ? QClipboard::Selection : QClipboard::Clipboard);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void FilteredLineEdit::focusOutEvent(QFocusEvent *event)
{
    const int start = selectionStart();
    const int length = selectionLength();
    const bool cursorAtStart = cursorPosition() == start;
    QLineEdit::focusOutEvent(event);
    if (event->reason() == Qt::MenuBarFocusReason && length > 0 && !hasSelectedText()) {
        if (cursorAtStart)
            setSelection(start + length, -length);
        else
            setSelection(start, length);
    }
}

void FilteredLineEdit::mouseReleaseEvent(QMouseEvent *event)
{
    // The middle button pastes X11's selection where it was pressed.
    if (event->button() == Qt::MiddleButton && !isReadOnly() &&
        QGuiApplication::clipboard()->supportsSelection()) {
        deselect();
        pasteHeld(QClipboard::Selection);
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void FilteredLineEdit::dropEvent(QDropEvent *event)
{
    dropOwnCopy(
        event, [this](QDropEvent *copy) { QLineEdit::dropEvent(copy); },
        [this](const QString &text) { return held(text); });
}

QMenu *FilteredLineEdit::createHeldContextMenu()
{
    QMenu *menu = createStandardContextMenu();
    // The paste item is the one that the line edit's own paste answers
    // (connected by name in Qt 6.4, by the member in later versions).
    for (QAction *action : menu->actions()) {
        if (disconnect(action, &QAction::triggered, this, &QLineEdit::paste) ||
            disconnect(action, SIGNAL(triggered()), this, SLOT(paste())))
            connect(action, &QAction::triggered, this, [this] { pasteHeld(); });
    }
    return menu;
}

void FilteredLineEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createHeldContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void FilteredLineEdit::inputMethodEvent(QInputMethodEvent *event)
{
    const QString committed = event->commitString();
    if (!committed.isEmpty() && admits(committed))
        insert(committed);
    event->accept();
}

QVariant FilteredLineEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    return inputMethodQuery(query, QVariant());
}

QVariant FilteredLineEdit::inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const
{
    // Answering this is what keeps an input method away: in Qt 6 a line
    // edit switches Qt::WA_InputMethodEnabled back on by itself.
    if (query == Qt::ImEnabled)
        return false;
    return QLineEdit::inputMethodQuery(query, argument);
}
