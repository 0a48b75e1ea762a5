#pragma once

#include <QString>

#include <utility>

// What a load or a save came to. A failure carries a message for the user
// that names the file and the reason; a load also carries the text it read,
// and a notice for the user when the text loaded but will be slow to edit.
struct FileResult {
    bool ok = false;
    QString text;
    QString error;
    QString notice = {};

    static FileResult success(QString text = {}, QString notice = {})
    {
        return {true, std::move(text), {}, std::move(notice)};
    }
    static FileResult failure(QString error) { return {false, {}, std::move(error)}; }
};
