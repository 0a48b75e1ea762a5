#pragma once

#include <QString>
#include <QStringView>

class QPlainTextEdit;

// The text of a multi-line box as the rest of the program sees it: its lines
// joined by CR LF. Every reader and writer of Text1 and Text2 goes through
// these, so no conversion depends on how the widget stores its lines.
QString boxText(const QPlainTextEdit *box);

// The box's lines as boxText joins them: the document's own separators,
// U+2029 between blocks and U+2028 that Shift+Enter leaves, become CR LF.
QString withCrLf(QStringView documentText);

// Replaces the whole text as one step that Ctrl+Z undoes, and leaves the
// cursor at the start, where the view shows the text from its first line.
// CR LF, a lone CR and a lone LF each end a line.
void setBoxText(QPlainTextEdit *box, const QString &text);

// The same in pieces, so that the window can paint between them: the first
// piece replaces the text, each later one is added at its end, all of them
// in the one step that Ctrl+Z undoes. A piece must not end between CR and LF.
void setBoxTextPiece(QPlainTextEdit *box, const QString &piece, bool first);
