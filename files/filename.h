#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

// File names as the system has them: bytes, UTF-8 mostly, but any bytes but
// "/" and NUL. Qt's QFile::decodeName turns a byte that is not UTF-8 into
// U+FFFD, which QFile::encodeName cannot give back, so a file of such a name
// could not be opened and a save would make another name. Here each byte
// that is not part of a UTF-8 character becomes a lone surrogate, U+DC80 to
// U+DCFF, as Python's "surrogateescape" has it, and comes back as the byte.
// No UTF-8 text holds a lone surrogate, so a name of valid UTF-8 is read and
// written as QFile reads and writes it.

QString fileNameFromNative(QByteArrayView name);
QByteArray nativeFileName(const QString &path);

// The local file that an address names, with its bytes: a file manager's
// drop or a desktop's file chooser writes a byte that is not UTF-8 as %FF,
// which QUrl::toLocalFile reads as U+FFFD. Empty for an address that is no
// local file.
QString fileNameFromUrl(const QUrl &url);

// The name as a message shows it: native separators, and U+FFFD for each
// byte that is not UTF-8, as file managers show it.
QString displayFileName(const QString &path);
