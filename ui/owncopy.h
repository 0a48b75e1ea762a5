#pragma once

#include <functional>
#include <memory>

#include <QString>

class QDropEvent;
class QMimeData;

// What another program offers, through the clipboard or a drag, belongs to Qt
// and to that program: it may answer one request and go, go before it
// answers, or offer only rich text or a picture, and Qt drops its data when
// the owner changes. So every paste and drop asks it once for what it needs
// and works on the program's own copy from then on.

// The program's own copy of the text and the addresses of local files that
// source offers, each asked for once; either may be missing.
std::unique_ptr<QMimeData> ownCopy(const QMimeData *source);

// Runs drop, a widget's own handling of a drop, on a copy of event that
// carries the own copy of the drag's data, its text first made into what
// hold keeps of it where a hold is given, and hands its answer (accepted, the
// action) back to event. Memory that runs short for the copy refuses the drop.
void dropOwnCopy(QDropEvent *event, const std::function<void(QDropEvent *copy)> &drop,
                 const std::function<QString(const QString &text)> &hold = {});
