#pragma once

#include "app/form1.h"
#include "app/form5.h"
#include "colour/colourfield.h"
#include "ui/boxtext.h"
#include "ui/pushbutton.h"

#include <QRadioButton>

// What the README's pictures show: a greeting converted from FF0066 to
// 3300FF, the colours written as the user's typing would leave them.
inline void convertSample(Form1 &form)
{
    setBoxText(form.Text1, QStringLiteral("Quorvane へようこそ！\r\n"
                                          "文字に虹のような色をつけて、\r\n"
                                          "ホームページを楽しく飾りましょう。"));
    form.Text3->setText(QStringLiteral("FF0066"));
    form.Text4->setText(QStringLiteral("3300FF"));
    form.Command1->click();
}

// The gradient dialog as the user leaves it before 変更する: OKLCH, the
// rainbow.
inline void chooseRainbow(Form5 &dialog)
{
    dialog.Option3->click();
    dialog.Command5.front()->click();
}
