/*
 * Turns result text into a file's bytes and hands them to saveFile. The HTML form can fail before
 * saveFile is reached, when the code page is unknown; the plain form is UTF-8 and has no such
 * case.
 */
#include "files/htmlfile.h"

#include "files/filemessages.h"
#include "files/savefile.h"

#include <cstring>

namespace {

// The name that a browser knows the code page by.
QByteArray charsetName(const char *codePage)
{
    if (codePageIsUtf8(codePage))
        return "UTF-8";
    // Compared by exact spelling, unlike UTF-8 above, which is judged by behaviour; another alias
    // of this code page is declared under the name given.
    if (std::strcmp(codePage, JapaneseCodePage) == 0)
        return "Shift_JIS";
    return codePage;
}

} // namespace

std::optional<QByteArray> encodeHtmlFile(const QString &text, const char *codePage,
                                         bool declareCharset)
{
    const std::optional<QByteArray> bytes = encodeWithReferences(text, codePage);
    if (!bytes)
        return std::nullopt;
    // The tags and line breaks are ASCII, which every narrow code page shares.
    QByteArray file = "<html>\r\n";
    if (declareCharset)
        file += "<meta charset=\"" + charsetName(codePage) + "\">\r\n";
    // For "あ" in a code page that lacks it, undeclared, the lines are <html>, &#12354; and
    // </html>.
    return file + *bytes + "\r\n</html>\r\n";
}

FileResult saveHtmlFile(const QString &path, const QString &text, const char *codePage,
                        bool declareCharset)
{
    const std::optional<QByteArray> bytes = encodeHtmlFile(text, codePage, declareCharset);
    if (!bytes)
        return commandFailure(
            FileCommand::Save, path,
            QStringLiteral("文字コード「%1」で書けません。").arg(QString::fromLatin1(codePage)));
    return saveFile(path, *bytes);
}

QByteArray encodeTextFile(const QString &text)
{
    return text.toUtf8();
}

FileResult saveTextFile(const QString &path, const QString &text)
{
    return saveFile(path, encodeTextFile(text));
}
