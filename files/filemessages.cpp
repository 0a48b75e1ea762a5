/*
 * Builds the Japanese texts that tell the user why a load or save failed, or what an interrupted
 * save left behind. commandFailure joins the displayable file name to a reason; pathFailure turns
 * an error number into such a reason, falling back on systemError. The texts about left copies
 * share one description of a copy, and the failure and the notice share one explanation. Names to
 * be shown are QString, while pathFailure and folderOf work on the bytes that stat takes.
 */
#include "files/filemessages.h"

#include "files/filename.h"

#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <sys/stat.h>

FileResult commandFailure(FileCommand command, const QString &path, const QString &reason)
{
    const bool load = command == FileCommand::Load;
    if (path.isEmpty())
        return FileResult::failure((load ? QStringLiteral("ファイルを読み込めませんでした。\n")
                                         : QStringLiteral("ファイルを保存できませんでした。\n")) +
                                   reason);
    // Both values go in by one arg call, so a "%2" within a file name is not taken for the place
    // of the reason.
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
        // ENOENT alone does not tell which part is missing, so the folder is asked too. Any other
        // error from that is explained for the folder itself.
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
    // "/a.txt" gives "/", as left(0) would be an empty name; "dir/a.txt" gives "dir".
    return slash == 0 ? QByteArray("/") : name.left(slash);
}

namespace {

QString copyDescription(const LeftCopy &copy)
{
    return QStringLiteral("「%1」（%2 に作成、%3 バイト）")
        .arg(QFileInfo(copy.path).fileName(),
             copy.made.toString(QStringLiteral("yyyy/MM/dd HH:mm")),
             QLocale(QLocale::Japanese).toString(copy.size));
}

QString interruptedSave(const LeftCopy &copy)
{
    return QStringLiteral("保存が途中で止まったため、ファイルが書きかけのままになっています。"
                          "元の内容は同じフォルダーの控え%1に残っています。")
        .arg(copyDescription(copy));
}

} // namespace

QString leftCopyQuestion(const QString &path, const QList<LeftCopy> &copies)
{
    // copies must not be empty, since first() is read unchecked.
    QString message =
        QStringLiteral(
            "ファイル「%1」を保存する途中で止まったときの、元の内容の控えが同じフォルダーに"
            "残っています。\n%2\n")
            .arg(displayFileName(path), copyDescription(copies.first()));
    // The copy described above is not counted again: three copies give "2".
    if (copies.size() > 1)
        message += QStringLiteral("（ほかにも控えが %1 個あります。）\n").arg(copies.size() - 1);
    return message + QStringLiteral("ファイルは書きかけで、内容がそろっていないかもしれません。"
                                    "控えのほうを読み込みますか？");
}

FileResult interruptedSaveLoadFailure(const QString &path, const LeftCopy &copy)
{
    return commandFailure(FileCommand::Load, path, interruptedSave(copy));
}

QString interruptedSaveLoadNotice(const QString &path, const LeftCopy &copy)
{
    return QStringLiteral("ファイル「%1」を読み込みました。\n%2")
        .arg(displayFileName(path), interruptedSave(copy));
}
