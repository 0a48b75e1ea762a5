#include "ui/textbox.h"

#include "ui/boxtext.h"

#include "files/textlimits.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

QString refusedInsertion(const QTextCursor &cursor, QStringView text)
{
    const QTextDocument *document = cursor.document();
    const QTextBlock first = document->findBlock(cursor.selectionStart());
    const QTextBlock last = document->findBlock(cursor.selectionEnd());
    // The lines that the insertion makes, with what it leaves of the lines at
    // either end of the selection; the box's other lines stay as they are.
    QString joined = first.text().first(cursor.selectionStart() - first.position());
    joined += text;
    joined += last.text().sliced(cursor.selectionEnd() - last.position());
    qsizetype joinedBlocks = 1;
    for (qsizetype i = 0; i < joined.size(); ++i) {
        const bool crLf = joined[i] == u'\r' && i + 1 < joined.size() && joined[i + 1] == u'\n';
        joinedBlocks += !crLf && (joined[i] == u'\r' || joined[i] == u'\n');
    }
    const qsizetype blocks =
        document->blockCount() - (last.blockNumber() - first.blockNumber() + 1) + joinedBlocks;

    // As the box's text reads, its blocks joined by CR LF, and as a load
    // counts its lines: an empty last block ends no line.
    const qsizetype characters = document->characterCount() - 1 -
                                 (cursor.selectionEnd() - cursor.selectionStart()) + text.size() +
                                 blocks - 1;
    const bool emptyLastBlock = last.next().isValid()
                                    ? document->lastBlock().length() <= 1
                                    : joined.isEmpty() || joined.endsWith(u'\n') ||
                                          joined.endsWith(u'\r');
    if (characters > MaxTextLength)
        return QStringLiteral("文字数が多すぎます（%1 文字まで）。")
            .arg(QLocale(QLocale::Japanese).toString(qlonglong(MaxTextLength)));
    if (blocks - (emptyLastBlock ? 1 : 0) > MaxTextLines)
        return lineLimitReason(LineLimit::TooManyLines);
    return lineLimitReason(exceededLineLimit(joined));
}

TextBox::TextBox(QWidget *parent)
    : QPlainTextEdit(parent)
{
    // The first document belongs to Qt's editor inside the box, which would
    // delete it at the first replace; one of the box's own takes its place,
    // so that Ctrl+Z can go back to it.
    show(textDocument(QString()));
}

TextBox::~TextBox() = default;

std::unique_ptr<QTextDocument> TextBox::show(std::unique_ptr<QTextDocument> document)
{
    QTextDocument *old = this->document();
    document->setDefaultFont(old->defaultFont());
    document->setDefaultTextOption(old->defaultTextOption());
    document->setDocumentMargin(old->documentMargin());
    if (!document->findChild<QPlainTextDocumentLayout *>(QString(), Qt::FindDirectChildrenOnly))
        document->setDocumentLayout(new QPlainTextDocumentLayout(document.get()));
    document->setParent(this);
    // Typing after Ctrl+Z has gone back across a replace leaves nothing to redo.
    connect(document.get(), &QTextDocument::undoCommandAdded, this, &TextBox::dropNewer,
            Qt::UniqueConnection);
    const bool oldIsOurs = old->parent() == this;
    setDocument(document.release());
    moveCursor(QTextCursor::Start);
    if (!oldIsOurs)
        return nullptr;
    old->setParent(nullptr);
    return std::unique_ptr<QTextDocument>(old);
}

void TextBox::dropNewer()
{
    if (m_otherIsNewer)
        m_other.reset();
}

void TextBox::replaceDocument(std::unique_ptr<QTextDocument> document)
{
    m_other = show(std::move(document));
    m_otherIsNewer = false;
}

bool TextBox::canUndo() const
{
    return document()->isUndoAvailable() || (m_other && !m_otherIsNewer);
}

bool TextBox::canRedo() const
{
    return document()->isRedoAvailable() || (m_other && m_otherIsNewer);
}

void TextBox::undoStep()
{
    if (document()->isUndoAvailable()) {
        undo();
    } else if (m_other && !m_otherIsNewer) {
        m_other = show(std::move(m_other));
        m_otherIsNewer = true;
    }
}

void TextBox::redoStep()
{
    if (document()->isRedoAvailable()) {
        redo();
    } else if (m_other && m_otherIsNewer) {
        m_other = show(std::move(m_other));
        m_otherIsNewer = false;
    }
}

void TextBox::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Undo)) {
        undoStep();
        event->accept();
    } else if (event->matches(QKeySequence::Redo)) {
        redoStep();
        event->accept();
    } else {
        QPlainTextEdit::keyPressEvent(event);
    }
}

void TextBox::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu(event->pos());
    for (QAction *action : menu->actions()) {
        const bool undoing = action->objectName() == QLatin1String("edit-undo");
        if (!undoing && action->objectName() != QLatin1String("edit-redo"))
            continue;
        action->disconnect();
        connect(action, &QAction::triggered, this, undoing ? &TextBox::undoStep : &TextBox::redoStep);
        action->setEnabled(undoing ? canUndo() : canRedo());
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TextBox::insertFromMimeData(const QMimeData *source)
{
    if (source->hasText()) {
        const QString reason = refusedInsertion(textCursor(), source->text());
        if (!reason.isEmpty()) {
            if (m_refused)
                m_refused(QStringLiteral("貼り付けられませんでした。\n") + reason);
            return;
        }
    }
    QPlainTextEdit::insertFromMimeData(source);
}
