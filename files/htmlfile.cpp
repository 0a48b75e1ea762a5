#include "files/htmlfile.h"

#include "files/filemessages.h"
#include "files/savefile.h"

std::optional<QByteArray> encodeHtmlFile(const QString &text, const char *codePage)
{
    const std::optional<QByteArray> bytes = encodeWithReferences(text, codePage);
    if (!bytes)
        return std::nullopt;
    // The tags and line breaks are ASCII, which every narrow code page shares.
    return "<html>\r\n" + *bytes + "\r\n</html>\r\n";
}

FileResult saveHtmlFile(const QString &path, const QString &text, const char *codePage)
{
    const std::optional<QByteArray> bytes = encodeHtmlFile(text, codePage);
    if (!bytes)
        return commandFailure(
            FileCommand::Save, path,
            QStringLiteral("文字コード「%1」で書けません。").arg(QString::fromLatin1(codePage)));
    return saveFile(path, *bytes);
}
