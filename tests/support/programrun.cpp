/*
 * Feeds a program its whole input, waits for its end, and answers a failed start, a timeout, a
 * crash or a non-zero exit code alike: no value, and the reason in error.
 */
#include "programrun.h"

#include <QProcess>

std::optional<QByteArray> runProgram(const QString &program, const QStringList &arguments,
                                     const QByteArray &input, QString &error, int timeout)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        error = program + QStringLiteral(": ") + process.errorString();
        return std::nullopt;
    }
    process.write(input);
    // A program that reads its input to the end would otherwise wait until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeout) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        error = QString::fromUtf8(process.readAllStandardError());
        if (error.isEmpty())
            error = program + QStringLiteral(": ") + process.errorString();
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}
