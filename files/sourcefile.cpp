#include "files/sourcefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

// Stateless: the end of the bytes is the end of the text, so a character cut
// off there is reported instead of waiting in the converter for more. The
// byte-order mark is handled before the converter sees the bytes.
constexpr QStringConverter::Flags DecodeFlags =
    QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

FileResult failure(const QString &path, const QString &reason)
{
    if (path.isEmpty())
        return FileResult::failure(QStringLiteral("ファイルを読み込めませんでした。\n") + reason);
    return FileResult::failure(QStringLiteral("ファイル「%1」を読み込めませんでした。\n%2")
                                   .arg(QDir::toNativeSeparators(path), reason));
}

} // namespace

QString endLinesWithCrLf(QStringView text)
{
    QString out;
    out.reserve(text.size() + text.size() / 32 + 2);
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        out += text.sliced(start, i - start);
        out += u"\r\n";
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size()) {
        out += text.sliced(start);
        out += u"\r\n";
    }
    return out;
}

QString decodeSourceText(const QByteArray &bytes, const char *codePage)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        QStringDecoder utf8(QStringConverter::Utf8, DecodeFlags);
        const QString text = utf8.decode(QByteArrayView(bytes).sliced(3));
        return endLinesWithCrLf(text);
    }

    QStringDecoder system(codePage, DecodeFlags);
    QString text = system.decode(bytes);
    if (system.hasError() && codePageIsUtf8(codePage)) {
        // Japanese home pages were written in code page 932; on a UTF-8
        // system their texts would otherwise come out as replacement marks.
        QStringDecoder japanese(JapaneseCodePage, DecodeFlags);
        if (japanese.isValid()) {
            QString asJapanese = japanese.decode(bytes);
            if (!japanese.hasError())
                text = std::move(asJapanese);
        }
    }
    return endLinesWithCrLf(text);
}

FileResult loadSourceFile(const QString &path, const char *codePage)
{
    if (path.isEmpty())
        return failure(path, QStringLiteral("ファイル名がありません。"));
    const QFileInfo info(path);
    if (!info.exists()) {
        if (!info.absoluteDir().exists())
            return failure(path, QStringLiteral("フォルダーが見つかりません。"));
        return failure(path, QStringLiteral("ファイルが見つかりません。"));
    }
    if (info.isDir())
        return failure(path, QStringLiteral("フォルダーです。ファイルを選んでください。"));
    // A pipe or a device would block the window or never end.
    if (!info.isFile())
        return failure(path, QStringLiteral("通常のファイルではありません。"));
    const QString tooLarge = QStringLiteral("ファイルが大きすぎます（%1 MiB まで）。")
                                 .arg(MaxSourceFileSize / (1024 * 1024));
    if (info.size() > MaxSourceFileSize)
        return failure(path, tooLarge);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (file.error() == QFileDevice::PermissionsError)
            return failure(path, QStringLiteral("読み取りの権限がありません。"));
        return failure(
            path, QStringLiteral("ファイルを開けませんでした（%1）。").arg(file.errorString()));
    }
    // Read in pieces up to the limit, in case the file grew since it was
    // measured or does not tell its size.
    QByteArray bytes;
    bytes.reserve(info.size());
    QByteArray piece(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 count = file.read(piece.data(), piece.size());
        if (count < 0)
            return failure(
                path, QStringLiteral("読み取りに失敗しました（%1）。").arg(file.errorString()));
        if (count == 0)
            break;
        if (bytes.size() + count > MaxSourceFileSize)
            return failure(path, tooLarge);
        bytes.append(piece.constData(), count);
    }
    file.close();
    return FileResult::success(decodeSourceText(bytes, codePage));
}
