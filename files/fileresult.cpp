/*
 * Builds a two-line failure: the text with the path in it, or unnamed for an empty path, then the
 * reason.
 */
#include "files/fileresult.h"

#include <QDir>

FileResult fileFailure(const QString &path, const QString &failed, const QString &unnamed,
                       const QString &reason)
{
    const QString what = path.isEmpty() ? unnamed : failed.arg(QDir::toNativeSeparators(path));
    return FileResult::failure(what + QLatin1Char('\n') + reason);
}
