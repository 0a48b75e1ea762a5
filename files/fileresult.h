#pragma once

#include <QString>

#include <utility>

// What a load or a save came to. A failure carries a message for the user
// that names the file and the reason; a load also carries the text it read.
struct FileResult {
    bool ok = false;
    QString text;
    QString error;

    static FileResult success(QString text = {}) { return {true, std::move(text), {}}; }
    static FileResult failure(QString error) { return {false, {}, std::move(error)}; }
};

// The failure of a load or a save: failed says what failed with %1 for the
// file's name, unnamed says the same of a file without a name, and the reason
// follows on a line of its own.
FileResult fileFailure(const QString &path, const QString &failed, const QString &unnamed,
                       const QString &reason);
