#include "colour/colourpicker.h"

#include "colour/colourfield.h"
#include "colour/colourtext.h"
#include "ui/commondialog.h"

void pickColour(CommonDialog &dialog, ColourField &field)
{
    dialog.CancelError = true;
    dialog.Flags = 1; // open on Color
    if (!dialog.ShowColor())
        return;
    const qint32 chosen = dialog.Color;
    field.setText(formatColourText(chosen)); // the change handling stores it
}
