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

// Replaces the whole text as one step that Ctrl+Z undoes, and leaves the
// cursor at the start, where the view shows the text from its first line.
// CR LF, a lone CR and a lone LF each end a line. The steps before it are
// dropped, so that the box holds no more than its old and its new text however
// often it is replaced.
void setBoxText(QPlainTextEdit *box, const QString &text);

// The two halves of setBoxText, for a text too large to be put together on the
// window's thread: a document that holds a box's old text, given as the box's
// document gives it (toRawText), and as its one step the replacement, made on
// any thread and without a layout, so that nothing in it is drawn until a box
// shows it. Memory that runs short throws std::bad_alloc before anything is
// made...
std::unique_ptr<QTextDocument> replacingDocument(const QString &oldRawText, const QString &text);

// ... and that document shown in the box in place of its own, at once.
void showDocument(QPlainTextEdit *box, std::unique_ptr<QTextDocument> document);
