#pragma once

#include <QTextDocument>

// A text document that loads nothing its HTML names: every picture, style
// sheet or file answers empty. The document is where this must be said: when
// its viewer gives nothing, Qt's document opens a named local file itself,
// and /dev/zero or a pipe would never end.
class OfflineDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};
