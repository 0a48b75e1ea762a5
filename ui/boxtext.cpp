#include "ui/boxtext.h"

#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <new>

QString boxText(const QPlainTextEdit *box)
{
    // The raw text keeps what toPlainText() would alter (non-breaking spaces).
    return withCrLf(box->document()->toRawText());
}

QString withCrLf(QStringView documentText)
{
    // The runs between separators are copied whole.
    QString text;
    text.reserve(documentText.size() + documentText.size() / 16);
    qsizetype start = 0;
    for (qsizetype i = 0; i < documentText.size(); ++i) {
        const QChar c = documentText[i];
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            text += documentText.sliced(start, i - start);
            text += u"\r\n";
            start = i + 1;
        }
    }
    text += documentText.sliced(start);
    return text;
}

void setBoxText(QPlainTextEdit *box, const QString &text)
{
    showDocument(box, replacingDocument(box->document()->toRawText(), text));
}

namespace {

// Qt's document does not survive running out of memory halfway through an
// insertion: its tables go on with memory they did not get. So the memory
// that the document will take, as measured (two bytes for every character of
// both texts, twice over while its text grows, and 300 bytes a line, with
// room to spare), is asked for before it starts; a failure then is an
// exception like any other, and nothing has changed.
void askForDocumentMemory(const QString &oldRawText, const QString &text)
{
    const qsizetype lines = std::count(oldRawText.begin(), oldRawText.end(), QChar::ParagraphSeparator) +
                            std::max(text.count(u'\n'), text.count(u'\r')) + 2;
    const qsizetype bytes =
        2 * qsizetype(sizeof(QChar)) * (oldRawText.size() + text.size()) + 400 * lines;
    ::operator delete(::operator new(bytes));
}

} // namespace

std::unique_ptr<QTextDocument> replacingDocument(const QString &oldRawText, const QString &text)
{
    askForDocumentMemory(oldRawText, text);
    auto document = std::make_unique<QTextDocument>();
    // The old text as it stood, which is no step of its own.
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document.get());
    cursor.insertText(oldRawText);
    document->setUndoRedoEnabled(true);
    // The cursor's insertion ends a line at CR LF, CR or LF in one pass.
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    cursor.endEditBlock();
    return document;
}

void showDocument(QPlainTextEdit *box, std::unique_ptr<QTextDocument> document)
{
    QTextDocument *old = box->document();
    document->setDefaultFont(old->defaultFont());
    document->setDefaultTextOption(old->defaultTextOption());
    document->setDocumentMargin(old->documentMargin());
    document->setDocumentLayout(new QPlainTextDocumentLayout(document.get()));
    document->setParent(box);
    // The box's first document belongs to the box's own editor, which deletes
    // it as it lets it go; those set here belong to the box.
    const bool oldIsOurs = old->parent() == box;
    box->setDocument(document.release());
    if (oldIsOurs)
        delete old;
    box->moveCursor(QTextCursor::Start);
}
