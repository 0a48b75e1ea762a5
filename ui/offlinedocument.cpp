#include "ui/offlinedocument.h"

QVariant OfflineDocument::loadResource(int, const QUrl &)
{
    return {};
}
