#pragma once

#include <QString>
#include <QStringView>

#include <memory>

class QPlainTextEdit;
class QTextDocument;

// The text of a multi-line box as the rest of the program sees it: its lines
// joined by CR LF. Every reader and writer of Text1 and Text2 goes through
// these, so no conversion depends on how the widget stores its lines.
QString boxText(const QPlainTextEdit *box);

// The box's lines as boxText joins them: the document's own separators,
// U+2029 between blocks and U+2028 that Shift+Enter leaves, become CR LF.
QString withCrLf(QStringView documentText);

// A box's next document, holding the text: made on any thread and without a
// layout, so that nothing in it is drawn until a box shows it. CR LF, a lone
// CR and a lone LF each end a line. Memory that runs short throws
// std::bad_alloc before anything is made.
std::unique_ptr<QTextDocument> textDocument(const QString &text);
