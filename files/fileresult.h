#pragma once

#include <QString>

#include <utility>

// What a load or a save came to. A failure carries a message for the user
// that names the file and the reason; a load also carries the text it read.
// A command that went through may still have something to tell the user: a
// load of a text with lines too long to type in quickly, a save that could
// not keep a set-id bit or kept a copy of an old content in place.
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
