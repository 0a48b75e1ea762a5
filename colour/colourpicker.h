#pragma once

#include <QtGlobal>

#include <optional>

class ColourField;
class CommonDialog;
class QWidget;

// The chooser behind a swatch: shows the colour dialog of the component and
// writes the confirmed colour into the field, whose change handling stores
// it and repaints the swatch. A cancel leaves everything as it was. The
// component keeps Color, so the chooser opens on the colour last chosen.
void pickColour(CommonDialog &dialog, ColourField &field);

// The real chooser that the component shows: Qt's colour dialog, opened on
// the colour value initial, answering the value chosen or nothing on a cancel.
std::optional<qint32> chooseColour(QWidget *owner, qint32 initial);
