#include "ui/boxtext.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

QString boxText(const QPlainTextEdit *box)
{
    // The raw text keeps what toPlainText() would alter (non-breaking spaces);
    // blocks are separated by U+2029 and Shift+Enter leaves U+2028.
    QString text = box->document()->toRawText();
    QString out;
    out.reserve(text.size() + text.size() / 16);
    for (const QChar c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            out += QLatin1String("\r\n");
        else
            out += c;
    }
    return out;
}

void setBoxText(QPlainTextEdit *box, const QString &text)
{
    QString plain = text;
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // One edit of the whole text, which Ctrl+Z takes back in one step;
    // setPlainText would forget everything the box held before.
    QTextCursor cursor = box->textCursor();
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(plain);
    cursor.endEditBlock();
    cursor.movePosition(QTextCursor::Start);
    box->setTextCursor(cursor);
}
