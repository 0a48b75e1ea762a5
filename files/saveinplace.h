#pragma once

#include "files/filemetadata.h"
#include "files/savesteps.h"

#include <QByteArray>
#include <QByteArrayView>

#include <sys/stat.h>

namespace saving {

// Writes the file itself, for a file that a replacement would change (another
// user's, one with a second link or in a folder that another owns, one with
// something a new file cannot be given). The old content is first copied
// beside it and synced; the room for the new content is then reserved, so
// that a full disk fails before the old content is touched; the copy goes
// once the new content is on disk. A save killed at any moment leaves the
// old content whole, in the file or in the copy.
Outcome writeInPlace(const QByteArray &name, QByteArrayView bytes, const struct stat &old,
                     const ClearedByWrite &cleared);

// Writes a character device as it stands, without a copy: a device has no
// content to keep, and its writes are its own.
Outcome writeDevice(const QByteArray &name, QByteArrayView bytes, const struct stat &old);

} // namespace saving
