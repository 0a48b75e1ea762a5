#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

namespace saving {

// The name that the path leads to, following links as the kernel would, so
// that a replacement lands on the file they lead to; what is there, or why
// it cannot be followed. A name of nothing yet has st_mode 0.
struct Resolved {
    QByteArray name;
    struct stat info {
    };
    QString failure;
};

Resolved resolve(const QString &path);

} // namespace saving
