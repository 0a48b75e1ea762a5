#pragma once

// Maps the design's font names onto faces that a Debian desktop has installed
// with the same metrics, so the dialogs keep their look without the originals.
void installFontSubstitutions();
