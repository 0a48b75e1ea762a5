#include "colour/colourfield.h"

#include "core/colourtext.h"
#include "ui/design.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <limits>

ColourField::ColourField(const QString &text, QWidget *parent)
    : FilteredLineEdit(text, admitsTypedCharacter, parent)
{
    setMaxLength(std::numeric_limits<int>::max());
    setHold(&ColourField::heldPaste);
    // Nested inside every write, so a writer goes on only once the colour is stored.
    connect(this, &QLineEdit::textChanged, this, &ColourField::Change);
}

void ColourField::bind(qint16 &red, qint16 &green, qint16 &blue, QLabel *swatch)
{
    m_red = &red;
    m_green = &green;
    m_blue = &blue;
    m_swatch = swatch;
}

QString ColourField::heldPaste(QStringView pasted)
{
    // The change handling reads a text of exactly six characters, and the
    // clean-up the first six digits: what a paste leaves after its sixth
    // digit and the one character that keeps the text longer than six, and
    // its other characters beyond a few dozen, can change neither.
    constexpr int Digits = 6;
    constexpr int Others = 64;
    QString kept;
    int digits = 0;
    int others = 0;
    for (QChar c : pasted) {
        if (digits == Digits) {
            kept += c;
            break;
        }
        // The digits the clean-up collects: ASCII's, of either case.
        if (c != u'\b' && admitsTypedCharacter(c)) {
            ++digits;
            kept += c;
        } else if (others < Others) {
            ++others;
            kept += c;
        }
    }
    return kept;
}

QSize ColourField::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    int widest = 0;
    for (QChar digit : QStringLiteral("0123456789ABCDEFabcdef"))
        widest = std::max(widest, metrics.horizontalAdvance(digit));
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect inside = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const QMargins margins = textMargins();
    // Qt's field keeps 2 pixels each side of its text, and one for the cursor.
    const int textMargin = 2;
    const int cursor = style()->pixelMetric(QStyle::PM_TextCursorWidth, &option, this);
    return QSize(6 * widest + 2 * textMargin + cursor + margins.left() + margins.right() + width() -
                     inside.width(),
                 metrics.height() + margins.top() + margins.bottom() + height() - inside.height());
}

void ColourField::Change()
{
    const std::optional<ColourComponents> colour = readColourText(text());
    if (!colour || !m_red)
        return;
    *m_red = static_cast<qint16>(colour->red);
    *m_green = static_cast<qint16>(colour->green);
    *m_blue = static_cast<qint16>(colour->blue);
    if (m_swatch)
        setBackgroundColour(m_swatch, toQColor(*colour));
}

void ColourField::LostFocus()
{
    // Writing the same text again raises no change, and needs none: the
    // colour already is the one read from it.
    setText(cleanColourText(text()));
}

void ColourField::focusOutEvent(QFocusEvent *event)
{
    FilteredLineEdit::focusOutEvent(event);
    // By now the focus widget is the control that receives the focus. A
    // popup, the menu bar or another window taking it is no leaving.
    switch (event->reason()) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
    case Qt::NoFocusReason:
        return;
    default:
        break;
    }
    const QWidget *next = QApplication::focusWidget();
    if (next && next != this && next->window() == window())
        LostFocus();
}

void ColourField::keyPressEvent(QKeyEvent *event)
{
    // Alt+Down opens a field's list on every desktop; here the list is the chooser.
    if (event->key() == Qt::Key_Down &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier) {
        event->accept();
        emit chooserAsked();
        return;
    }
    FilteredLineEdit::keyPressEvent(event);
}

void ColourField::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createHeldContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    QAction *choose = menu->addAction(QStringLiteral("色の選択..."));
    choose->setObjectName(QStringLiteral("chooseColour"));
    // Queued: the chooser opens once the menu has closed and given the focus back.
    connect(choose, &QAction::triggered, this, &ColourField::chooserAsked, Qt::QueuedConnection);
    menu->popup(event->globalPos());
}

bool ColourField::isWindowShortcut(const QKeyEvent *event) const
{
    const QKeySequence pressed(
        QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key())));
    const QList<QAction *> actions = window()->findChildren<QAction *>();
    return std::any_of(actions.cbegin(), actions.cend(), [&](const QAction *action) {
        return action->isEnabled() && action->shortcutContext() != Qt::WidgetShortcut &&
               action->shortcuts().contains(pressed);
    });
}

bool ColourField::event(QEvent *event)
{
    // A line edit claims some Ctrl keys as its own (Ctrl+U clears the line on
    // X11); the window's enabled commands win over them. Disabled items'
    // keys stay the field's editing keys.
    if (event->type() == QEvent::ShortcutOverride &&
        isWindowShortcut(static_cast<QKeyEvent *>(event))) {
        event->ignore();
        return true;
    }
    return FilteredLineEdit::event(event);
}
