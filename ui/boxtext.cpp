#include "ui/boxtext.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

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
    setBoxTextPiece(box, text, true);
}

void setBoxTextPiece(QPlainTextEdit *box, const QString &piece, bool first)
{
    // The cursor's insertion ends a line at CR LF, CR or LF in one pass.
    QTextCursor cursor(box->document());
    if (first) {
        cursor.beginEditBlock();
        cursor.select(QTextCursor::Document);
    } else {
        cursor.movePosition(QTextCursor::End);
        cursor.joinPreviousEditBlock();
    }
    cursor.insertText(piece);
    cursor.endEditBlock();
    box->moveCursor(QTextCursor::Start);
}
