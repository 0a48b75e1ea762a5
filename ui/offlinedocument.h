#pragma once

#include <QTextDocument>

// A text document that loads nothing its HTML names: every style sheet or
// file answers empty, and every picture is one transparent pixel. The
// document is where this must be said: when its viewer gives nothing, Qt's
// document opens a named local file itself, and when a picture comes back
// empty, Qt's picture drawing opens the file by its name; /dev/zero or a pipe
// would never end.
class OfflineDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};
