#include "preview/pagefollower.h"

#include "core/backgroundjob.h"
#include "preview/emoji.h"
#include "preview/pageview.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <new>

namespace {

// How long the result must rest before the page follows it: a word typed
// in one go is one new page.
constexpr int RestMilliseconds = 150;

} // namespace

// A page built off the window's thread, its document handed over to the
// window's.
struct PageFollower::BuiltPage {
    HandedOver<QTextDocument> document;
    QList<QList<PageInk>> units;
    bool refused = false;
    std::optional<ResultLength> length;
};

PageFollower::PageFollower(ResultSource result, const PageView *view, Take take,
                           std::function<void()> shortOfMemory, QObject *parent)
    : QObject(parent)
    , m_result(std::move(result))
    , m_view(view)
    , m_take(std::move(take))
    , m_shortOfMemory(std::move(shortOfMemory))
    , m_emojiFamily(colourEmojiFamily())
{
    m_rest = new QTimer(this);
    m_rest->setSingleShot(true);
    m_rest->setInterval(RestMilliseconds);
    connect(m_rest, &QTimer::timeout, this, &PageFollower::build);
}

// A page being built goes with the follower, its job with it: nothing waits
// for the work, whose page is dropped.
PageFollower::~PageFollower() = default;

void PageFollower::resultChanged()
{
    m_rest->start();
}

bool PageFollower::isUpToDate() const
{
    return !m_rest->isActive() && !isBuilding();
}

bool PageFollower::isBuilding() const
{
    return m_builder && m_builder->isRunning();
}

void PageFollower::build()
{
    m_rest->stop();
    // The page being built is out of date: it is given up at once, and its
    // work stops where it next looks.
    if (m_builder)
        m_builder->cancel();
    // What the result is made from is taken here, on the window's thread.
    std::function<PreviewResult()> make;
    try {
        if (m_work)
            make = m_work();
        else
            make = [result = m_result()] { return result; };
    } catch (const std::bad_alloc &) {
        m_shortOfMemory();
        return;
    }
    auto work = [make = std::move(make), family = m_emojiFamily, font = m_view->font(),
                 target = thread()](const BackgroundJob::Control &control) {
        const PreviewResult result = make();
        PreviewPage page = buildPreviewPage(result, family, font, control.cancelled());
        BuiltPage built{HandedOver<QTextDocument>(page.document.release()), std::move(page.units),
                        page.refused, page.length};
        // Each line's layout object made here, where half a million of them
        // hold no window; the view lays them out in the window's thread.
        for (QTextBlock block = built.document->begin(); block.isValid() && !control.isCancelled();
             block = block.next())
            block.layout();
        built.document->moveToThread(target);
        return built;
    };
    m_builder = BackgroundJob::start(this, std::move(work),
                                     [this](BackgroundJob::Outcome<BuiltPage> &&built) {
                                         if (built.end == BackgroundJob::End::Done)
                                             handOver(*built.value);
                                         else if (built.end != BackgroundJob::End::Cancelled)
                                             m_shortOfMemory();
                                     });
}

void PageFollower::setWork(ResultWork work)
{
    m_work = std::move(work);
    build();
}

void PageFollower::handOver(BuiltPage &built)
{
    // Zoomed while it was built, the page is laid out once more. The view's
    // layout is made here, not on the building thread: it may lay out a line
    // at once, with fonts that would go with that thread.
    if (built.document->defaultFont() != m_view->font())
        built.document->setDefaultFont(m_view->font());
    built.document->setDocumentLayout(new EmojiTextLayout(built.document.get()));
    PreviewPage page{std::unique_ptr<QTextDocument>(built.document.release()),
                     std::move(built.units), built.refused, built.length};
    m_take(page);
}
