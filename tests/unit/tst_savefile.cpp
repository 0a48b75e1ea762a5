#include "files/savefile.h"
#include "faultfs.h"
#include "fixturefiles.h"
#include "savetrace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <acl/libacl.h>
#include <sys/acl.h>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <memory>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Saving on real filesystems, with real faults: a child killed part-way
// through a save, a full tmpfs, ext2 (which has no fallocate), a file
// bind-mounted over another, a loop device whose storage runs out under its
// filesystem, a FUSE filesystem of the tests' own (faultfs.cpp) that fails
// fsync or close as a network filesystem does and has no O_TMPFILE. Mounting needs root, as the test command and CI have it;
// elsewhere those cases are skipped, saying why.
class tst_SaveFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void replacementKeepsWhatTheFileIs_data();
    void replacementKeepsWhatTheFileIs();
    void killedSaveLeavesOldContentWhole_data();
    void killedSaveLeavesOldContentWhole();
    void leftoversOfAKilledSave_data();
    void leftoversOfAKilledSave();
    void longNameHasCompanionsToo();
    void folderSyncedAfterTheRename_data();
    void folderSyncedAfterTheRename();
    void noRoomForTheCopy();
    void withoutFallocate_data();
    void withoutFallocate();
    void bindMountedFile();
    void failedSyncKeepsOldFile_data();
    void failedSyncKeepsOldFile();
    void failedSyncOrClose_data();
    void failedSyncOrClose();
    void clearedByTheWriteIsSetAgain_data();
    void clearedByTheWriteIsSetAgain();
    void twoSavesAtOnce();
    void savesOfTwoProgramsNeverMix();
    void diskTurnsReadOnlyAfterTheContent_data();
    void diskTurnsReadOnlyAfterTheContent();
    void flaggedFileIsRefusedSayingWhy_data();
    void flaggedFileIsRefusedSayingWhy();
    void appendOnlyFolder();
    void oneOwnerForEveryFile();
    void sharedFolderWithAnothersNames_data();
    void sharedFolderWithAnothersNames();
    void keptCopyOnAFullDisk();

private:
    QString m_why; // why nothing can be mounted here, if it cannot
    QTemporaryDir m_dir;
};

namespace {

const QByteArray Saved = "<html>\r\nabc\r\n</html>\r\n"_ba;

// Lines of a letter, size bytes in all: old and new content tell apart at
// every byte.
QByteArray content(char letter, qsizetype size)
{
    return (QByteArray(99, letter) + '\n').repeated(size / 100 + 1).left(size);
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

struct stat statOf(const QString &path)
{
    struct stat info {};
    if (::lstat(native(path).constData(), &info) != 0)
        qFatal("cannot stat %s", qPrintable(path));
    return info;
}

// The flags of chattr of a file or folder, where its filesystem has them.
std::optional<int> flagsOf(const QString &name)
{
    const int fd = ::open(native(name).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    int flags = 0;
    const bool read = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    return read ? std::optional<int>(flags) : std::nullopt;
}

// The flags of chattr, set or cleared on a file or folder.
bool setFlags(const QString &name, int flags)
{
    const int fd = ::open(native(name).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool set = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return set;
}

QString companion(const QString &file, const char *kind)
{
    const QFileInfo info(file);
    return info.dir().filePath(u"."_s + info.fileName() + u".quorvane-"_s + QLatin1String(kind));
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// Runs a program; its error output where it fails, nothing where it works.
std::optional<QString> run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return program + u' ' + arguments.join(u' ') + u": "_s +
               QString::fromLocal8Bit(process.readAllStandardError()).trimmed() +
               process.errorString();
    return std::nullopt;
}

// A filesystem mounted for one test, unmounted (with the loop device that
// mount -o loop set up) when it goes.
class Mount
{
public:
    static std::unique_ptr<Mount> make(const QString &point, const QStringList &arguments,
                                       QString *why)
    {
        if (!QFileInfo::exists(point) && !QDir().mkpath(point)) {
            *why = u"cannot make the folder "_s + point;
            return nullptr;
        }
        if (const std::optional<QString> failed = run(u"mount"_s, arguments + QStringList{point})) {
            *why = *failed;
            return nullptr;
        }
        return std::unique_ptr<Mount>(new Mount(point));
    }
    static std::unique_ptr<Mount> tmpfs(const QString &point, const char *size, QString *why)
    {
        return make(point, {u"-t"_s, u"tmpfs"_s, u"-o"_s, u"size="_s + QLatin1String(size), u"tmpfs"_s},
                    why);
    }
    ~Mount()
    {
        if (run(u"umount"_s, {m_point}))
            run(u"umount"_s, {u"-l"_s, m_point});
    }
    QString path(const QString &name) const { return m_point + u'/' + name; }

private:
    explicit Mount(QString point)
        : m_point(std::move(point))
    {}
    QString m_point;
};

// Fills a filesystem up to a few KiB, so that the next write of any size
// fails for want of room.
bool fill(const QString &file)
{
    QFile filler(file);
    if (!filler.open(QIODevice::WriteOnly))
        return false;
    const QByteArray piece(64 * 1024, 'f');
    while (filler.write(piece) == piece.size()) {
    }
    const QByteArray byte(1, 'f');
    while (filler.write(byte) == 1 && filler.flush()) {
    }
    return true;
}

QString aclText(const QString &file)
{
    acl_t acl = acl_get_file(native(file).constData(), ACL_TYPE_ACCESS);
    if (!acl)
        return u"(no ACL: %1)"_s.arg(qt_error_string(errno));
    char *text = acl_to_any_text(acl, nullptr, ',', TEXT_NUMERIC_IDS);
    const QString result = QString::fromLatin1(text);
    acl_free(text);
    acl_free(acl);
    return result;
}

} // namespace

void tst_SaveFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (::geteuid() != 0)
        m_why = u"mounting filesystems needs root"_s;
}

void tst_SaveFile::replacementKeepsWhatTheFileIs_data()
{
    QTest::addColumn<QString>("acl");      // empty: none beyond the mode
    QTest::addColumn<QByteArray>("xattr"); // user.origin's value; empty: none
    QTest::addColumn<uint>("mode");
    QTest::addColumn<uint>("group");
    QTest::addColumn<int>("flags"); // of chattr, beside those the filesystem sets itself

    const uint mine = ::getegid();
    const uint nobody = 65534;
    // A named user's entry and the mask that goes with it; once they became
    // group::rw- and the named user lost access.
    QTest::newRow("named user in the ACL") << u"u::rw-,u:12345:rw-,g::r--,m::rw-,o::---"_s
                                           << QByteArray() << 0660u << mine << 0;
    QTest::newRow("named group in the ACL") << u"u::rw-,g::r--,g:12345:r--,m::r--,o::r--"_s
                                            << QByteArray() << 0644u << mine << 0;
    QTest::newRow("extended attribute") << QString() << "https://example.jp/"_ba << 0644u << mine << 0;
    QTest::newRow("set-group-id, another group") << QString() << QByteArray() << 02750u << nobody << 0;
    QTest::newRow("all of them") << u"u::rw-,u:12345:r--,g::r--,m::r--,o::---"_s << "x"_ba
                                 << 02640u << nobody << 0;
    // What the owner may set: the file is left out of dumps, its reads
    // leave its access time.
    QTest::newRow("chattr's flags") << QString() << QByteArray() << 0644u << mine
                                    << int(FS_NODUMP_FL | FS_NOATIME_FL);
}

void tst_SaveFile::replacementKeepsWhatTheFileIs()
{
    QFETCH(QString, acl);
    QFETCH(QByteArray, xattr);
    QFETCH(uint, mode);
    QFETCH(uint, group);
    QFETCH(int, flags);
    if (group != ::getegid() && ::geteuid() != 0)
        QSKIP("giving a file to another group needs root");

    const QString file = writeFile(m_dir.filePath(u"kept.htm"_s), content('o', 10000));
    const QByteArray name = native(file);
    QCOMPARE(::chown(name.constData(), ::geteuid(), group), 0);
    QCOMPARE(::chmod(name.constData(), mode), 0);
    if (!acl.isEmpty()) {
        acl_t entries = acl_from_text(acl.toLatin1().constData());
        QVERIFY(entries);
        const int set = acl_set_file(name.constData(), ACL_TYPE_ACCESS, entries);
        acl_free(entries);
        if (set != 0 && errno == ENOTSUP)
            QSKIP("the temporary folder's filesystem has no ACLs");
        QCOMPARE(set, 0);
    }
    if (!xattr.isEmpty()) {
        const int set = ::setxattr(name.constData(), "user.origin", xattr.constData(), xattr.size(), 0);
        if (set != 0 && errno == ENOTSUP)
            QSKIP("the temporary folder's filesystem has no extended attributes");
        QCOMPARE(set, 0);
    }
    if (flags != 0) {
        const std::optional<int> own = flagsOf(file);
        if (!own || !setFlags(file, *own | flags))
            QSKIP(qPrintable(u"the temporary folder's filesystem has no such flags: "_s +
                             qt_error_string(errno)));
    }
    const std::optional<int> flagsBefore = flagsOf(file);
    const struct stat before = statOf(file);
    const QString aclBefore = aclText(file);

    const FileResult result = saveFile(file, Saved);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(readFile(file), Saved);
    const struct stat after = statOf(file);
    QVERIFY(after.st_ino != before.st_ino); // replaced, all of it carried over
    QCOMPARE(after.st_mode & 07777, mode);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(aclText(file), aclBefore);
    char value[256];
    const ssize_t size = ::getxattr(name.constData(), "user.origin", value, sizeof value);
    QCOMPARE(size < 0 ? QByteArray() : QByteArray(value, size), xattr);
    QCOMPARE(flagsOf(file), flagsBefore);
    if (flags != 0)
        QCOMPARE(*flagsOf(file) & flags, flags);
    QCOMPARE(entries(m_dir.path()), QStringList{u"kept.htm"_s});
    QFile::remove(file);
}

void tst_SaveFile::killedSaveLeavesOldContentWhole_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("secondLink");
    QTest::addColumn<qsizetype>("newSize");
    QTest::addColumn<bool>("fuse"); // on the tests' FUSE filesystem, which has no O_TMPFILE

    // In pieces of 1 MiB, so that the kills fall between pieces as well.
    constexpr qsizetype MiB = 1024 * 1024;
    for (const bool fuse : {false, true}) {
        const char *where = fuse ? ", without O_TMPFILE" : "";
        QTest::addRow("replaced, larger%s", where) << true << false << qsizetype(5 * MiB + 7) << fuse;
        QTest::addRow("written in place, larger%s", where)
            << true << true << qsizetype(5 * MiB + 7) << fuse;
        QTest::addRow("written in place, smaller%s", where)
            << true << true << qsizetype(2 * MiB + 3) << fuse;
        QTest::addRow("new file%s", where) << false << false << qsizetype(3 * MiB) << fuse;
    }
}

// The save is killed at the entry of each of its system calls in turn, on a
// tmpfs and on a filesystem without O_TMPFILE. After each kill the old
// content is whole, in the file or in the copy beside it (for a replacement,
// the file is the old one or the new one, never a mix); a copy under its
// name is always whole. The next load is told of the copy, and the next save
// of the name keeps it as it is, says where it is, and leaves nothing else.
void tst_SaveFile::killedSaveLeavesOldContentWhole()
{
    QFETCH(bool, existing);
    QFETCH(bool, secondLink);
    QFETCH(qsizetype, newSize);
    QFETCH(bool, fuse);
    if (!canTrace())
        QSKIP("this system lets no process trace its child");

    // In memory where the system has a tmpfs at /dev/shm: fsync costs
    // nothing there, and it has O_TMPFILE as a disk's filesystem does.
    const QTemporaryDir scratch(QFileInfo(u"/dev/shm"_s).isDir()
                                    ? u"/dev/shm/tst_savefile-XXXXXX"_s
                                    : QDir::tempPath() + u"/tst_savefile-XXXXXX"_s);
    QVERIFY(scratch.isValid());
    std::unique_ptr<FaultFs> fs;
    if (fuse) {
        if (!m_why.isEmpty())
            QSKIP(qPrintable(m_why));
        QString why;
        fs = FaultFs::start(scratch.path(), {}, &why);
        if (!fs)
            QSKIP(qPrintable(why));
    }
    const QDir dir(fs ? fs->path(QString()) : scratch.path());
    const QString file = dir.filePath(u"page.htm"_s);
    const QString link = dir.filePath(u"second.htm"_s);
    const QString backup = companion(file, "backup");
    const QByteArray old = content('o', 4 * 1024 * 1024 + 11);
    const QByteArray fresh = content('n', newSize);
    const QByteArray next = content('x', 1000);
    const auto reset = [&] {
        for (const QString &name : entries(dir.path()))
            QFile::remove(dir.filePath(name));
        if (existing)
            writeFile(file, old);
        if (secondLink)
            QCOMPARE(::link(native(file).constData(), native(link).constData()), 0);
    };
    QStringList expected{u"page.htm"_s};
    if (secondLink)
        expected << u"second.htm"_s;

    reset();
    const Traced whole = saveKilledAt(file, fresh, -1);
    QVERIFY(whole.saved);
    QCOMPARE(readFile(file), fresh);
    QCOMPARE(entries(dir.path()), expected);

    // Every call, but where glibc reserves room without fallocate, a call
    // or two for each block: there the first and last 50 calls and 50
    // spread between them.
    constexpr int Ends = 50;
    QList<int> killPoints;
    for (int call = 1; call <= whole.calls; ++call) {
        if (whole.calls <= 3 * Ends || call <= Ends || whole.calls - call < Ends ||
            (call - Ends) % ((whole.calls - 2 * Ends) / Ends + 1) == 0)
            killPoints << call;
    }
    QMap<QString, int> states; // how each kill left things, for the log
    for (const int killAt : killPoints) {
        reset();
        const Traced traced = saveKilledAt(file, fresh, killAt);
        // A save may make a call or two fewer than the whole one did (the
        // allocator maps memory when it needs to): one that ends before the
        // call is a save that was not killed.
        if (!traced.killed)
            QVERIFY2(traced.saved && traced.calls < killAt,
                     qPrintable(u"not killed at %1 of %2"_s.arg(killAt).arg(traced.calls)));
        const bool present = QFileInfo::exists(file);
        const QByteArray now = present ? readFile(file) : QByteArray();
        const bool copied = QFileInfo::exists(backup);
        const QString where = u"killed at system call %1 of %2"_s.arg(killAt).arg(whole.calls);
        QString state;
        if (!present) {
            QVERIFY2(!existing, qPrintable(where));
            state = u"no file yet"_s;
        } else if (now == old) {
            state = u"the old file"_s;
        } else if (now == fresh) {
            state = u"the new file"_s;
        } else {
            // A mix is allowed only in place, with the whole old content beside.
            QVERIFY2(secondLink && copied, qPrintable(where + u": a mix, and no copy"_s));
            state = u"a mix"_s;
        }
        if (copied) {
            QVERIFY2(readFile(backup) == old, qPrintable(where + u": the copy is not whole"_s));
            state += u", the copy beside"_s;
        }
        const QStringList left = entries(dir.path());
        if (!left.filter(u".quorvane-new"_s).isEmpty())
            state += u", the new content or part of a copy beside"_s;
        if (secondLink)
            QVERIFY2(readFile(link) == now, qPrintable(where + u": the links differ"_s));
        ++states[state];

        // The next load hears of a copy, and of no other file.
        const QList<LeftCopy> told = copiesLeftBeside(file);
        QCOMPARE(told.size(), copied ? 1 : 0);
        if (copied) {
            QCOMPARE(told.first().path, backup);
            QCOMPARE(told.first().size, old.size());
        }

        // What else the kill left goes with the next save of the name; the
        // copy stays, whole, and the save says where it is.
        const FileResult again = saveFile(file, next);
        QVERIFY2(again.ok, qPrintable(where + u": "_s + again.error));
        QCOMPARE(readFile(file), next);
        QStringList after = expected;
        if (copied) {
            after << QFileInfo(backup).fileName();
            after.sort();
            QCOMPARE(readFile(backup), old);
            QVERIFY2(again.notice.contains(QDir::toNativeSeparators(backup)),
                     qPrintable(where + u": "_s + again.notice));
        } else {
            QVERIFY2(again.notice.isEmpty(), qPrintable(where + u": "_s + again.notice));
        }
        QCOMPARE(entries(dir.path()), after);
    }
    QStringList summary;
    for (auto it = states.cbegin(); it != states.cend(); ++it)
        summary << u"%1 ×%2"_s.arg(it.key()).arg(it.value());
    qInfo("killed at %lld of %d system calls: %s", qlonglong(killPoints.size()), whole.calls,
          qPrintable(summary.join(u"; "_s)));
}

void tst_SaveFile::leftoversOfAKilledSave_data()
{
    QTest::addColumn<QString>("leftover"); // "new" or "backup"
    QTest::addColumn<bool>("secondLink");
    QTest::addColumn<QString>(
        "kind"); // what lies there: file, empty, another's, another's link, folder
    QTest::addColumn<QString>("after"); // removed, kept (and told), left (not the program's)

    // Nothing of the user's: gone with the next save.
    QTest::newRow("new content of a replacement") << u"new"_s << false << u"file"_s << u"removed"_s;
    QTest::newRow("new content, the file written in place")
        << u"new"_s << true << u"file"_s << u"removed"_s;
    QTest::newRow("an empty copy") << u"backup"_s << true << u"empty"_s << u"removed"_s;
    // The old content of an interrupted save: the user's, kept and told of;
    // the save's own copy takes another name.
    QTest::newRow("copy of the old content, replaced")
        << u"backup"_s << false << u"file"_s << u"kept"_s;
    QTest::newRow("copy of the old content, written in place")
        << u"backup"_s << true << u"file"_s << u"kept"_s;
    // Not the program's: left alone, and another name is used.
    QTest::newRow("a folder of the copy's name") << u"backup"_s << true << u"folder"_s << u"left"_s;
    QTest::newRow("a folder of the new content's name")
        << u"new"_s << false << u"folder"_s << u"left"_s;
    QTest::newRow("another user's file of the name")
        << u"new"_s << false << u"another's"_s << u"left"_s;
    QTest::newRow("another user's copy of the name")
        << u"backup"_s << true << u"another's"_s << u"left"_s;
    // As anyone can make in /tmp.
    QTest::newRow("another user's link of the new content's name")
        << u"new"_s << false << u"another's link"_s << u"left"_s;
    QTest::newRow("another user's link of the copy's name")
        << u"backup"_s << true << u"another's link"_s << u"left"_s;
}

void tst_SaveFile::leftoversOfAKilledSave()
{
    QFETCH(QString, leftover);
    QFETCH(bool, secondLink);
    QFETCH(QString, kind);
    QFETCH(QString, after);
    if (kind.startsWith(u"another's"_s) && ::geteuid() != 0)
        QSKIP("giving a file to another user needs root");

    const QTemporaryDir dir;
    const QString file = writeFile(dir.filePath(u"page.htm"_s), "old\n"_ba);
    if (secondLink)
        QCOMPARE(::link(native(file).constData(), native(dir.filePath(u"second.htm"_s)).constData()), 0);
    const QString left = companion(file, leftover.toLatin1().constData());
    const QByteArray leftContent = "half a save\n"_ba;
    if (kind == u"folder"_s) {
        QVERIFY(QDir().mkdir(left));
    } else if (kind == u"another's link"_s) {
        QCOMPARE(::symlink("/x", native(left).constData()), 0);
        QCOMPARE(::lchown(native(left).constData(), 65534, 65534), 0);
    } else {
        writeFile(left, kind == u"empty"_s ? QByteArray() : leftContent);
        if (kind == u"another's"_s)
            QCOMPARE(::chown(native(left).constData(), 65534, 65534), 0);
    }

    const FileResult result = saveFile(file, Saved);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(readFile(file), Saved);
    QStringList expected{u"page.htm"_s};
    if (secondLink)
        expected << u"second.htm"_s;
    if (after == u"removed"_s) {
        QVERIFY(!QFileInfo::exists(left));
    } else {
        expected << QFileInfo(left).fileName();
        QVERIFY(QFileInfo(left).isSymLink() || QFileInfo::exists(left));
        if (kind == u"file"_s || kind == u"another's"_s)
            QCOMPARE(readFile(left), leftContent);
    }
    if (after == u"kept"_s) {
        QVERIFY2(result.notice.startsWith(
                     u"ファイル「%1」に保存しました。\n"_s.arg(QDir::toNativeSeparators(file))),
                 qPrintable(result.notice));
        QVERIFY2(result.notice.contains(
                     u"前に保存が途中で止まったときの元の内容の控え「%1」は、"
                     u"消さずに残してあります。"_s.arg(QDir::toNativeSeparators(left))),
                 qPrintable(result.notice));
        QCOMPARE(copiesLeftBeside(file).size(), 1);
    } else {
        QVERIFY2(result.notice.isEmpty(), qPrintable(result.notice));
        QCOMPARE(copiesLeftBeside(file).size(), 0);
    }
    expected.sort();
    QCOMPARE(entries(dir.path()), expected);
}

// A name at the filesystem's longest has companions of its own, cut short
// at a character's start and told apart by a hash.
void tst_SaveFile::longNameHasCompanionsToo()
{
    const QTemporaryDir dir;
    // 243 + 11 = 254 bytes; with a dot and ".quorvane-backup" too long.
    const QString name = u"ページ"_s.repeated(27) + u"abcdefg.htm"_s;
    QCOMPARE(native(name).size(), 254);
    for (const bool secondLink : {false, true}) {
        const QString file = writeFile(dir.filePath(name), "old\n"_ba);
        if (secondLink)
            QCOMPARE(::link(native(file).constData(), native(dir.filePath(u"b"_s)).constData()), 0);
        const FileResult result = saveFile(file, Saved);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(readFile(file), Saved);
        QCOMPARE(entries(dir.path()).size(), secondLink ? 2 : 1);

        // The companion, seen at every call of a traced save while it is
        // there: the name's first characters whole, as UTF-8 has them.
        if (canTrace()) {
            QSet<QByteArray> seen;
            const Traced traced = saveTraced(file, Saved, [&](int, long) {
                if (DIR *folder = ::opendir(native(dir.path()).constData())) {
                    while (const dirent *entry = ::readdir(folder)) {
                        const QByteArray entryName(entry->d_name);
                        if (entryName.startsWith('.') && entryName != "." && entryName != "..")
                            seen.insert(entryName);
                    }
                    ::closedir(folder);
                }
                return true;
            });
            QVERIFY2(traced.saved, qPrintable(traced.result.error));
            QCOMPARE(seen.size(), 1);
            const QByteArray companionName = *seen.begin();
            QVERIFY(companionName.size() <= NAME_MAX);
            QVERIFY2(QByteArrayView(companionName).isValidUtf8(),
                     companionName.toHex().constData());
            const QString shownName = QString::fromUtf8(companionName);
            QVERIFY2(shownName.startsWith(u"."_s + u"ページ"_s.repeated(20)),
                     qPrintable(shownName));
            QVERIFY2(shownName.endsWith(secondLink ? u".quorvane-backup"_s : u".quorvane-new"_s),
                     qPrintable(shownName));
        }
        QFile::remove(dir.filePath(u"b"_s));
    }
}

void tst_SaveFile::folderSyncedAfterTheRename_data()
{
    QTest::addColumn<bool>("existing");
    QTest::newRow("replaced") << true;
    QTest::newRow("new file") << false;
}

// A rename is on disk only once its folder is: the folder is opened and
// synced after the new file is renamed to its name, as the system calls of
// the save show.
void tst_SaveFile::folderSyncedAfterTheRename()
{
    QFETCH(bool, existing);
    if (!canTrace())
        QSKIP("this system lets no process trace its child");
    const QTemporaryDir dir;
    const QString file = dir.filePath(u"page.htm"_s);
    if (existing)
        writeFile(file, "old\n"_ba);

    QList<long> calls;
    const Traced traced = saveTraced(file, Saved, [&](int, long number) {
        calls << number;
        return true;
    });
    QVERIFY2(traced.saved, qPrintable(traced.result.error));
    QCOMPARE(readFile(file), Saved);
    const qsizetype renamed = calls.lastIndexOf(SYS_rename);
    QVERIFY(renamed >= 0);
    const qsizetype synced = calls.indexOf(SYS_fsync, renamed);
    QVERIFY2(synced > renamed, "no fsync after the rename");
    QVERIFY2(calls.sliced(renamed, synced - renamed).contains(SYS_openat),
             "the folder is not opened between the rename and the fsync");
}

// Written in place, with no room for the copy of the old content: nothing
// is written, and the message says why.
void tst_SaveFile::noRoomForTheCopy()
{
    if (!m_why.isEmpty())
        QSKIP(qPrintable(m_why));
    QString why;
    const auto disk = Mount::tmpfs(m_dir.filePath(u"small"_s), "4m", &why);
    if (!disk)
        QSKIP(qPrintable(why));
    const QByteArray old = content('o', 1024 * 1024);
    const QString file = writeFile(disk->path(u"page.htm"_s), old);
    QCOMPARE(::link(native(file).constData(), native(disk->path(u"second.htm"_s)).constData()), 0);
    QVERIFY(fill(disk->path(u"filler"_s)));
    const struct stat before = statOf(file);

    const FileResult result = saveFile(file, content('n', 1000));
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(u"元の内容の控え「%1」を作れないので、何も書き込んでいません。\n"
                                   u"書き込みに失敗しました。ディスクに空きがありません。"_s.arg(
                                       QDir::toNativeSeparators(companion(file, "backup")))),
             qPrintable(result.error));
    QCOMPARE(readFile(file), old);
    QCOMPARE(statOf(file).st_ino, before.st_ino);
    QCOMPARE(entries(disk->path(QString())),
             (QStringList{u"filler"_s, u"page.htm"_s, u"second.htm"_s}));
}

void tst_SaveFile::withoutFallocate_data()
{
    QTest::addColumn<bool>("secondLink");
    QTest::addColumn<bool>("full");

    QTest::newRow("written in place") << true << false;
    QTest::newRow("replaced") << false << false;
    // The new content does not fit: the save fails before the old content
    // is touched, and takes back the room it reserved.
    QTest::newRow("written in place, the disk full") << true << true;
    QTest::newRow("replaced, the disk full") << false << true;
}

// ext2, like NFS v3, has no fallocate; glibc then reserves room by writing a
// byte into each block, which needs the file open for reading too.
void tst_SaveFile::withoutFallocate()
{
    QFETCH(bool, secondLink);
    QFETCH(bool, full);
    if (!m_why.isEmpty())
        QSKIP(qPrintable(m_why));
    const QString image = m_dir.filePath(u"ext2.img"_s);
    {
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(16 * 1024 * 1024));
    }
    if (const std::optional<QString> failed =
            run(u"mkfs.ext2"_s, {u"-q"_s, u"-F"_s, u"-m"_s, u"0"_s, image}))
        QSKIP(qPrintable(*failed));
    QString why;
    const auto disk = Mount::make(m_dir.filePath(u"ext2"_s), {u"-o"_s, u"loop"_s, image}, &why);
    if (!disk)
        QSKIP(qPrintable(why));

    const QByteArray old = content('o', 2 * 1024 * 1024);
    const QString file = writeFile(disk->path(u"page.htm"_s), old);
    QStringList expected{u"lost+found"_s, u"page.htm"_s};
    if (secondLink) {
        QCOMPARE(::link(native(file).constData(), native(disk->path(u"second.htm"_s)).constData()), 0);
        expected << u"second.htm"_s;
    }
    // Room for the copy of the old content, not for the new content too.
    if (full) {
        QFile filler(disk->path(u"filler"_s));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const qint64 room = QStorageInfo(disk->path(QString())).bytesFree();
        QVERIFY(filler.write(QByteArray(room - 3 * 1024 * 1024, 'f')) > 0);
        expected << u"filler"_s;
        expected.sort();
    }
    const struct stat before = statOf(file);
    const QByteArray fresh = content('n', 4 * 1024 * 1024);

    const FileResult result = saveFile(file, fresh);
    if (!full) {
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(readFile(file), fresh);
        QCOMPARE(statOf(file).st_ino == before.st_ino, secondLink);
    } else {
        QVERIFY(!result.ok);
        QVERIFY2(result.error.endsWith(u"書き込みに失敗しました。ディスクに空きがありません。"_s),
                 qPrintable(result.error));
        QCOMPARE(readFile(file), old);
        QCOMPARE(statOf(file).st_size, before.st_size);
        QCOMPARE(statOf(file).st_ino, before.st_ino);
    }
    QCOMPARE(entries(disk->path(QString())), expected);
}

// A file bind-mounted over another cannot be renamed over ("Device or
// resource busy"); it is written in place, through the mount, instead.
void tst_SaveFile::bindMountedFile()
{
    if (!m_why.isEmpty())
        QSKIP(qPrintable(m_why));
    const QTemporaryDir dir;
    const QString source = writeFile(dir.filePath(u"source.htm"_s), content('o', 100000));
    const QString target = writeFile(dir.filePath(u"target.htm"_s), "target\n"_ba);
    QString why;
    const auto bound = Mount::make(target, {u"--bind"_s, source}, &why);
    if (!bound)
        QSKIP(qPrintable(why));

    const FileResult result = saveFile(target, Saved);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(readFile(target), Saved);
    QCOMPARE(readFile(source), Saved);
    QCOMPARE(entries(dir.path()), (QStringList{u"source.htm"_s, u"target.htm"_s}));
}

void tst_SaveFile::failedSyncKeepsOldFile_data()
{
    QTest::addColumn<bool>("secondLink");
    QTest::newRow("replaced") << false;
    // The copy of the old content is the first to fail its sync.
    QTest::newRow("written in place") << true;
}

// A loop device whose image lies on a tmpfs too small for it: ext2 on it
// takes every write into memory, and the writes to the device fail only when
// the data goes to disk, at fsync, as a failing disk's or a full thin
// volume's do. The save is no save then, and the old file, read back from
// the disk after a remount, is as it was.
void tst_SaveFile::failedSyncKeepsOldFile()
{
    QFETCH(bool, secondLink);
    if (!m_why.isEmpty())
        QSKIP(qPrintable(m_why));
    QString why;
    const auto storage = Mount::tmpfs(m_dir.filePath(u"storage"_s), "3m", &why);
    if (!storage)
        QSKIP(qPrintable(why));
    const QString image = storage->path(u"disk.img"_s);
    {
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(64 * 1024 * 1024));
    }
    if (const std::optional<QString> failed =
            run(u"mkfs.ext2"_s, {u"-q"_s, u"-F"_s, u"-N"_s, u"32"_s, u"-m"_s, u"0"_s, image}))
        QSKIP(qPrintable(*failed));
    const QByteArray old = content('o', 200000);
    QString file;
    {
        const auto disk = Mount::make(m_dir.filePath(u"disk"_s), {u"-o"_s, u"loop"_s, image}, &why);
        if (!disk)
            QSKIP(qPrintable(why));
        file = writeFile(disk->path(u"page.htm"_s), old);
        if (secondLink)
            QCOMPARE(::link(native(file).constData(), native(disk->path(u"second.htm"_s)).constData()), 0);
        ::sync();
        // The storage under the filesystem is full; the filesystem does not know.
        QVERIFY(fill(storage->path(u"filler"_s)));

        const FileResult result = saveFile(file, content('n', 4 * 1024 * 1024));
        QVERIFY(!result.ok);
        // The device's own word, not the filesystem's, which had room.
        QVERIFY2(result.error.endsWith(
                     u"ディスクへの書き込みを確かめられませんでした。ディスクに空きがありません。"_s),
                 qPrintable(result.error));
        if (secondLink)
            QVERIFY2(result.error.contains(u"何も書き込んでいません"_s), qPrintable(result.error));
        QCOMPARE(readFile(file), old);
        QFile::remove(storage->path(u"filler"_s));
    }
    const auto again = Mount::make(m_dir.filePath(u"disk"_s), {u"-o"_s, u"loop"_s, image}, &why);
    QVERIFY2(again, qPrintable(why));
    QCOMPARE(readFile(again->path(u"page.htm"_s)), old);
    QStringList expected{u"lost+found"_s, u"page.htm"_s};
    if (secondLink)
        expected << u"second.htm"_s;
    QCOMPARE(entries(again->path(QString())), expected);
}

void tst_SaveFile::failedSyncOrClose_data()
{
    QTest::addColumn<QString>("fault");    // faultfs's option
    QTest::addColumn<bool>("secondLink");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("copyKept"); // the old content left in the copy, named

    const QString unconfirmed = u"ディスクへの書き込みを確かめられませんでした（%1）。"_s.arg(
        qt_error_string(EIO));
    // The new file is synced and closed before it is renamed over the old one.
    QTest::newRow("fsync of the new file, replacing")
        << u"--fail-fsync=.page.htm.quorvane-new"_s << false << unconfirmed << false;
    QTest::newRow("close of the new file, replacing")
        << u"--fail-close=.page.htm.quorvane-new"_s << false << unconfirmed << false;
    // In place, the copy is made first: without it nothing is written. It
    // takes its name only once it is whole and synced, here where it is
    // made under the name of a new file.
    QTest::newRow("fsync of the copy, in place")
        << u"--fail-fsync=.page.htm.quorvane-new"_s << true
        << u"何も書き込んでいません。\n"_s + unconfirmed << false;
    QTest::newRow("close of the copy, in place")
        << u"--fail-close=.page.htm.quorvane-new"_s << true
        << u"何も書き込んでいません。\n"_s + unconfirmed << false;
    // The file's own sync fails, and so does putting the old content back.
    QTest::newRow("fsync of the file, in place")
        << u"--fail-fsync=page.htm"_s << true << unconfirmed + u"\n元の内容は「"_s << true;
    QTest::newRow("close of the file, in place")
        << u"--fail-close=page.htm"_s << true << unconfirmed + u"\n元の内容は「"_s << true;
}

// A filesystem that loses what it was given, as a failing disk or a network
// filesystem's server reports it: at fsync, or at the close. The save is no
// save, the message says what the disk said, and the old content is kept.
void tst_SaveFile::failedSyncOrClose()
{
    QFETCH(QString, fault);
    QFETCH(bool, secondLink);
    QFETCH(QString, reason);
    QFETCH(bool, copyKept);
    if (!m_why.isEmpty())
        QSKIP(qPrintable(m_why));
    const QTemporaryDir scratch;
    QString why;
    const auto fs = FaultFs::start(scratch.path(), {fault}, &why);
    if (!fs)
        QSKIP(qPrintable(why));
    const QByteArray old = content('o', 300000);
    const QString file = writeFile(fs->path(u"page.htm"_s), old);
    QStringList expected{u"page.htm"_s};
    if (secondLink) {
        QCOMPARE(::link(native(file).constData(), native(fs->path(u"second.htm"_s)).constData()), 0);
        expected << u"second.htm"_s;
    }
    const QString backup = companion(file, "backup");
    if (copyKept)
        expected.prepend(QFileInfo(backup).fileName());

    const FileResult result = saveFile(file, content('n', 500000));
    QVERIFY(!result.ok);
    QVERIFY2(result.error.startsWith(u"ファイル「%1」に保存できませんでした。\n"_s.arg(
                 QDir::toNativeSeparators(file))),
             qPrintable(result.error));
    QVERIFY2(result.error.contains(reason), qPrintable(result.error));
    if (copyKept) {
        QVERIFY2(result.error.contains(QDir::toNativeSeparators(backup)), qPrintable(result.error));
        QCOMPARE(readFile(fs->backing(QFileInfo(backup).fileName())), old);
    } else {
        QCOMPARE(readFile(fs->backing(u"page.htm"_s)), old);
    }
    QCOMPARE(entries(fs->backing(QString())), expected);
}

namespace {

// A folder that another user may pass through, for the saves made as one.
std::unique_ptr<QTemporaryDir> openFolder()
{
    auto dir = std::make_unique<QTemporaryDir>(QFileInfo(u"/dev/shm"_s).isDir()
                                                   ? u"/dev/shm/tst_savefile-XXXXXX"_s
                                                   : QDir::tempPath() + u"/tst_savefile-XXXXXX"_s);
    if (!dir->isValid() || ::chmod(native(dir->path()).constData(), 0755) != 0)
        qFatal("cannot make an open folder");
    return dir;
}

bool give(const QString &file, uid_t owner, gid_t group, mode_t mode)
{
    const QByteArray name = native(file);
    return ::chown(name.constData(), owner, group) == 0 && ::chmod(name.constData(), mode) == 0;
}

constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;
constexpr char CapabilityName[] = "security.capability";

// A file capability as setcap cap_net_raw+ep writes it: revision 2, with the
// effective flag, CAP_NET_RAW (13) permitted.
QByteArray netRawCapability()
{
    QByteArray value(20, '\0');
    const quint32 words[5] = {0x02000001, 1u << 13, 0, 0, 0};
    for (int i = 0; i < 5; ++i)
        qToLittleEndian(words[i], value.data() + 4 * i);
    return value;
}

QByteArray capabilityOf(const QString &file)
{
    char value[64];
    const ssize_t size = ::getxattr(native(file).constData(), CapabilityName, value, sizeof value);
    return size < 0 ? QByteArray() : QByteArray(value, size);
}

// The device a filesystem is mounted from, as /proc/mounts has it.
QString deviceOf(const QString &point)
{
    QFile mounts(u"/proc/mounts"_s);
    if (!mounts.open(QIODevice::ReadOnly))
        return {};
    const QString canonical = QFileInfo(point).canonicalFilePath();
    QString device;
    for (const QByteArray &line : mounts.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 1 && QString::fromUtf8(fields[1]) == canonical)
            device = QString::fromUtf8(fields[0]); // the last one mounted there
    }
    return device;
}

QStringList copiesIn(const QString &folder)
{
    return entries(folder).filter(u".quorvane-backup"_s);
}

} // namespace

void tst_SaveFile::clearedByTheWriteIsSetAgain_data()
{
    QTest::addColumn<uint>("saver"); // the user who saves
    QTest::addColumn<uint>("owner");
    QTest::addColumn<uint>("group");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<bool>("secondLink");
    QTest::addColumn<bool>("capability");
    QTest::addColumn<uint>("kept");    // the mode after the save
    QTest::addColumn<QString>("lost"); // what the save says it could not keep
    // The folder root's group, set-group-id: a new file in it takes that group.
    QTest::addColumn<bool>("rootsFolder");

    // The kernel clears the bits on a write by anyone without CAP_FSETID;
    // the owner sets them again, replaced or written in place.
    for (const bool secondLink : {false, true}) {
        const char *how = secondLink ? "written in place" : "replaced";
        QTest::addRow("owner, 4755, %s", how)
            << uint(Nobody) << uint(Nobody) << uint(NoGroup) << 04755u << secondLink << false
            << 04755u << QString() << false;
        QTest::addRow("owner, 2775, %s", how)
            << uint(Nobody) << uint(Nobody) << uint(NoGroup) << 02775u << secondLink << false
            << 02775u << QString() << false;
        QTest::addRow("owner, 6755, %s", how)
            << uint(Nobody) << uint(Nobody) << uint(NoGroup) << 06755u << secondLink << false
            << 06755u << QString() << false;
        // Any write takes it, root's too; root sets it again.
        QTest::addRow("file capability, %s", how)
            << 0u << 0u << 0u << 0755u << secondLink << true << 0755u << QString() << false;
    }
    // Written in place, and the bit may not be set again: the save says so.
    QTest::newRow("owner outside the file's group, 2775")
        << uint(Nobody) << uint(Nobody) << 0u << 02775u << false << false << 0775u
        << u"書き込むとシステムが外すset-group-id ビットを、元どおりに付け直せませんでした。"_s
        << false;
    QTest::newRow("another user's file, 2775")
        << uint(Nobody) << 0u << uint(NoGroup) << 02775u << false << false << 0775u
        << u"set-group-id ビット"_s << false;
    QTest::newRow("another user's file, 6775")
        << uint(Nobody) << 0u << uint(NoGroup) << 06775u << false << false << 0775u
        << u"set-user-id ビットとset-group-id ビット"_s << false;
    // The owner's own file, in root's group as its folder is: the new file of
    // a replacement would take the group, but the owner, outside it, may not
    // give it the set-group-id bit, which the kernel clears without a word.
    // Written in place instead, where the bit is lost all the same: the save
    // says so.
    QTest::newRow("owner outside the group of a set-group-id folder, 2775")
        << uint(Nobody) << uint(Nobody) << 0u << 02775u << false << false << 0775u
        << u"set-group-id ビット"_s << true;
}

// A write takes the set-id bits and the file capability; the save sets them
// again and reads the file back, and says what it could not set again.
void tst_SaveFile::clearedByTheWriteIsSetAgain()
{
    QFETCH(uint, saver);
    QFETCH(uint, owner);
    QFETCH(uint, group);
    QFETCH(uint, mode);
    QFETCH(bool, secondLink);
    QFETCH(bool, capability);
    QFETCH(uint, kept);
    QFETCH(QString, lost);
    QFETCH(bool, rootsFolder);
    if (::geteuid() != 0)
        QSKIP("giving files to another user needs root");

    const auto dir = openFolder();
    const QString folder = dir->filePath(u"pages"_s);
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(rootsFolder ? give(folder, Nobody, 0, 02775) : give(folder, Nobody, NoGroup, 0755));
    const QString file = writeFile(folder + u"/page.htm"_s, content('o', 300000));
    QVERIFY(give(file, owner, group, 0664));
    if (secondLink)
        QCOMPARE(::link(native(file).constData(), native(folder + u"/second.htm"_s).constData()),
                 0);
    if (capability) {
        const QByteArray value = netRawCapability();
        if (::setxattr(native(file).constData(), CapabilityName, value.constData(), value.size(),
                       0) != 0)
            QSKIP(qPrintable(u"the folder's filesystem takes no file capability: "_s +
                             qt_error_string(errno)));
    }
    QCOMPARE(::chmod(native(file).constData(), mode), 0);
    const struct stat before = statOf(file);

    const FileResult result =
        saver == 0 ? saveFile(file, Saved) : saveInChild(file, Saved, int(saver), int(NoGroup));
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(readFile(file), Saved);
    const struct stat after = statOf(file);
    QCOMPARE(after.st_ino == before.st_ino,
             secondLink || owner != saver || (saver != 0 && group != NoGroup));
    QCOMPARE(after.st_mode & 07777, kept);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    if (capability)
        QCOMPARE(capabilityOf(file), netRawCapability());
    if (lost.isEmpty()) {
        QVERIFY2(result.notice.isEmpty(), qPrintable(result.notice));
    } else {
        QVERIFY2(result.notice.startsWith(
                     u"ファイル「%1」に保存しました。\n"_s.arg(QDir::toNativeSeparators(file))),
                 qPrintable(result.notice));
        QVERIFY2(result.notice.contains(lost), qPrintable(result.notice));
    }
    QStringList expected{u"page.htm"_s};
    if (secondLink)
        expected << u"second.htm"_s;
    QCOMPARE(entries(folder), expected);
}

// Two programs saving one file written in place: while one holds the lock,
// the other is refused and changes nothing, and no load takes the running
// save's copy for one that an interrupted save left.
void tst_SaveFile::twoSavesAtOnce()
{
    if (!canTrace())
        QSKIP("this system lets no process trace its child");
    const auto dir = openFolder();
    const QString file = writeFile(dir->filePath(u"page.htm"_s), content('o', 3 * 1024 * 1024));
    QCOMPARE(::link(native(file).constData(), native(dir->filePath(u"second.htm"_s)).constData()),
             0);
    const QByteArray first = content('a', 5 * 1024 * 1024);
    const QByteArray second = content('b', 4 * 1024 * 1024);

    bool met = false;
    std::optional<FileResult> other;
    QList<LeftCopy> toldMeanwhile;
    QStringList besideMeanwhile;
    // Stopped where the copy is made and the room is about to be reserved.
    const Traced traced = saveTraced(file, first, [&](int, long number) {
        if (number == SYS_fallocate && !met) {
            met = true;
            besideMeanwhile = copiesIn(dir->path());
            toldMeanwhile = copiesLeftBeside(file);
            other = saveInChild(file, second);
        }
        return true;
    });
    QVERIFY(met);
    QVERIFY2(traced.saved, qPrintable(traced.result.error));
    QCOMPARE(besideMeanwhile.size(), 1);
    QVERIFY(toldMeanwhile.isEmpty());
    QVERIFY(other);
    QVERIFY(!other->ok);
    QVERIFY2(other->error.endsWith(u"このファイルにはほかの保存が書き込んでいる最中です。"
                                   u"その保存が終わってから、もう一度保存してください。"_s),
             qPrintable(other->error));
    QCOMPARE(readFile(file), first);
    QCOMPARE(entries(dir->path()), (QStringList{u"page.htm"_s, u"second.htm"_s}));
}

// Two programs started at once, each saving 20 MB over a file with a second
// link: the file is always the whole of one save, and a save that is refused
// says why.
void tst_SaveFile::savesOfTwoProgramsNeverMix()
{
    const auto dir = openFolder();
    const QString file = writeFile(dir->filePath(u"page.htm"_s), "old\n"_ba);
    QCOMPARE(::link(native(file).constData(), native(dir->filePath(u"second.htm"_s)).constData()),
             0);
    constexpr qsizetype Size = 20 * 1000 * 1000;
    const QByteArray first = content('a', Size);
    const QByteArray second = content('b', Size);
    int refused = 0;
    for (int round = 0; round < 40; ++round) {
        std::optional<FileResult> results[2];
        std::thread other([&] { results[1] = saveInChild(file, second); });
        results[0] = saveInChild(file, first);
        other.join();
        const QByteArray now = readFile(file);
        const QString where = u"round %1"_s.arg(round);
        QVERIFY2(now == first || now == second, qPrintable(where + u": a mix"_s));
        QVERIFY2(results[0]->ok || results[1]->ok, qPrintable(where + u": neither saved"_s));
        for (int i = 0; i < 2; ++i) {
            if (!results[i]->ok) {
                ++refused;
                QVERIFY2(results[i]->error.contains(
                             u"このファイルにはほかの保存が書き込んでいる最中です。"_s),
                         qPrintable(results[i]->error));
                QVERIFY2(now == (i == 0 ? second : first), qPrintable(where));
            }
        }
        QCOMPARE(entries(dir->path()), (QStringList{u"page.htm"_s, u"second.htm"_s}));
    }
    qInfo("40 rounds of two saves at once: %d saves refused", refused);
}

void tst_SaveFile::diskTurnsReadOnlyAfterTheContent_data()
{
    QTest::addColumn<bool>("secondLink");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("said");

    // The rename is done, its folder's sync is not.
    QTest::newRow("replaced") << false << false
                              << u"新しい内容に置き換えましたが、そのあとディスクが読み取り専用に"
                                 u"なったので、フォルダーのディスクへの書き込みを確かめられません"
                                 u"でした。"_s;
    // The new content is synced; the copy cannot go.
    QTest::newRow("written in place")
        << true << true
        << u"そのあとディスクが読み取り専用になったので、元の内容の控え「%1」を"
           u"消せませんでした。"_s;
}

// ext4 mounted with errors=remount-ro turns read-only at its first error;
// the test makes one (trigger_fs_error) while the save is stopped just after
// the new content is in place. The message says so, and the content is on
// the disk, read back after a remount.
void tst_SaveFile::diskTurnsReadOnlyAfterTheContent()
{
    QFETCH(bool, secondLink);
    QFETCH(bool, ok);
    QFETCH(QString, said);
    if (!m_why.isEmpty())
        QSKIP(qPrintable(m_why));
    if (!canTrace())
        QSKIP("this system lets no process trace its child");
    const QString image = m_dir.filePath(u"ext4.img"_s);
    {
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(32 * 1024 * 1024));
    }
    if (const std::optional<QString> failed = run(u"mkfs.ext4"_s, {u"-q"_s, u"-F"_s, image}))
        QSKIP(qPrintable(*failed));
    const QString point = m_dir.filePath(u"ext4"_s);
    const QByteArray fresh = content('n', 1024 * 1024);
    const QByteArray old = content('o', 500000);
    QString file;
    QString backup;
    {
        QString why;
        const auto disk = Mount::make(point, {u"-o"_s, u"loop,errors=remount-ro"_s, image}, &why);
        if (!disk)
            QSKIP(qPrintable(why));
        const QString trigger =
            u"/sys/fs/ext4/"_s + QFileInfo(deviceOf(point)).fileName() + u"/trigger_fs_error"_s;
        if (!QFileInfo::exists(trigger))
            QSKIP("this kernel's ext4 has no trigger_fs_error");
        file = writeFile(disk->path(u"page.htm"_s), old);
        backup = companion(file, "backup");
        if (secondLink)
            QCOMPARE(
                ::link(native(file).constData(), native(disk->path(u"second.htm"_s)).constData()),
                0);
        ::sync();

        bool renamed = false;
        bool triggered = false;
        const Traced traced = saveTraced(file, fresh, [&](int, long number) {
            const bool now = secondLink ? number == SYS_unlink : renamed;
            renamed = renamed || number == SYS_rename;
            if (now && !triggered) {
                triggered = true;
                QFile error(trigger);
                if (!error.open(QIODevice::WriteOnly) || error.write("1") != 1)
                    qFatal("cannot make the filesystem fail");
            }
            return true;
        });
        QVERIFY(triggered);
        QVERIFY(deviceOf(point).size() > 0);
        const FileResult &result = traced.result;
        QCOMPARE(result.ok, ok);
        said = said.contains(u"%1"_s) ? said.arg(QDir::toNativeSeparators(backup)) : said;
        QVERIFY2((ok ? result.notice : result.error).contains(said),
                 qPrintable(result.error + result.notice));
        QCOMPARE(readFile(file), fresh);
    }
    // The journal is replayed, and the error the test made is mended.
    run(u"e2fsck"_s, {u"-f"_s, u"-y"_s, image});
    QString why;
    const auto again = Mount::make(point, {u"-o"_s, u"loop"_s, image}, &why);
    QVERIFY2(again, qPrintable(why));
    const QByteArray kept = readFile(again->path(u"page.htm"_s));
    qInfo("after the remount: %s", qPrintable(entries(again->path(QString())).join(u' ')));
    if (secondLink) {
        // Synced before the error: the new content, and the copy that could
        // not go, which the next load offers.
        QCOMPARE(kept, fresh);
        QCOMPARE(readFile(again->path(u"second.htm"_s)), fresh);
        QCOMPARE(readFile(again->path(QFileInfo(backup).fileName())), old);
        QCOMPARE(copiesLeftBeside(again->path(u"page.htm"_s)).size(), 1);
    } else {
        // The rename may not have reached the disk, as the message said:
        // the one file or the other, whole.
        QVERIFY(kept == fresh || kept == old);
    }
}

void tst_SaveFile::flaggedFileIsRefusedSayingWhy_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<bool>("secondLink");
    QTest::addColumn<QString>("reason");

    const QString immutable =
        u"変更できないファイル（immutable 属性、chattr +i）なので、書き込めません。"_s;
    const QString appendOnly =
        u"追加書き込みしかできないファイル（append-only 属性、chattr +a）なので、書き換えられません。"_s;
    QTest::newRow("immutable") << int(FS_IMMUTABLE_FL) << false << immutable;
    QTest::newRow("immutable, second link") << int(FS_IMMUTABLE_FL) << true << immutable;
    QTest::newRow("append-only") << int(FS_APPEND_FL) << false << appendOnly;
    QTest::newRow("append-only, second link") << int(FS_APPEND_FL) << true << appendOnly;
}

// chattr's flags bind root too; the message names them, not permissions.
void tst_SaveFile::flaggedFileIsRefusedSayingWhy()
{
    QFETCH(int, flag);
    QFETCH(bool, secondLink);
    QFETCH(QString, reason);
    if (::geteuid() != 0)
        QSKIP("setting chattr's flags needs root");
    const auto dir = openFolder();
    const QByteArray old = content('o', 10000);
    const QString file = writeFile(dir->filePath(u"page.htm"_s), old);
    QStringList expected{u"page.htm"_s};
    if (secondLink) {
        QCOMPARE(
            ::link(native(file).constData(), native(dir->filePath(u"second.htm"_s)).constData()),
            0);
        expected << u"second.htm"_s;
    }
    if (!setFlags(file, flag))
        QSKIP(qPrintable(u"the folder's filesystem has no such flag: "_s + qt_error_string(errno)));
    const auto cleared = qScopeGuard([&] { setFlags(file, 0); });

    const FileResult result = saveFile(file, Saved);
    QVERIFY(!result.ok);
    QVERIFY2(result.error.endsWith(reason), qPrintable(result.error));
    QCOMPARE(readFile(file), old);
    QCOMPARE(entries(dir->path()), expected);
}

// In an append-only folder a name can be made but not taken away: the file
// is written in place, its copy cannot be removed, so it is emptied, and
// every later save takes another name for its copy.
void tst_SaveFile::appendOnlyFolder()
{
    if (::geteuid() != 0)
        QSKIP("setting chattr's flags needs root");
    const auto dir = openFolder();
    const QString folder = dir->filePath(u"log"_s);
    QVERIFY(QDir().mkdir(folder));
    const QString file = writeFile(folder + u"/page.htm"_s, content('o', 20000));
    const struct stat before = statOf(file);
    if (!setFlags(folder, FS_APPEND_FL))
        QSKIP(qPrintable(u"the folder's filesystem has no append-only flag: "_s +
                         qt_error_string(errno)));
    const auto cleared = qScopeGuard([&] { setFlags(folder, 0); });

    for (int save = 1; save <= 3; ++save) {
        const QByteArray next = content(char('a' + save), 30000 * save);
        const FileResult result = saveFile(file, next);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(readFile(file), next);
        QCOMPARE(statOf(file).st_ino, before.st_ino);
        QVERIFY2(result.notice.contains(u"追加しかできないフォルダー（append-only 属性、chattr +a）"
                                        u"なので、元の内容の控え「"_s),
                 qPrintable(result.notice));
        QVERIFY2(result.notice.endsWith(u"」を消せません。中身を空にして残しました。"_s),
                 qPrintable(result.notice));
        const QStringList copies = copiesIn(folder);
        QCOMPARE(copies.size(), save);
        for (const QString &copy : copies)
            QCOMPARE(QFileInfo(folder + u'/' + copy).size(), 0);
        QVERIFY(copiesLeftBeside(file).isEmpty());
        QVERIFY(entries(folder).filter(u".quorvane-new"_s).isEmpty());
    }
}

// exFAT (through FUSE, as a desktop mounts a stick without uid=) shows every
// file as its mounter's, and has neither O_TMPFILE nor hard links. A user
// saving there owns nothing that the folder shows: what a killed save left
// is still known as the program's, removed or kept, and no save is blocked.
void tst_SaveFile::oneOwnerForEveryFile()
{
    if (!m_why.isEmpty())
        QSKIP(qPrintable(m_why));
    for (const char *tool : {"mkfs.exfat", "mount.exfat-fuse", "losetup"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool),
                                           {u"/usr/sbin"_s, u"/sbin"_s, u"/usr/bin"_s})
                .isEmpty())
            QSKIP(qPrintable(QLatin1String(tool) +
                             u" is missing: bash scripts/setup.sh test installs it"_s));
    }
    const auto dir = openFolder();
    const QString image = dir->filePath(u"exfat.img"_s);
    {
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(32 * 1024 * 1024));
    }
    if (const std::optional<QString> failed = run(u"mkfs.exfat"_s, {image}))
        QSKIP(qPrintable(*failed));
    QProcess loop;
    loop.start(u"losetup"_s, {u"-f"_s, u"--show"_s, image});
    if (!loop.waitForFinished() || loop.exitCode() != 0)
        QSKIP(qPrintable(u"no loop device: "_s +
                         QString::fromLocal8Bit(loop.readAllStandardError())));
    const QString device = QString::fromLocal8Bit(loop.readAllStandardOutput()).trimmed();
    const auto detached = qScopeGuard([&] { run(u"losetup"_s, {u"-d"_s, device}); });
    QString why;
    const auto disk =
        Mount::make(dir->filePath(u"stick"_s),
                    {u"-t"_s, u"exfat-fuse"_s, u"-o"_s, u"allow_other,umask=0"_s, device}, &why);
    if (!disk)
        QSKIP(qPrintable(why));

    const QString file = writeFile(disk->path(u"page.htm"_s), content('o', 100000));
    QCOMPARE(statOf(file).st_uid, uid_t(0)); // as every file there
    const QString backup = companion(file, "backup");
    const QString replacement = companion(file, "new");
    for (int save = 1; save <= 3; ++save) {
        const QByteArray next = content(char('a' + save), 50000 * save);
        const FileResult result = saveInChild(file, next, int(Nobody), int(NoGroup));
        QVERIFY2(result.ok, qPrintable(u"save %1: "_s.arg(save) + result.error));
        QVERIFY2(result.notice.isEmpty(), qPrintable(result.notice));
        QCOMPARE(readFile(file), next);
        QCOMPARE(entries(disk->path(QString())), QStringList{u"page.htm"_s});
    }
    // What a killed save leaves there, shown as root's as well.
    writeFile(replacement, "half a new content\n"_ba);
    const QByteArray old = readFile(file);
    writeFile(backup, old);
    const FileResult result = saveInChild(file, Saved, int(Nobody), int(NoGroup));
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY2(result.notice.contains(QDir::toNativeSeparators(backup)), qPrintable(result.notice));
    QCOMPARE(readFile(file), Saved);
    QCOMPARE(readFile(backup), old);
    QCOMPARE(entries(disk->path(QString())),
             (QStringList{QFileInfo(backup).fileName(), u"page.htm"_s}));
}

void tst_SaveFile::sharedFolderWithAnothersNames_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("secondLink");

    QTest::newRow("new file") << false << false;
    QTest::newRow("replaced") << true << false;
    QTest::newRow("written in place") << true << true;
}

// As in /tmp: nobody links the companion names to elsewhere before another
// user saves. The links stay as they are and lead nowhere the save writes;
// the save takes other names.
void tst_SaveFile::sharedFolderWithAnothersNames()
{
    QFETCH(bool, existing);
    QFETCH(bool, secondLink);
    if (::geteuid() != 0)
        QSKIP("acting as two other users needs root");
    constexpr int User = 12345;
    const auto dir = openFolder();
    const QString shared = dir->filePath(u"tmp"_s);
    QVERIFY(QDir().mkdir(shared));
    QVERIFY(give(shared, 0, 0, 01777));
    const QString elsewhere = writeFile(dir->filePath(u"elsewhere"_s), "not to be written\n"_ba);
    const QString file = shared + u"/page.htm"_s;
    QStringList expected{u"page.htm"_s};
    if (existing) {
        writeFile(file, "old\n"_ba);
        QVERIFY(give(file, User, User, 0644));
    }
    if (secondLink) {
        QCOMPARE(::link(native(file).constData(), native(shared + u"/second.htm"_s).constData()),
                 0);
        expected << u"second.htm"_s;
    }
    for (const char *kind : {"new", "backup"}) {
        const QString name = companion(file, kind);
        QCOMPARE(::symlink(native(elsewhere).constData(), native(name).constData()), 0);
        QCOMPARE(::lchown(native(name).constData(), Nobody, NoGroup), 0);
        expected << QFileInfo(name).fileName();
    }
    expected.sort();

    const FileResult result = saveInChild(file, Saved, User, User);
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY2(result.notice.isEmpty(), qPrintable(result.notice));
    QCOMPARE(readFile(file), Saved);
    QCOMPARE(readFile(elsewhere), "not to be written\n"_ba);
    QCOMPARE(entries(shared), expected);
}

// A small disk: old content of 3 MiB with a second link, a save of 5 MiB
// killed once the room is reserved (the file then is the old content and
// NUL bytes), then a save of 12 MiB, which finds no room for its own copy.
// The copy of the old content is never written over: it is there after
// every step, and each save says where.
void tst_SaveFile::keptCopyOnAFullDisk()
{
    if (!m_why.isEmpty())
        QSKIP(qPrintable(m_why));
    if (!canTrace())
        QSKIP("this system lets no process trace its child");
    QString why;
    const auto disk = Mount::tmpfs(m_dir.filePath(u"small"_s), "16m", &why);
    if (!disk)
        QSKIP(qPrintable(why));
    const QByteArray old = content('o', 3 * 1024 * 1024);
    const QString file = writeFile(disk->path(u"page.htm"_s), old);
    QCOMPARE(::link(native(file).constData(), native(disk->path(u"second.htm"_s)).constData()), 0);
    const QString backup = companion(file, "backup");

    bool reserved = false;
    const Traced killed = saveTraced(file, content('n', 5 * 1024 * 1024), [&](int, long number) {
        if (reserved)
            return false; // the first call after the room is reserved
        reserved = number == SYS_fallocate;
        return true;
    });
    QVERIFY(killed.killed);
    const QByteArray damaged = readFile(file);
    QCOMPARE(damaged.size(), 5 * 1024 * 1024);
    QVERIFY(damaged.startsWith(old));
    QVERIFY(damaged.endsWith(QByteArray(1000, '\0')));
    QCOMPARE(readFile(backup), old);
    const QList<LeftCopy> told = copiesLeftBeside(file);
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.first().path, backup);

    const FileResult full = saveFile(file, content('x', 12 * 1024 * 1024));
    QVERIFY(!full.ok);
    QVERIFY2(full.error.contains(u"ディスクに空きがありません。"_s), qPrintable(full.error));
    QVERIFY2(
        full.error.endsWith(u"前に保存が途中で止まったときの元の内容の控え「%1」は、"
                            u"消さずに残してあります。"_s.arg(QDir::toNativeSeparators(backup))),
        qPrintable(full.error));
    QCOMPARE(readFile(file), damaged);
    QCOMPARE(readFile(backup), old);

    const QByteArray smaller = content('y', 1024 * 1024);
    const FileResult saved = saveFile(file, smaller);
    QVERIFY2(saved.ok, qPrintable(saved.error));
    QVERIFY2(saved.notice.contains(QDir::toNativeSeparators(backup)), qPrintable(saved.notice));
    QCOMPARE(readFile(file), smaller);
    QCOMPARE(readFile(backup), old);
    QCOMPARE(entries(disk->path(QString())),
             (QStringList{QFileInfo(backup).fileName(), u"page.htm"_s, u"second.htm"_s}));
}

QTEST_GUILESS_MAIN(tst_SaveFile)
#include "tst_savefile.moc"
