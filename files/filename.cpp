#include "files/filename.h"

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

// The length of the UTF-8 character at the start of the bytes, 0 where they
// start none.
qsizetype utf8Length(QByteArrayView bytes)
{
    const uchar lead = uchar(bytes[0]);
    const qsizetype length = lead < 0x80                   ? 1
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
    if (length == 0 || length > bytes.size())
        return 0;
    for (qsizetype i = 1; i < length; ++i) {
        const uchar byte = uchar(bytes[i]);
        // The second byte's range is narrower after some leads.
        const uchar low = i > 1 ? 0x80 : lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
        const uchar high = i > 1 ? 0xBF : lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
        if (byte < low || byte > high)
            return 0;
    }
    return length;
}

} // namespace

QString fileNameFromNative(QByteArrayView name)
{
    if (name.isValidUtf8())
        return QFile::decodeName(name.toByteArray());
    QString path;
    path.reserve(name.size());
    while (!name.isEmpty()) {
        const qsizetype length = utf8Length(name);
        if (length == 0) {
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
