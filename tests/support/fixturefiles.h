#pragma once

#include <QByteArray>
#include <QString>

// Fixture files for the tests of loading and saving. A fixture that cannot be
// written ends the test program, since every check after it would mislead.
// Returns path, for a test to hand on.
QString writeFile(const QString &path, const QByteArray &bytes);

// The whole content of a file; a file that cannot be opened reads as a text
// that says so, and compares unequal to any expected content.
QByteArray readFile(const QString &path);
