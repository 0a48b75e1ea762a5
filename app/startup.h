#pragma once

// What the program sets up once it has its application object and before it
// opens a window: its names, the design's fonts, Japanese for Qt's own
// dialogs, and no settings file. A test that runs the program's dialogs runs
// it too.
void setUpApplication();
