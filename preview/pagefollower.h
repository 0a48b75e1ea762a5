#pragma once

#include "preview/previewpage.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class BackgroundJob;
class PageView;
class QTimer;

// The preview's page kept up with the result: a change rests for a moment,
// then the page is built off the window's thread (a background job) in the
// view's font and handed to the window, so that the window answers all the
// while. The result may be made in that job as well, as the preview that
// follows the source converts it there. A page that a newer change overtakes is given up at once; a
// page for which memory runs short is told with nothing, and the window keeps the page it has.
class PageFollower : public QObject
{
    Q_OBJECT
public:
    // Gives the result as it is now; asked once a change has rested.
    using ResultSource = std::function<PreviewResult()>;
    // Gives, once a change has rested, the work that makes the result as it
    // is now; it runs off the window's thread, before the page is built.
    using ResultWork = std::function<std::function<PreviewResult()>()>;
    // Takes a built page: its document belongs to the window's thread, in the
    // view's font, with the layout a plain text view needs. What may run
    // short of memory in it comes before the old page goes: memory short
    // there is told as for the page.
    using Take = std::function<void(PreviewPage &page)>;

    PageFollower(ResultSource result, const PageView *view, Take take,
                 std::function<void()> shortOfMemory, QObject *parent);
    ~PageFollower() override;

    // The result has changed: a page follows once the changes rest.
    void resultChanged();
    // A page of the result as it is now, without waiting.
    void build();
    // From now on each page is made from what work gives, or from the result
    // again where work is empty; a page follows at once.
    void setWork(ResultWork work);
    // Whether the last page taken shows the result as it is: no change waits
    // to be followed and no page is being built.
    bool isUpToDate() const;
    bool isBuilding() const;

private:
    struct BuiltPage;
    void handOver(BuiltPage &built);

    ResultSource m_result;
    ResultWork m_work;
    const PageView *m_view;
    Take m_take;
    std::function<void()> m_shortOfMemory;
    QString m_emojiFamily;
    QTimer *m_rest;
    QPointer<BackgroundJob> m_builder;
};
