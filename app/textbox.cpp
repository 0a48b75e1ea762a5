#include "app/textbox.h"

#include "files/textlimits.h"

#include <QLocale>
#include <QMimeData>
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

TextBox::TextBox(Refusal refused, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_refused(std::move(refused))
{}

void TextBox::insertFromMimeData(const QMimeData *source)
{
    if (source->hasText()) {
        const QString reason = refusedInsertion(textCursor(), source->text());
        if (!reason.isEmpty()) {
            m_refused(QStringLiteral("貼り付けられませんでした。\n") + reason);
            return;
        }
    }
    QPlainTextEdit::insertFromMimeData(source);
}
