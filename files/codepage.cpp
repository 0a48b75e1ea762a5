#include "files/codepage.h"

#include <QByteArray>
#include <QStringEncoder>

const char *systemCodePage()
{
    return QStringConverter::nameForEncoding(QStringConverter::System);
}

bool codePageIsUtf8(const char *codePage)
{
    QStringEncoder encoder(codePage, QStringConverter::Flag::Stateless);
    if (!encoder.isValid())
        return false;
    const QByteArray bytes = encoder.encode(u"\u00E9\u65E5");
    return !encoder.hasError() && bytes == QByteArrayView("\xC3\xA9\xE6\x97\xA5");
}
