/*
 * Runs commands in forked children and brings each FileResult back over a pipe, packed by
 * sendResult and unpacked by receiveResult. inChild lets its child run freely after a set-up,
 * which saveInChild uses to change group and user. saveTraced instead resumes its child from one
 * system call stop to the next and asks atEntry at each entry whether to go on; saveKilledAt is
 * that with a fixed count. The children leave by _exit, so exit handlers inherited from the test
 * do not run in them.
 */
#include "savetrace.h"

#include "files/savefile.h"

#include <optional>

#include <grp.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A command's outcome carried back from a child process through a pipe: the
// text last, which may hold NUL characters of its own.
void sendResult(int channel, const FileResult &result)
{
    // With error and notice empty, the text ab travels as 1, NUL, NUL, a, b. The first two NULs
    // divide the fields, so error and notice must hold none.
    const QByteArray answer = (result.ok ? "1"_ba : "0"_ba) + result.error.toUtf8() + '\0' +
                              result.notice.toUtf8() + '\0' + result.text.toUtf8();
    if (::write(channel, answer.constData(), answer.size()) != answer.size())
        ::_exit(3);
}

std::optional<FileResult> receiveResult(int channel)
{
    QByteArray answer;
    char buffer[4096];
    for (ssize_t count; (count = ::read(channel, buffer, sizeof buffer)) > 0;)
        answer.append(buffer, count);
    const qsizetype errorEnd = answer.indexOf('\0');
    const qsizetype noticeEnd = errorEnd < 0 ? -1 : answer.indexOf('\0', errorEnd + 1);
    if (answer.isEmpty() || noticeEnd < 0)
        return std::nullopt;
    FileResult result;
    result.ok = answer.startsWith('1');
    result.error = QString::fromUtf8(answer.sliced(1, errorEnd - 1));
    result.notice = QString::fromUtf8(answer.sliced(errorEnd + 1, noticeEnd - errorEnd - 1));
    result.text = QString::fromUtf8(answer.sliced(noticeEnd + 1));
    return result;
}

} // namespace

FileResult inChild(const std::function<bool()> &setUp, const std::function<FileResult()> &command)
{
    int channel[2];
    if (::pipe(channel) != 0)
        qFatal("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (!setUp())
            ::_exit(2);
        sendResult(channel[1], command());
        ::_exit(0);
    }
    ::close(channel[1]);
    // Read before waitpid: a child with more to write than the pipe holds would block, and never
    // exit, if nobody read. The end of file comes only because the parent has closed its own write
    // end.
    const std::optional<FileResult> result = receiveResult(channel[0]);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!result || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return FileResult::failure(u"(the child process failed)"_s);
    return *result;
}

FileResult saveInChild(const QString &file, const QByteArray &bytes, int user, int group)
{
    return inChild(
        [user, group] {
            // Groups go first, since a process that has given up root by setuid may no longer
            // change them.
            if (group >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(group)) != 0))
                return false;
            return user < 0 || ::setuid(uid_t(user)) == 0;
        },
        [&file, &bytes] { return saveFile(file, bytes); });
}

Traced saveTraced(const QString &file, const QByteArray &bytes, const AtEntry &atEntry)
{
    int channel[2];
    if (::pipe(channel) != 0)
        qFatal("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // The SIGSTOP after this lets the parent set its options before the save begins.
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(3);
        ::raise(SIGSTOP);
        const FileResult result = saveFile(file, bytes);
        sendResult(channel[1], result);
        ::_exit(result.ok ? 0 : 2);
    }
    ::close(channel[1]);
    Traced traced;
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFSTOPPED(status))
        qFatal("the child tracing itself ended");
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    // Resuming with 0 drops that SIGSTOP, which would otherwise stop the child again.
    int signal = 0;
    for (;;) {
        ::ptrace(PTRACE_SYSCALL, child, nullptr, signal);
        signal = 0;
        ::waitpid(child, &status, 0);
        if (WIFEXITED(status)) {
            traced.saved = WEXITSTATUS(status) == 0;
            traced.result =
                receiveResult(channel[0])
                    .value_or(FileResult::failure(u"(the saving child told nothing)"_s));
            ::close(channel[0]);
            return traced;
        }
        if (WIFSIGNALED(status))
            qFatal("the saving child died of signal %d", WTERMSIG(status));
        // PTRACE_O_TRACESYSGOOD adds 0x80 to the stop of a system call, which tells it from a real
        // SIGTRAP.
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status); // the child's own, passed on
            continue;
        }
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0)
            qFatal("cannot read the traced child's system call");
        // Each call may stop the child at entry and at exit; only entries count. With killAt 3,
        // calls 1 and 2 run and the third is not carried out.
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY && !atEntry(++traced.calls, long(info.entry.nr))) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ::close(channel[0]);
            traced.killed = true;
            return traced;
        }
    }
}

Traced saveKilledAt(const QString &file, const QByteArray &bytes, int killAt)
{
    return saveTraced(file, bytes, [killAt](int call, long) { return call != killAt; });
}

bool canTrace()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0 ? 0 : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
