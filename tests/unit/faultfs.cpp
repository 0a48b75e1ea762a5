// A FUSE filesystem for the file tests: it passes everything through to a
// folder of the real filesystem, as a network filesystem passes it to a
// server, and fails or hangs on request where such filesystems do:
//
//     quorvane_faultfs FOLDER MOUNTPOINT [--fail-fsync=NAME] [--fail-close=NAME]
//                      [--hang-read=NAME] [--hang-list=NAME]
//
// fsync, or the flush of a close, of a file whose name (without its folder)
// is NAME fails with EIO, after the data has been passed on, as a disk or a
// server that loses it reports. A read of the file NAME hangs, as on a share
// whose server has stopped answering, until the filesystem gets SIGUSR1 (the
// server is back: every read answers from then on); like a hard NFS mount,
// a fatal signal still ends the process that reads, whose read then fails
// with EINTR; the file keeps its cached pages from one open to the next, so
// that a second open of it waits no more than the read. Like NFS v3 it has no fallocate, and like many filesystems that
// are not a disk's own it has no O_TMPFILE. It runs in the foreground until
// it is unmounted: single-threaded, or where something hangs on several
// threads, so that everything else answers meanwhile.

#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

struct Options {
    const char *failFsync = nullptr;
    const char *failClose = nullptr;
    const char *hangRead = nullptr;
    const char *hangList = nullptr;
};

std::string backing; // the folder that the mount point shows
Options options;
volatile std::sig_atomic_t answering = 0; // the hung share is back

void shareAnswers(int)
{
    answering = 1;
}

std::string real(const char *path)
{
    return backing + path;
}

bool named(const char *path, const char *name)
{
    if (!name)
        return false;
    const char *slash = std::strrchr(path, '/');
    return std::strcmp(slash ? slash + 1 : path, name) == 0;
}

int result(int value)
{
    return value < 0 ? -errno : value;
}

// Waits as a server that has stopped answering does, until it is back; the
// kernel asks for the call back when the caller gets a fatal signal.
int waitForTheServer()
{
    while (!answering) {
        if (fuse_interrupted())
            return -EINTR;
        ::usleep(10'000);
    }
    return 0;
}

int passGetattr(const char *path, struct stat *info, fuse_file_info *file)
{
    if (file)
        return result(::fstat(int(file->fh), info));
    return result(::lstat(real(path).c_str(), info));
}

int passReaddir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t, fuse_file_info *,
            fuse_readdir_flags)
{
    if (named(path, options.hangList)) {
        if (const int interrupted = waitForTheServer())
            return interrupted;
    }
    DIR *folder = ::opendir(real(path).c_str());
    if (!folder)
        return -errno;
    while (const dirent *entry = ::readdir(folder))
        fill(buffer, entry->d_name, nullptr, 0, fuse_fill_dir_flags(0));
    ::closedir(folder);
    return 0;
}

int passOpen(const char *path, fuse_file_info *file)
{
    const int fd = ::open(real(path).c_str(), file->flags & ~O_NOFOLLOW);
    if (fd < 0)
        return -errno;
    file->fh = fd;
    // The file whose reads hang keeps its cached pages from one open to the
    // next, as NFS keeps them: FUSE would otherwise drop them at each open,
    // waiting, past any signal, for the page that the hung read holds.
    if (named(path, options.hangRead))
        file->keep_cache = 1;
    return 0;
}

int passCreate(const char *path, mode_t mode, fuse_file_info *file)
{
    const int fd = ::open(real(path).c_str(), file->flags | O_CREAT, mode);
    if (fd < 0)
        return -errno;
    file->fh = fd;
    return 0;
}

int passRead(const char *path, char *buffer, size_t size, off_t offset, fuse_file_info *file)
{
    if (named(path, options.hangRead)) {
        if (const int interrupted = waitForTheServer())
            return interrupted;
    }
    return result(int(::pread(int(file->fh), buffer, size, offset)));
}

int passWrite(const char *, const char *buffer, size_t size, off_t offset, fuse_file_info *file)
{
    return result(int(::pwrite(int(file->fh), buffer, size, offset)));
}

int passFlush(const char *path, fuse_file_info *)
{
    return named(path, options.failClose) ? -EIO : 0;
}

int passRelease(const char *, fuse_file_info *file)
{
    ::close(int(file->fh));
    return 0;
}

int passFsync(const char *path, int, fuse_file_info *file)
{
    if (::fsync(int(file->fh)) != 0)
        return -errno;
    return named(path, options.failFsync) ? -EIO : 0;
}

int passTruncate(const char *path, off_t size, fuse_file_info *file)
{
    if (file)
        return result(::ftruncate(int(file->fh), size));
    return result(::truncate(real(path).c_str(), size));
}

int passUnlink(const char *path)
{
    return result(::unlink(real(path).c_str()));
}

int passRename(const char *from, const char *to, unsigned int flags)
{
    if (flags)
        return -EINVAL;
    return result(::rename(real(from).c_str(), real(to).c_str()));
}

int passLink(const char *from, const char *to)
{
    return result(::link(real(from).c_str(), real(to).c_str()));
}

int passSymlink(const char *target, const char *path)
{
    return result(::symlink(target, real(path).c_str()));
}

int passReadlink(const char *path, char *buffer, size_t size)
{
    const ssize_t length = ::readlink(real(path).c_str(), buffer, size - 1);
    if (length < 0)
        return -errno;
    buffer[length] = '\0';
    return 0;
}

int passMkdir(const char *path, mode_t mode)
{
    return result(::mkdir(real(path).c_str(), mode));
}

int passRmdir(const char *path)
{
    return result(::rmdir(real(path).c_str()));
}

int passChmod(const char *path, mode_t mode, fuse_file_info *file)
{
    if (file)
        return result(::fchmod(int(file->fh), mode));
    return result(::chmod(real(path).c_str(), mode));
}

int passChown(const char *path, uid_t owner, gid_t group, fuse_file_info *file)
{
    if (file)
        return result(::fchown(int(file->fh), owner, group));
    return result(::lchown(real(path).c_str(), owner, group));
}

int passUtimens(const char *path, const timespec times[2], fuse_file_info *file)
{
    if (file)
        return result(::futimens(int(file->fh), times));
    return result(::utimensat(AT_FDCWD, real(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int passStatfs(const char *path, struct statvfs *info)
{
    return result(::statvfs(real(path).c_str(), info));
}

int passAccess(const char *path, int mode)
{
    return result(::access(real(path).c_str(), mode));
}

void *passInit(fuse_conn_info *, fuse_config *config)
{
    // What the kernel caches it need not ask for, but every fsync and flush
    // must reach this process.
    config->use_ino = 1;
    config->attr_timeout = 0;
    config->entry_timeout = 0;
    config->negative_timeout = 0;
    // A read that hangs can be asked back.
    config->intr = 1;
    return nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s FOLDER MOUNTPOINT [--fail-fsync=NAME] [--fail-close=NAME] "
                     "[--hang-read=NAME] [--hang-list=NAME]\n",
                     argv[0]);
        return 2;
    }
    char resolved[PATH_MAX];
    if (!::realpath(argv[1], resolved)) {
        std::perror(argv[1]);
        return 2;
    }
    backing = resolved;
    for (int i = 3; i < argc; ++i) {
        if (std::strncmp(argv[i], "--fail-fsync=", 13) == 0) {
            options.failFsync = argv[i] + 13;
        } else if (std::strncmp(argv[i], "--fail-close=", 13) == 0) {
            options.failClose = argv[i] + 13;
        } else if (std::strncmp(argv[i], "--hang-read=", 12) == 0) {
            options.hangRead = argv[i] + 12;
        } else if (std::strncmp(argv[i], "--hang-list=", 12) == 0) {
            options.hangList = argv[i] + 12;
        } else {
            std::fprintf(stderr, "%s: unknown option %s\n", argv[0], argv[i]);
            return 2;
        }
    }

    fuse_operations operations{};
    operations.getattr = passGetattr;
    operations.readdir = passReaddir;
    operations.open = passOpen;
    operations.create = passCreate;
    operations.read = passRead;
    operations.write = passWrite;
    operations.flush = passFlush;
    operations.release = passRelease;
    operations.fsync = passFsync;
    operations.truncate = passTruncate;
    operations.unlink = passUnlink;
    operations.rename = passRename;
    operations.link = passLink;
    operations.symlink = passSymlink;
    operations.readlink = passReadlink;
    operations.mkdir = passMkdir;
    operations.rmdir = passRmdir;
    operations.chmod = passChmod;
    operations.chown = passChown;
    operations.utimens = passUtimens;
    operations.statfs = passStatfs;
    operations.access = passAccess;
    operations.init = passInit;

    struct sigaction answer {};
    answer.sa_handler = shareAnswers;
    ::sigaction(SIGUSR1, &answer, nullptr);

    // Foreground, the kernel checking permissions as for a disk; one thread,
    // unless something hangs, when another must take the kernel's request to
    // give one up.
    char *fuseArguments[] = {argv[0],
                             argv[2],
                             const_cast<char *>("-f"),
                             const_cast<char *>("-o"),
                             const_cast<char *>("default_permissions,fsname=quorvane_faultfs"),
                             const_cast<char *>("-s"),
                             nullptr};
    return fuse_main(options.hangRead || options.hangList ? 5 : 6, fuseArguments, &operations,
                     nullptr);
}
