#pragma once

#include "files/fileresult.h"

#include <QString>

#include <functional>

class QPlainTextEdit;
class QWidget;

// Loads a source file into the box as 読み込み does. The file is read and
// decoded on a thread of its own, since loadSourceFile touches no widget and
// no shared state, and its text goes into the box on the window's thread in
// pieces, one step for Ctrl+Z, so that the window paints all the while. A load
// that takes longer than 0.3 s shows its progress in a modal dialog, whose
// cancel leaves the box as it was; until the load is done no input reaches the
// window, so no command runs meanwhile. On failure the box is not touched.
class SourceLoad
{
public:
    SourceLoad(QPlainTextEdit *box, QWidget *owner);

    // Runs on the reading thread once the file has been read; tests make a
    // load slow with it.
    std::function<void()> whileReading;

    // The error is empty for a cancel.
    FileResult run(const QString &path);

private:
    QPlainTextEdit *m_box;
    QWidget *m_owner;
};
