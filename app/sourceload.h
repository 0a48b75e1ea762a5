#pragma once

#include "files/sourcefile.h"

#include <QString>

#include <functional>

class TextBox;
class QWidget;

// Loads a source file into the box as 読み込み does. The file is read,
// decoded and made into the box's next document on a worker thread, since
// none of that touches a widget or shared state; the window's thread then
// shows that document at once, one step for Ctrl+Z. A load that takes longer
// than 0.3 s shows its progress in a modal dialog, whose cancel leaves the box
// as it was; until the load is done no input reaches the window, so no
// command runs meanwhile, while the window keeps painting. On failure the box
// is not touched.
class SourceLoad
{
public:
    SourceLoad(TextBox *box, QWidget *owner);

    // Runs on the worker thread once the file has been read, decoded and made
    // into the box's next document, the last moment a cancel can come; tests
    // make a load slow with it.
    std::function<void()> whileReading;

    // Reads the file in the encoding given (Automatic: found out from its
    // bytes). The error is empty for a cancel; the result tells the encoding
    // the text was read in, and whether the file was read whole.
    SourceFileResult run(const QString &path,
                         SourceEncoding encoding = SourceEncoding::Automatic);

private:
    TextBox *m_box;
    QWidget *m_owner;
};
