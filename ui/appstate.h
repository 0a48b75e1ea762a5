#pragma once

#include <QtGlobal>

// The values that the three windows share for one run of the program: the two
// colours, the conversion settings and the About box's counter game. Created
// once by main and handed to every window; nothing of it is ever saved.
struct AppState {
    qint16 Color1Red = 0;
    qint16 Color1Green = 0;
    qint16 Color1Blue = 0;
    qint16 Color2Red = 0;
    qint16 Color2Green = 0;
    qint16 Color2Blue = 0;
    qint16 FoldBack = 0;        // 0 off, 1 on (a check box's value)
    qint16 StepCount = 0;       // 2 or more fixes the steps; below 2 is automatic
    qint16 PerLine = 0;         // 0 per character, -1 per line
    qint16 SecretDirection = 0; // 0 up, -1 down
    qint16 SecretCount = 0;
};
