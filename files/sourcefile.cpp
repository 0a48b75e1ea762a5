#include "files/sourcefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// Stateless: the end of the bytes is the end of the text, so a character cut
// off there is reported instead of waiting in the converter for more. The
// byte-order mark is handled before the converter sees the bytes.
constexpr QStringConverter::Flags DecodeFlags =
    QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

constexpr QByteArrayView Bom("\xEF\xBB\xBF");

struct Utf8Text {
    QString text;
    bool valid;
};

// UTF-8, with a replacement character for each byte that is not. The faster
// QString::fromUtf8 is used where it can be: it would drop a leading U+FEFF,
// which here is a character. It marks every invalid byte, so only bytes whose
// text holds a replacement character need checking.
Utf8Text decodeUtf8(QByteArrayView bytes)
{
    if (bytes.startsWith(Bom)) {
        QStringDecoder utf8(QStringConverter::Utf8, DecodeFlags);
        QString text = utf8.decode(bytes);
        return {std::move(text), !utf8.hasError()};
    }
    QString text = QString::fromUtf8(bytes);
    const bool valid = !text.contains(QChar::ReplacementCharacter) || bytes.isValidUtf8();
    return {std::move(text), valid};
}

// False when the start of the bytes already shows they are not UTF-8, so that
// code page 932 is not first decoded as UTF-8 whole.
bool mayBeUtf8(QByteArrayView bytes)
{
    constexpr qsizetype Start = 64 * 1024;
    if (bytes.size() <= Start)
        return true;
    // Cut where a character starts, so that the cut makes no error of its
    // own; UTF-8 has at most three continuation bytes in a row.
    qsizetype cut = Start;
    for (int i = 0; i < 4 && (quint8(bytes[cut]) & 0xC0) == 0x80; ++i)
        --cut;
    return (quint8(bytes[cut]) & 0xC0) != 0x80 && bytes.first(cut).isValidUtf8();
}

FileResult failure(const QString &path, const QString &reason)
{
    return fileFailure(path, QStringLiteral("ファイル「%1」を読み込めませんでした。"),
                       QStringLiteral("ファイルを読み込めませんでした。"), reason);
}

QString readFailed(const QFile &file)
{
    return QStringLiteral("読み取りに失敗しました（%1）。").arg(file.errorString());
}

// Where the last character of the bytes starts, if the bytes end before it
// does; their end otherwise. What is not UTF-8 is left to the decoding.
qsizetype endOfWholeUtf8(QByteArrayView bytes)
{
    for (qsizetype i = bytes.size() - 1; i >= 0 && i >= bytes.size() - 4; --i) {
        const auto byte = quint8(bytes[i]);
        if ((byte & 0xC0) == 0x80)
            continue;
        const qsizetype length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        return i + length > bytes.size() ? i : bytes.size();
    }
    return bytes.size();
}

// Reads the file as UTF-8, decoding it piece by piece as it comes in, so that
// it is never held whole as bytes beside its text. Nothing when the bytes
// are not all UTF-8 (after a leading mark): those are decoded as a whole.
std::optional<FileResult> readUtf8(QFile &file, const QString &path, const QString &tooLarge)
{
    constexpr qsizetype PieceSize = 1024 * 1024;
    QByteArray buffer(PieceSize + 3, Qt::Uninitialized);
    QString text;
    text.reserve(std::min(file.size(), MaxSourceFileSize)); // a character per byte at most
    qsizetype carried = 0; // the start of a character cut off at the end of the last piece
    qint64 total = 0;
    for (;;) {
        const qint64 count = file.read(buffer.data() + carried, PieceSize);
        if (count < 0)
            return failure(path, readFailed(file));
        total += count;
        if (total > MaxSourceFileSize)
            return failure(path, tooLarge);

        QByteArrayView piece(buffer.constData(), carried + count);
        const qsizetype end = count == 0 ? piece.size() : endOfWholeUtf8(piece);
        QByteArrayView whole = piece.first(end);
        if (total == count) {
            // A first piece too short to tell whether the file starts with a
            // mark is left to the whole.
            if (count > 0 && count < Bom.size())
                return std::nullopt;
            if (piece.startsWith(Bom))
                whole = whole.sliced(Bom.size());
        }
        Utf8Text decoded = decodeUtf8(whole);
        if (!decoded.valid)
            return std::nullopt;
        text += decoded.text;
        if (count == 0)
            return FileResult::success(endLinesWithCrLf(std::move(text)));
        carried = piece.size() - end;
        std::memmove(buffer.data(), buffer.constData() + end, carried);
    }
}

} // namespace

QString endLinesWithCrLf(QString text)
{
    // The breaks other than CR LF, in order. A file saved on Windows has
    // none, and then its text stays as it is, with no copy.
    QList<qsizetype> single;
    qsizetype cr = text.indexOf(u'\r');
    qsizetype lf = text.indexOf(u'\n');
    while (cr >= 0 || lf >= 0) {
        if (lf >= 0 && (cr < 0 || lf < cr)) {
            single.append(lf);
            lf = text.indexOf(u'\n', lf + 1);
        } else if (lf == cr + 1) {
            cr = text.indexOf(u'\r', lf + 1);
            lf = text.indexOf(u'\n', lf + 1);
        } else {
            single.append(cr);
            cr = text.indexOf(u'\r', cr + 1);
        }
    }
    // at(), not back(): a shared text would be copied by the latter.
    const QChar last = text.isEmpty() ? QChar(u'\n') : text.at(text.size() - 1);
    const bool lastLineOpen = last != u'\r' && last != u'\n';
    if (single.isEmpty() && !lastLineOpen)
        return text;

    // Each break grows by one character: the lines move back from the end
    // of the text, each by as many places as there are breaks before it.
    const qsizetype oldSize = text.size();
    text.resize(oldSize + single.size() + (lastLineOpen ? 2 : 0));
    QChar *data = text.data();
    qsizetype to = text.size();
    if (lastLineOpen) {
        data[--to] = u'\n';
        data[--to] = u'\r';
    }
    qsizetype end = oldSize;
    for (qsizetype k = single.size() - 1; k >= 0; --k) {
        const qsizetype lineStart = single[k] + 1;
        to -= end - lineStart;
        std::memmove(data + to, data + lineStart, (end - lineStart) * sizeof(QChar));
        data[--to] = u'\n';
        data[--to] = u'\r';
        end = single[k];
    }
    Q_ASSERT(to == end);
    return text;
}

QString decodeSourceText(const QByteArray &bytes, const char *codePage)
{
    if (bytes.startsWith(Bom))
        return endLinesWithCrLf(decodeUtf8(QByteArrayView(bytes).sliced(Bom.size())).text);

    if (!codePageIsUtf8(codePage)) {
        QStringDecoder system(codePage, DecodeFlags);
        return endLinesWithCrLf(system.decode(bytes));
    }

    std::optional<Utf8Text> utf8;
    if (mayBeUtf8(bytes)) {
        utf8 = decodeUtf8(bytes);
        if (utf8->valid)
            return endLinesWithCrLf(std::move(utf8->text));
    }
    // Japanese home pages were written in code page 932; on a UTF-8 system
    // their texts would otherwise come out as replacement marks.
    QStringDecoder japanese(JapaneseCodePage, DecodeFlags);
    if (japanese.isValid()) {
        QString text = japanese.decode(bytes);
        if (!japanese.hasError())
            return endLinesWithCrLf(std::move(text));
    }
    if (!utf8)
        utf8 = decodeUtf8(bytes);
    return endLinesWithCrLf(std::move(utf8->text));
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

    // Unbuffered: the bytes go straight to where they are decoded or kept.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (file.error() == QFileDevice::PermissionsError)
            return failure(path, QStringLiteral("読み取りの権限がありません。"));
        return failure(
            path, QStringLiteral("ファイルを開けませんでした（%1）。").arg(file.errorString()));
    }
    if (codePageIsUtf8(codePage)) {
        if (std::optional<FileResult> result = readUtf8(file, path, tooLarge))
            return *result;
        if (!file.seek(0))
            return failure(path, readFailed(file));
    }

    // Read up to the limit, in case the file grew since it was measured or
    // does not tell its size. One byte more than measured lets the end show
    // without growing the array.
    QByteArray bytes(info.size() + 1, Qt::Uninitialized);
    qsizetype done = 0;
    for (;;) {
        if (done == bytes.size())
            bytes.resize(
                std::min(std::max<qsizetype>(2 * bytes.size(), 64 * 1024), MaxSourceFileSize + 1));
        const qint64 count = file.read(bytes.data() + done, bytes.size() - done);
        if (count < 0)
            return failure(path, readFailed(file));
        if (count == 0)
            break;
        done += count;
        if (done > MaxSourceFileSize)
            return failure(path, tooLarge);
    }
    bytes.truncate(done);
    file.close();
    return FileResult::success(decodeSourceText(bytes, codePage));
}
