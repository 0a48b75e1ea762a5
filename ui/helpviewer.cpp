/*
 * Loads a local HTML page into a text browser that fills a top-level window, or a plain-text error
 * in its place. The constructor fixes how links behave, and each call of showHelpFile reads the
 * file afresh, then shows the window. Placement happens on the first call only, remembered in
 * m_placed.
 */
#include "ui/helpviewer.h"

#include "ui/offlinedocument.h"
#include "ui/onscreen.h"

#include <QFile>
#include <QKeyEvent>
#include <QScreen>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The help file is our own short page; anything far larger is not it.
constexpr qint64 MaxHelpFileSize = 4 * 1024 * 1024;

} // namespace

HelpViewer::HelpViewer(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_browser(new QTextBrowser(this))
{
    // Nothing that the page names is loaded: not a picture, not a style sheet.
    m_browser->setDocument(new OfflineDocument(m_browser));
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(QStringLiteral("Quorvane ヘルプ"));
    m_browser->setAccessibleName(QStringLiteral("ヘルプ"));
    // With both switches off the browser never navigates by itself; a click only emits
    // anchorClicked, and the handler below decides.
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        // "#usage" has a fragment and no path, so it scrolls; "other.html#usage" has a path and
        // "https:" links are not relative, so both do nothing.
        if (url.isRelative() && url.path().isEmpty() && url.hasFragment())
            m_browser->scrollToAnchor(url.fragment());
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(OpeningSize);
}

void HelpViewer::showHelpFile(const QString &helpFile, const QString &path)
{
    QFile file(path);
    // A missing file has size 0 and passes the size test, so it is open() that turns it away.
    if (!path.isEmpty() && file.size() <= MaxHelpFileSize && file.open(QIODevice::ReadOnly)) {
        // Set again because an earlier failed call may have left the error title.
        setWindowTitle(QStringLiteral("Quorvane ヘルプ"));
        m_browser->setHtml(QString::fromUtf8(file.readAll()));
    } else {
        setWindowTitle(QStringLiteral("Quorvane ヘルプ - エラー"));
        m_browser->setPlainText(
            QStringLiteral("ヘルプファイル「%1」が見つかりません。").arg(helpFile));
    }
    if (!m_placed) {
        // Beside the main window, whole on its screen, the first time; where
        // the user left it afterwards.
        const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
        // The margins are added first, so the whole frame is fitted: margins of 1, 30, 1 and 1
        // make 520x560 into 522x591.
        placeFrame(this, [owner, this](const QMargins &margins) {
            const QSize frame = OpeningSize.grownBy(margins);
            const QRect available = (owner ? owner->screen() : screen())->availableGeometry();
            return owner ? besideFrame(owner->frameGeometry(), frame, available)
                         : keptWhole(
                               QRect(available.center() - QPoint(frame.width(), frame.height()) / 2,
                                     frame),
                               available);
        });
        m_placed = true;
    }
    // For a window already open behind others, show() alone changes nothing; raise and
    // activateWindow bring it forward.
    show();
    raise();
    activateWindow();
}

void HelpViewer::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
