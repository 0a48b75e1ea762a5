#include "ui/textbox.h"

#include "ui/boxtext.h"
#include "ui/colouremoji.h"
#include "ui/owncopy.h"

#include "files/textlimits.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>
#include <new>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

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
    const bool emptyLastBlock =
        last.next().isValid()
            ? document->lastBlock().length() <= 1
            : joined.isEmpty() || joined.endsWith(u'\n') || joined.endsWith(u'\r');
    if (characters > MaxTextLength)
        return textLengthReason();
    if (blocks - (emptyLastBlock ? 1 : 0) > MaxTextLines)
        return lineLimitReason(LineLimit::TooManyLines);
    return lineLimitReason(exceededLineLimit(joined));
}

TextBox::TextBox(QWidget *parent)
    : QPlainTextEdit(parent)
{
    // Every document of the box is made as a replace makes it, the first too.
    show(textDocument(QString()));
}

TextBox::~TextBox() = default;

void TextBox::show(std::unique_ptr<QTextDocument> document)
{
    QTextDocument *old = this->document();
    document->setDefaultFont(old->defaultFont());
    document->setDefaultTextOption(old->defaultTextOption());
    document->setDocumentMargin(old->documentMargin());
    document->setDocumentLayout(new EmojiTextLayout(document.get()));
    document->setParent(this);
    // Typing after Ctrl+Z has gone back across a replace leaves nothing to redo.
    connect(document.get(), &QTextDocument::undoCommandAdded, this, &TextBox::dropNewer);
    connect(document.get(), &QTextDocument::contentsChanged, this, &TextBox::contentsChanged);
    const bool oldIsOurs = old->parent() == this;
    m_linesInView.forget();
    setDocument(document.release());
    if (oldIsOurs)
        delete old;
    moveCursor(QTextCursor::Start);
    emit contentsChanged();
#ifdef __GLIBC__
    // The old text's memory, which glibc would keep in its heaps, back to the
    // system: however often a large file is loaded, the box takes no more.
    malloc_trim(0);
#endif
}

void TextBox::dropNewer()
{
    if (m_otherIsNewer) {
        m_other = QString();
        m_otherMeaning = QVariant();
        m_hasOther = false;
    }
}

void TextBox::replaceDocument(std::unique_ptr<QTextDocument> document, QVariant meaning)
{
    m_other = this->document()->toRawText();
    m_otherMeaning = std::exchange(m_meaning, std::move(meaning));
    m_hasOther = true;
    m_otherIsNewer = false;
    show(std::move(document));
}

void TextBox::cross()
{
    // The keys and the menu that ask for it are no place for an exception.
    try {
        QString shown = document()->toRawText();
        std::unique_ptr<QTextDocument> other = textDocument(m_other);
        // The meaning goes with its text, before the box says it changed.
        std::swap(m_meaning, m_otherMeaning);
        show(std::move(other));
        m_other = std::move(shown);
        m_otherIsNewer = !m_otherIsNewer;
    } catch (const std::bad_alloc &) {
        if (m_refused)
            m_refused(QStringLiteral("元に戻せませんでした。\nメモリが足りません。"));
    }
}

bool TextBox::canUndo() const
{
    return document()->isUndoAvailable() || (m_hasOther && !m_otherIsNewer);
}

bool TextBox::canRedo() const
{
    return document()->isRedoAvailable() || (m_hasOther && m_otherIsNewer);
}

void TextBox::undoStep()
{
    if (document()->isUndoAvailable())
        undo();
    else if (m_hasOther && !m_otherIsNewer)
        cross();
}

void TextBox::redoStep()
{
    if (document()->isRedoAvailable())
        redo();
    else if (m_hasOther && m_otherIsNewer)
        cross();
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
        connect(action, &QAction::triggered, this,
                undoing ? &TextBox::undoStep : &TextBox::redoStep);
        action->setEnabled(undoing ? canUndo() : canRedo());
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TextBox::insertFromMimeData(const QMimeData *source)
{
    // The clipboard's data and a drag's belong to Qt and to the program that
    // offered them, which may answer once and go, or never answer: the text
    // is asked for once, and only the box's own copy is read after that.
    QString text;
    QString reason;
    try {
        text = source->text();
        if (text.isEmpty()) // no text among what is offered: the box stays as it was
            return;
        reason = refusedInsertion(textCursor(), text);
    } catch (const std::bad_alloc &) {
        reason = QStringLiteral("メモリが足りません。");
    }
    if (!reason.isEmpty()) {
        if (m_refused)
            m_refused(QStringLiteral("貼り付けられませんでした。\n") + reason);
        return;
    }
    QMimeData own;
    own.setText(text);
    QPlainTextEdit::insertFromMimeData(&own);
}

void TextBox::dropEvent(QDropEvent *event)
{
    dropOwnCopy(event, [this](QDropEvent *copy) { QPlainTextEdit::dropEvent(copy); });
}

void TextBox::paintEvent(QPaintEvent *event)
{
    const QTextBlock first = firstVisibleBlock();
    m_linesInView.keep(this, first, blockBoundingGeometry(first).translated(contentOffset()).top());
    QPlainTextEdit::paintEvent(event);
    // Colour emoji over the stand-in's glyphs, and the cursor, as Qt draws
    // it, over them: only where and when the box drew it.
    const QAbstractTextDocumentLayout::PaintContext context = getPaintContext();
    const bool cursorShown =
        (!isReadOnly() || textInteractionFlags() & Qt::TextSelectableByKeyboard) &&
        !overwriteMode();
    QPainter painter(viewport());
    painter.setPen(context.palette.text().color());
    m_linesInView.drawEmoji(painter, this, contentOffset(), event->rect(),
                            cursorShown ? context.cursorPosition : -1, cursorWidth());
}

QMimeData *TextBox::createMimeDataFromSelection() const
{
    try {
        return selectionMimeData();
    } catch (const std::bad_alloc &) {
        if (m_refused)
            m_refused(QStringLiteral("コピーできませんでした。\nメモリが足りません。"));
        return nullptr;
    }
}

QMimeData *TextBox::selectionMimeData() const
{
    // The selection's own characters: Qt's copy of a plain text box makes a
    // no-break space a blank, and a pasted page's spacing collapses.
    QString text = textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    return data.release();
}

void setBoxText(TextBox *box, const QString &text)
{
    box->replaceDocument(textDocument(text));
}
