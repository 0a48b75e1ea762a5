#include "ui/fonts.h"

#include <QFont>
#include <QStringList>

void installFontSubstitutions()
{
    // IPA P Gothic is drawn to the proportional metrics of the design's face.
    QFont::insertSubstitutions(
        QStringLiteral("ＭＳ Ｐゴシック"),
        QStringList{QStringLiteral("IPAPGothic"), QStringLiteral("IPAPゴシック")});
    QFont::insertSubstitutions(QStringLiteral("Comic Sans MS"),
                               QStringList{QStringLiteral("Comic Neue")});
}
