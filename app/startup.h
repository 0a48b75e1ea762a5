#pragma once

// What the program sets up once it has its application object and before it
// opens a window: its names, the design's fonts, Japanese for Qt's own
// dialogs, no settings file, and memory that large texts give back. The tests
// start as the program does.
void setUpApplication();

// Maps the design's font names onto faces that a Debian desktop has installed
// with the same metrics, so the dialogs keep their look without the originals.
void installFontSubstitutions();

// Qt's own dialogs (file, colour, message boxes) in Japanese, like the rest
// of the program, whatever the desktop's language. Returns false when the
// translation files are not installed; the dialogs then stay in English.
bool installQtTranslations();
