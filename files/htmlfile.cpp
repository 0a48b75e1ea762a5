#include "files/htmlfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <optional>

#ifdef Q_OS_UNIX
#include <filesystem>
#endif

namespace {

constexpr QStringConverter::Flags Flags = QStringConverter::Flag::Stateless;
// Read back, a U+FEFF that begins a piece is a character like any other.
constexpr QStringConverter::Flags ReadBackFlags =
    QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

// The bytes of text, or nothing if the code page cannot carry it exactly:
// some converters map a missing character to a look-alike (é to e) without
// reporting an error, and only reading the bytes back shows it.
std::optional<QByteArray> encodeExactly(QStringView text, const char *codePage)
{
    QStringEncoder encoder(codePage, Flags);
    const QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    QStringDecoder decoder(codePage, ReadBackFlags);
    const QString back = decoder.decode(bytes);
    if (decoder.hasError() || back != text)
        return std::nullopt;
    return bytes;
}

// Halves a piece that does not encode until the characters that cannot be
// encoded stand alone; they become references. A converter's error report
// cannot be cleared, so each piece gets converters of its own, and halving
// keeps them few when only a few characters are missing.
void appendEncoded(QByteArray &out, QStringView text, const char *codePage)
{
    if (text.isEmpty())
        return;
    if (const std::optional<QByteArray> bytes = encodeExactly(text, codePage)) {
        out += *bytes;
        return;
    }
    const bool pair =
        text.size() >= 2 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate();
    if (text.size() == (pair ? 2 : 1)) {
        const char32_t code =
            pair ? QChar::surrogateToUcs4(text.at(0), text.at(1)) : char32_t(text.at(0).unicode());
        out += "&#" + QByteArray::number(quint32(code)) + ';';
        return;
    }
    qsizetype middle = text.size() / 2;
    if (text.at(middle).isLowSurrogate() && text.at(middle - 1).isHighSurrogate())
        ++middle;
    appendEncoded(out, text.first(middle), codePage);
    appendEncoded(out, text.sliced(middle), codePage);
}

// UTF-8 holds every character of valid UTF-16, so what encodes without an
// error comes back exactly and is not read back; only a lone surrogate does
// not encode, and a piece that holds one is halved like any other. The text
// goes in pieces through one small buffer; no piece ends inside a surrogate
// pair.
template <typename Write> bool writeUtf8(QStringView text, const char *codePage, Write &write)
{
    constexpr qsizetype PieceLength = 64 * 1024;
    QByteArray buffer(QStringEncoder(codePage, Flags).requiredSpace(PieceLength),
                      Qt::Uninitialized);
    while (!text.isEmpty()) {
        qsizetype length = std::min(PieceLength, text.size());
        if (length < text.size() && text.at(length - 1).isHighSurrogate())
            --length;
        const QStringView piece = text.first(length);
        text = text.sliced(length);

        QStringEncoder encoder(codePage, Flags);
        const char *end = encoder.appendToBuffer(buffer.data(), piece);
        if (!encoder.hasError()) {
            if (!write(QByteArrayView(buffer.constData(), end - buffer.constData())))
                return false;
            continue;
        }
        QByteArray bytes;
        appendEncoded(bytes, piece, codePage);
        if (!write(bytes))
            return false;
    }
    return true;
}

// Hands the bytes of the result file to write, piece by piece, until it fails.
template <typename Write> bool writeHtml(QStringView text, const char *codePage, Write &&write)
{
    // The tags and line breaks are ASCII, which every narrow code page shares.
    if (!write(QByteArrayView("<html>\r\n")))
        return false;
    if (codePageIsUtf8(codePage)) {
        if (!writeUtf8(text, codePage, write))
            return false;
    } else {
        QByteArray bytes;
        appendEncoded(bytes, text, codePage);
        if (!write(bytes))
            return false;
    }
    return write(QByteArrayView("\r\n</html>\r\n"));
}

FileResult failure(const QString &path, const QString &reason)
{
    return fileFailure(path, QStringLiteral("ファイル「%1」に保存できませんでした。"),
                       QStringLiteral("ファイルを保存できませんでした。"), reason);
}

QString writeFailed(const QFileDevice &file)
{
    if (file.error() == QFileDevice::ResourceError)
        return QStringLiteral("書き込みに失敗しました。ディスクに空きがありません。");
    return QStringLiteral("書き込みに失敗しました（%1）。").arg(file.errorString());
}

// A write may stop short without an error (a full disk, a size limit);
// writing the rest then fails at once, and the error tells why.
bool writeAll(QFileDevice &file, QByteArrayView bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 count = file.write(bytes.constData() + done, bytes.size() - done);
        if (count <= 0)
            return false;
        done += count;
    }
    return true;
}

bool isCharacterDevice(const QString &path)
{
#ifdef Q_OS_UNIX
    std::error_code error;
    return std::filesystem::is_character_file(QFile::encodeName(path).toStdString(), error);
#else
    Q_UNUSED(path);
    return false;
#endif
}

} // namespace

QByteArray encodeHtmlFile(const QString &text, const char *codePage)
{
    QByteArray out;
    out.reserve(text.size() + 19);
    writeHtml(text, codePage, [&out](QByteArrayView bytes) {
        out.append(bytes);
        return true;
    });
    return out;
}

FileResult saveHtmlFile(const QString &path, const QString &text, const char *codePage)
{
    if (path.isEmpty())
        return failure(path, QStringLiteral("ファイル名がありません。"));
    const QFileInfo info(path);
    if (info.isDir())
        return failure(path, QStringLiteral("同じ名前のフォルダーがあります。"));
    if (!info.absoluteDir().exists())
        return failure(path, QStringLiteral("フォルダーが見つかりません。"));
    if (info.exists() && !info.isWritable())
        return failure(path, QStringLiteral("書き込みの権限がありません。"));

    if (info.exists() && !info.isFile()) {
        // Renaming a new file over a device would remove the device; a pipe
        // would block the window until something reads it.
        if (!isCharacterDevice(path))
            return failure(path, QStringLiteral("通常のファイルではありません。"));
        QFile device(path);
        if (!device.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return failure(path,
                           QStringLiteral("開けませんでした（%1）。").arg(device.errorString()));
        if (!writeHtml(text, codePage,
                       [&device](QByteArrayView bytes) { return writeAll(device, bytes); }))
            return failure(path, writeFailed(device));
        return FileResult::success();
    }

    // Unbuffered, so every write reaches the file here and is checked.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failure(
            path, QStringLiteral("ファイルを作れませんでした（%1）。").arg(file.errorString()));
    // Without a commit the new file is dropped and the old one stays.
    if (!writeHtml(text, codePage, [&file](QByteArrayView bytes) { return writeAll(file, bytes); }))
        return failure(path, writeFailed(file));
    if (!file.commit())
        return failure(
            path,
            QStringLiteral("ファイルを置き換えられませんでした（%1）。").arg(file.errorString()));
    return FileResult::success();
}
