/*
 * Builds the user's messages for a load or save that failed. commandFailure joins the command, the
 * file and a reason into a failed FileResult; pathFailure and systemError turn error numbers into
 * such reasons. For a missing name pathFailure looks at the disk again, so its answer reflects the
 * folder as it is then.
 */
#include "files/filemessages.h"

#include "files/filename.h"

#include <cerrno>
#include <sys/stat.h>

FileResult commandFailure(FileCommand command, const QString &path, const QString &reason)
{
    const bool load = command == FileCommand::Load;
    if (path.isEmpty())
        return FileResult::failure((load ? QStringLiteral("ファイルを読み込めませんでした。\n")
                                         : QStringLiteral("ファイルを保存できませんでした。\n")) +
                                   reason);
    // Both values go into one arg call, so a "%2" within the file name is not taken for the
    // reason's place.
    return FileResult::failure((load ? QStringLiteral("ファイル「%1」を読み込めませんでした。\n%2")
                                     : QStringLiteral("ファイル「%1」に保存できませんでした。\n%2"))
                                   .arg(displayFileName(path), reason));
}

FileResult outOfMemory(FileCommand command, const QString &path)
{
    return commandFailure(command, path, QStringLiteral("メモリが足りません。"));
}

QString pathFailure(int error, const QByteArray &name)
{
    switch (error) {
    case EACCES:
        return QStringLiteral("フォルダーを開く権限がありません。");
    case ELOOP:
        return QStringLiteral("シンボリックリンクの階層が多すぎます。");
    case ENOTDIR:
        return QStringLiteral("フォルダーが見つかりません。");
    case ENAMETOOLONG:
        return QStringLiteral("ファイル名が長すぎます。");
    case ENOENT: {
        struct stat folder;
        // Any other error is the folder's own, explained by one further call; that call cannot
        // come back here, since ENOENT was ruled out.
        if (::stat(folderOf(name).constData(), &folder) != 0)
            return errno == ENOENT ? QStringLiteral("フォルダーが見つかりません。")
                                   : pathFailure(errno, folderOf(name));
        return QStringLiteral("ファイルが見つかりません。");
    }
    default:
        return QStringLiteral("開けませんでした（%1）。").arg(systemError(error));
    }
}

QString systemError(int error)
{
    return qt_error_string(error);
}

QByteArray folderOf(const QByteArray &name)
{
    const qsizetype slash = name.lastIndexOf('/');
    if (slash < 0)
        return ".";
    // "/a/b" gives "/a", but "/b" must give "/", as cutting at 0 would leave an empty name.
    return slash == 0 ? QByteArray("/") : name.left(slash);
}
