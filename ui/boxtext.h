#pragma once

#include <QString>

class QPlainTextEdit;

// The text of a multi-line box as the rest of the program sees it: its lines
// joined by CR LF. Every reader and writer of Text1 and Text2 goes through
// these two, so no conversion depends on how the widget stores its lines.
// Writing replaces the whole text as one step of the box's undo history.
QString boxText(const QPlainTextEdit *box);
void setBoxText(QPlainTextEdit *box, const QString &text);
