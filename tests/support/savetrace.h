#pragma once

#include "files/fileresult.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Commands run in child processes, as another program or another user runs
// them; saves left to finish, or traced with ptrace and stopped at the entry
// of each system call, where the test may act or kill the child. The kernel
// sees every call, so no moment between two calls of a save is left out.

// Runs command in a child process, once setUp has run there (where it
// fails, so does the command), and hands back what it came to, its text too.
FileResult inChild(const std::function<bool()> &setUp, const std::function<FileResult()> &command);

// Runs saveFile in a child process as the user and group given (the test's
// own where they are negative) and hands back what it came to.
FileResult saveInChild(const QString &file, const QByteArray &bytes, int user = -1, int group = -1);

struct Traced {
    bool killed = false;
    int calls = 0; // system calls entered
    bool saved = false;
    FileResult result; // of a child that finished
};

// Told the count (from 1) and the number of each system call the saving
// child enters, while the child waits; false kills it there.
using AtEntry = std::function<bool(int call, long number)>;

Traced saveTraced(const QString &file, const QByteArray &bytes, const AtEntry &atEntry);

// Killed at the entry of the call numbered killAt, or left to finish (-1).
Traced saveKilledAt(const QString &file, const QByteArray &bytes, int killAt);

// Whether this system lets a process trace its child.
bool canTrace();
