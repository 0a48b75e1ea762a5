/*
 * Copies the addresses and text of offered data, and runs a drop on an event built around that
 * copy. The real event is only read before the drop and given the answer after it.
 */
#include "ui/owncopy.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <new>

std::unique_ptr<QMimeData> ownCopy(const QMimeData *source)
{
    auto own = std::make_unique<QMimeData>();
    const QList<QUrl> urls = source->urls();
    const QString text = source->text();
    if (!urls.isEmpty())
        own->setUrls(urls);
    if (!text.isEmpty())
        own->setText(text);
    return own;
}

void dropOwnCopy(QDropEvent *event, const std::function<void(QDropEvent *copy)> &drop,
                 const std::function<QString(const QString &text)> &hold)
{
    std::unique_ptr<QMimeData> own;
    try {
        own = ownCopy(event->mimeData());
        // Inside the try, so that memory running out in hold also refuses the drop.
        if (hold && own->hasText())
            own->setText(hold(own->text()));
    } catch (const std::bad_alloc &) {
        event->ignore();
        return;
    }
    QDropEvent copy(event->position(), event->possibleActions(), own.get(), event->buttons(),
                    event->modifiers(), event->type());
    copy.setDropAction(event->dropAction());
    // Starts refused: a drop that never accepts the copy leaves the real event refused too.
    copy.setAccepted(false);
    drop(&copy);
    event->setDropAction(copy.dropAction());
    event->setAccepted(copy.isAccepted());
}
