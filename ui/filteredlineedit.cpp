#include "ui/filteredlineedit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

#include <algorithm>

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

void FilteredLineEdit::keyPressEvent(QKeyEvent *event)
{
    if (typesCharacter(event) && !admits(event->text())) {
        event->accept(); // cancelled: the text stays as it is
        return;
    }
    QLineEdit::keyPressEvent(event);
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
