#pragma once

class ColourField;
class CommonDialog;

// The chooser behind a swatch: shows the colour dialog of the component and
// writes the confirmed colour into the field, whose change handling stores
// it and repaints the swatch. A cancel leaves everything as it was. The
// component keeps Color, so the chooser opens on the colour last chosen.
void pickColour(CommonDialog &dialog, ColourField &field);
