#pragma once

// What the program sets up once it has its application object and before it
// opens a window: its names, the design's fonts, Japanese for Qt's own
// dialogs, what screen readers are told, no settings file, memory that large
// texts give back, and the threads of its background jobs. The tests start as the program does.
void setUpApplication();

// Maps the design's font names onto faces that a Debian desktop has installed
// with the same metrics, so the dialogs keep their look without the originals.
void installFontSubstitutions();

// Qt's own dialogs (file, colour, message boxes) in Japanese, like the rest
// of the program, whatever the desktop's language. Returns false when the
// translation files are not installed; the dialogs then stay in English.
bool installQtTranslations();

// Watches the making of the application object for a display it cannot
// connect to. Where Qt would abort, the program says so in its own words,
// with Qt's reason in English for logs, and ends with exit status 1. What
// Qt says meanwhile waits, and is passed on once a display is found.
void watchForDisplay();
void endDisplayWatch();

// What the program says on its error output when it finds no display.
extern const char *const NoDisplayMessage;
