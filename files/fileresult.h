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
