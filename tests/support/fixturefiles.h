#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Fixture files for the tests of loading and saving. A fixture that cannot be
// written ends the test program, since every check after it would mislead.
// Returns path, for a test to hand on.
QString writeFile(const QString &path, const QByteArray &bytes);

// The whole content of a file; a file that cannot be opened reads as a text
// that says so, and compares unequal to any expected content.
QByteArray readFile(const QString &path);

// Whether this build can run under a limit on its memory: AddressSanitizer
// reserves terabytes of addresses up front, so no limit leaves it room.
bool memoryCanBeLimited();

// Limits the addresses that the calling process may take, as prlimit --as
// does, to those it has taken and extra bytes more, so that the next large
// allocation fails as it does on a machine short of memory. Meant for a child
// process. Only the soft limit is set, which unlimitMemory lifts again.
bool limitMemoryTo(qint64 extra);
bool unlimitMemory();
