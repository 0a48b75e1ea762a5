#pragma once

#include "files/filemetadata.h"
#include "files/savesteps.h"

#include <QByteArray>
#include <QByteArrayView>

#include <sys/stat.h>

namespace saving {

// Writes a new file beside the old one, makes it what the old one is, syncs
// it and renames it over the old one. Until the rename the old file is as it
// was; a rename does not change the file only where the new file has all
// that the old one had.
// A new file, where old is null, is made with the usual mode. Told to write
// in place instead where the new file cannot be made what the old one is,
// or cannot be renamed over it (a bind mount).
Outcome replace(const QByteArray &name, QByteArrayView bytes, const struct stat *old,
                const ClearedByWrite &cleared);

} // namespace saving
