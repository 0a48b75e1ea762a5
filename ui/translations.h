#pragma once

// Qt's own dialogs (file, colour, message boxes) in Japanese, like the rest
// of the program, whatever the desktop's language. Returns false when the
// translation files are not installed; the dialogs then stay in English.
bool installQtTranslations();
