#pragma once

#include "core/backgroundjob.h"
#include "files/sourcefile.h"

#include <QString>

#include <functional>

class TextBox;

// Loads a source file into the box as 読み込み does, as a job of the box's: the
// file is read, decoded and made into the box's next document off the
// window's thread, since none of that touches a widget or shared state; the
// window's thread then shows that document at once, one step for Ctrl+Z. On
// failure or a cancel the box is not touched. done is told what the load came
// to, with an empty error for a cancel. whileReading runs on the job's thread
// once the file is read and made into the box's next document, the last
// moment a cancel can come; tests make a load slow with it. The file is read
// in the encoding given (Automatic: found out from its bytes); the result
// tells the encoding it was read in, and whether the file was read whole.
BackgroundJob *startSourceLoad(TextBox *box, const QString &path,
                               std::function<void(const SourceFileResult &loaded)> done,
                               std::function<void()> whileReading = {},
                               SourceEncoding encoding = SourceEncoding::Automatic);
