#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Runs a program of the tests (a destination's reader under node, python3 or
// perl; chromium) with input on its standard input: its standard output once
// it has ended well, or nothing, with what it said in error, when it did not
// start, did not end within timeout milliseconds, or ended otherwise.
std::optional<QByteArray> runProgram(const QString &program, const QStringList &arguments,
                                     const QByteArray &input, QString &error,
                                     int timeout = 120000);
