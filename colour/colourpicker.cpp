#include "colour/colourpicker.h"

#include "colour/colourfield.h"
#include "colour/colourtext.h"
#include "ui/commondialog.h"

#include <QColorDialog>

void pickColour(CommonDialog &dialog, ColourField &field)
{
    dialog.CancelError = true;
    dialog.Flags = 1; // open on Color
    if (!dialog.ShowColor())
        return;
    const qint32 chosen = dialog.Color;
    field.setText(formatColourText(chosen)); // the change handling stores it
}

std::optional<qint32> chooseColour(QWidget *owner, qint32 initial)
{
    QColorDialog dialog(colourFromValue(initial), owner);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return valueFromColour(dialog.selectedColor());
}
