#pragma once

#include <QString>

#include <utility>

// What a load or a save came to. A failure carries a message for the user
// that names the file and the reason; a load also carries the text it read.
// A save that succeeded may still have something to tell the user: what it
// could not keep, or a copy of an old content that it left in place.
struct FileResult {
    bool ok = false;
    QString text;
    QString error;
    QString notice;

    static FileResult success(QString text = {}) { return {true, std::move(text), {}, {}}; }
    static FileResult failure(QString error) { return {false, {}, std::move(error), {}}; }
};
