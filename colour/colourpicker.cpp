/*
 * Turns the colour confirmed in the dialog into six hexadecimal digits and hands them to the field
 * as text.
 */
#include "colour/colourpicker.h"

#include "colour/colourfield.h"
#include "core/colourtext.h"
#include "ui/commondialog.h"


void pickColour(CommonDialog &dialog, ColourField &field)
{
    dialog.Flags = CommonDialog::StartOnColor;
    if (!dialog.ShowColor())
        return;
    const qint32 chosen = dialog.Color;
    field.setText(formatColourText(splitColourValue(chosen))); // the change handling stores it
}
