/*
 * Names, finds, creates and clears away the hidden files that a save keeps beside the file it
 * writes. The names start from companionStem, which has to give the same answer each time, because
 * companionsOf recognises leftovers by matching folder entries against it. What companionsOf lists
 * goes to removeLeftovers and keptCopies, which share one test of ownership and divide the
 * program's files so that none removed is also reported as kept. makeBeside, nameUnnamed and
 * renameToFree walk the same sequence of candidates, moving on only when a name is taken.
 */
#include "files/savecompanions.h"

#include "files/filemessages.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace saving {

namespace {

// A companion's name when its plain one is taken: "-" and six letters and
// digits, drawn anew for each try, so that nobody can take them all before.
constexpr int TagLength = 6;
constexpr int NameTries = 100;

// The stem itself for the first try, then the stem with a tag. Lower-case
// letters, since a name that differs only in case is the same name on FAT,
// exFAT and CIFS.
QByteArray companionName(const QByteArray &stem, int attempt)
{
    if (attempt == 0)
        return stem;
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = stem + '-';
    for (int i = 0; i < TagLength; ++i)
        name += Letters[QRandomGenerator::system()->bounded(int(sizeof Letters - 1))];
    return name;
}

// Accepts just the shapes that companionName makes, so a change to the separator, the length or
// the alphabet there must be made here too, or leftovers go unseen. Both arguments are names
// without a folder.
bool isCompanionOf(const QByteArray &entry, const QByteArray &stemBase)
{
    if (!entry.startsWith(stemBase))
        return false;
    if (entry.size() == stemBase.size())
        return true;
    // The length is compared first, which keeps the index of the '-' within the entry.
    if (entry.size() != stemBase.size() + 1 + TagLength || entry[stemBase.size()] != '-')
        return false;
    return std::all_of(entry.begin() + stemBase.size() + 1, entry.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// Whether a companion is the program's, left by a save of the file: a file
// of the user's, or of the file's owner (root saving a user's file, or a
// filesystem that shows one owner for every file, as FAT, exFAT and CIFS
// mounted without uid= do); never a folder, a link or a stranger's file that
// happens to have the name.
bool leftBySave(const Companion &companion, uid_t fileOwner)
{
    return S_ISREG(companion.info.st_mode) &&
           (companion.info.st_uid == ::geteuid() || companion.info.st_uid == fileOwner);
}

} // namespace

QByteArray companionStem(const QByteArray &name, Kind kind)
{
    const QByteArray suffix = kind == Kind::New ? ".quorvane-new" : ".quorvane-backup";
    QByteArray base = baseOf(name);
    // Room is reserved for the longest form: dot, base, suffix, '-' and tag. With a NAME_MAX of
    // 255 and the 13 bytes of ".quorvane-new", a base of up to 234 bytes stays whole; a longer one
    // with an eight-digit hash keeps at most 225, and 1 + 225 + 9 + 13 + 7 is 255 again.
    if (1 + base.size() + suffix.size() + 1 + TagLength > NAME_MAX) {
        quint32 hash = 2166136261u;
        for (const char byte : base)
            hash = (hash ^ quint8(byte)) * 16777619u;
        const QByteArray tag = '~' + QByteArray::number(hash, 16);
        qsizetype keep = NAME_MAX - 1 - suffix.size() - 1 - TagLength - tag.size();
        // A byte of the form 10xxxxxx continues a UTF-8 character, so the cut moves back to the
        // byte that starts it and that character is dropped whole.
        while (keep > 0 && (quint8(base[keep]) & 0xC0) == 0x80)
            --keep;
        base = base.left(keep) + tag;
    }
    return folderOf(name) + "/." + base + suffix;
}

QList<Companion> companionsOf(const QByteArray &name)
{
    const QByteArray folder = folderOf(name);
    const QByteArray newBase = baseOf(companionStem(name, Kind::New));
    const QByteArray backupBase = baseOf(companionStem(name, Kind::Backup));
    QList<Companion> found;
    DIR *entries = ::opendir(folder.constData());
    if (!entries)
        return found;
    while (const dirent *entry = ::readdir(entries)) {
        const QByteArray entryName(entry->d_name);
        const bool isNew = isCompanionOf(entryName, newBase);
        if (!isNew && !isCompanionOf(entryName, backupBase))
            continue;
        Companion companion{folder + '/' + entryName, isNew ? Kind::New : Kind::Backup, {}};
        // lstat describes a link itself, so leftBySave can turn it down; an entry gone since
        // readdir returned it is left out.
        if (::lstat(companion.name.constData(), &companion.info) == 0)
            found.append(companion);
    }
    ::closedir(entries);
    return found;
}

QList<Companion> keptCopies(const QList<Companion> &companions, uid_t fileOwner)
{
    QList<Companion> kept;
    for (const Companion &companion : companions) {
        if (companion.kind == Kind::Backup && leftBySave(companion, fileOwner) &&
            companion.info.st_size > 0)
            kept.append(companion);
    }
    std::sort(kept.begin(), kept.end(), [](const Companion &one, const Companion &other) {
        if (one.info.st_mtim.tv_sec != other.info.st_mtim.tv_sec)
            return one.info.st_mtim.tv_sec > other.info.st_mtim.tv_sec;
        return one.info.st_mtim.tv_nsec > other.info.st_mtim.tv_nsec;
    });
    return kept;
}

void removeLeftovers(const QList<Companion> &companions, uid_t fileOwner)
{
    for (const Companion &companion : companions) {
        // A backup with content is passed over, and that is just what keptCopies picks, so a list
        // read before the removal still serves for keptCopies afterwards.
        if (leftBySave(companion, fileOwner) &&
            (companion.kind == Kind::New || companion.info.st_size == 0))
            ::unlink(companion.name.constData());
    }
}

Made makeBeside(const QByteArray &name, mode_t mode)
{
    Made made;
    // Opened without O_EXCL, since with it the kernel would refuse to give the file a name later
    // through linkat.
    made.fd = Fd(::open(folderOf(name).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (made.fd.isValid())
        return made;
    // These errors can mean that O_TMPFILE is not supported here, so a named file is tried; any
    // other, such as EACCES, is final.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
        made.error = errno;
        return made;
    }
    const QByteArray stem = companionStem(name, Kind::New);
    for (int attempt = 0; attempt < NameTries; ++attempt) {
        const QByteArray candidate = companionName(stem, attempt);
        made.fd = Fd(::open(candidate.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode));
        if (made.fd.isValid()) {
            made.name = candidate;
            return made;
        }
        if (errno != EEXIST)
            break;
    }
    // Also reached when every try met a taken name; the error is then EEXIST, for which notMade
    // has its own message.
    made.error = errno;
    return made;
}

QString notMade(const Made &made, const QByteArray &name)
{
    if (made.error == EACCES || made.error == EROFS || made.error == EPERM)
        return notWritable(made.error, folderOf(name), true);
    if (made.error == EEXIST)
        return QStringLiteral("使える名前が見つかりませんでした。");
    return writeFailed(made.error);
}

int nameUnnamed(int fd, const QByteArray &stem, QByteArray *named)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < NameTries; ++attempt) {
        const QByteArray candidate = companionName(stem, attempt);
        // Following the /proc link leads to the open file itself, which has no path to link from.
        // linkat never replaces an existing name, so a taken one shows as EEXIST.
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, candidate.constData(),
                     AT_SYMLINK_FOLLOW) == 0) {
            *named = candidate;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int renameToFree(const QByteArray &from, const QByteArray &stem, QByteArray *named)
{
    for (int attempt = 0; attempt < NameTries; ++attempt) {
        const QByteArray candidate = companionName(stem, attempt);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, candidate.constData(),
                        RENAME_NOREPLACE) == 0) {
            *named = candidate;
            return 0;
        }
        if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
            struct stat taken;
            if (::lstat(candidate.constData(), &taken) == 0)
                continue;
            // Only ENOENT shows that the name is free; after any other error a plain rename might
            // replace something.
            if (errno != ENOENT)
                return errno;
            if (::rename(from.constData(), candidate.constData()) == 0) {
                *named = candidate;
                return 0;
            }
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

} // namespace saving
