#include "files/filename.h"

#include "files/utf8.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

constexpr char16_t FirstEscape = 0xDC80; // for the byte 0x80
constexpr char16_t LastEscape = 0xDCFF;  // for the byte 0xFF

bool isEscape(QChar c)
{
    return c.unicode() >= FirstEscape && c.unicode() <= LastEscape;
}

} // namespace

QString fileNameFromNative(QByteArrayView name)
{
    if (name.isValidUtf8())
        return QFile::decodeName(name.toByteArray());
    QString path;
    path.reserve(name.size());
    while (!name.isEmpty()) {
        const Utf8Start start = utf8Start(name);
        const qsizetype length = start.length;
        if (length == 0 || start.fitting < length) {
            path += QChar(char16_t(0xDC00 + uchar(name[0])));
            name = name.sliced(1);
        } else {
            path += QString::fromUtf8(name.first(length));
            name = name.sliced(length);
        }
    }
    return path;
}

QByteArray nativeFileName(const QString &path)
{
    if (std::none_of(path.begin(), path.end(), isEscape))
        return QFile::encodeName(path);
    QByteArray name;
    name.reserve(path.size());
    qsizetype start = 0; // of the text since the last escape
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !isEscape(path[i]))
            continue;
        name += QStringView(path).sliced(start, i - start).toUtf8();
        if (i < path.size())
            name += char(path[i].unicode() - 0xDC00);
        start = i + 1;
    }
    return name;
}

QString fileNameFromUrl(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    // The path as the address has it, every byte that is not UTF-8 still %XX.
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
    const QString path = fileNameFromNative(QByteArray::fromPercentEncoding(encoded));
    // A host other than this one is a share, as QUrl::toLocalFile has it.
    if (!url.host().isEmpty())
        return QStringLiteral("//") + url.host() + path;
    return path;
}

QString displayFileName(const QString &path)
{
    QString shown = QDir::toNativeSeparators(path);
    for (QChar &c : shown) {
        if (isEscape(c))
            c = QChar::ReplacementCharacter;
    }
    return shown;
}
