#include "ui/boxtext.h"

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

namespace {

// Qt's document does not survive running out of memory halfway through an
// insertion: its tables go on with memory they did not get. So the memory
// that the document will take, as measured (two bytes a character, twice
// over while its text grows, and 300 bytes a line, with room to spare), is
// asked for before it starts; a failure then is an exception like any other,
// and nothing has changed.
void askForDocumentMemory(const QString &text)
{
    const qsizetype lines = std::max(text.count(u'\n'), text.count(u'\r')) + 1;
    const qsizetype bytes = 2 * qsizetype(sizeof(QChar)) * text.size() + 400 * lines;
    ::operator delete(::operator new(bytes));
}

} // namespace

std::unique_ptr<QTextDocument> textDocument(const QString &text)
{
    askForDocumentMemory(text);
    auto document = std::make_unique<QTextDocument>();
    // Its text is no step of its own: Ctrl+Z goes back to the document before.
    document->setUndoRedoEnabled(false);
    QTextCursor(document.get()).insertText(text);
    document->setUndoRedoEnabled(true);
    return document;
}
