#include "ui/helpviewer.h"

#include <QFile>
#include <QKeyEvent>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Every picture, style sheet or file that the page names answers empty. The
// document is where this must be said: when its viewer gives nothing, Qt's
// document opens a named local file itself, and /dev/zero or a pipe would
// never end.
class HelpDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

// The help file is our own short page; anything far larger is not it.
constexpr qint64 MaxHelpFileSize = 4 * 1024 * 1024;

} // namespace

HelpViewer::HelpViewer(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_browser(new QTextBrowser(this))
{
    m_browser->setDocument(new HelpDocument(m_browser));
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(QStringLiteral("Quorvane ヘルプ"));
    m_browser->setAccessibleName(QStringLiteral("ヘルプ"));
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        if (url.isRelative() && url.path().isEmpty() && url.hasFragment())
            m_browser->scrollToAnchor(url.fragment());
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(520, 560);
}

void HelpViewer::showHelpFile(const QString &helpFile, const QString &path)
{
    QFile file(path);
    if (!path.isEmpty() && file.size() <= MaxHelpFileSize && file.open(QIODevice::ReadOnly)) {
        setWindowTitle(QStringLiteral("Quorvane ヘルプ"));
        m_browser->setHtml(QString::fromUtf8(file.readAll()));
    } else {
        setWindowTitle(QStringLiteral("Quorvane ヘルプ - エラー"));
        m_browser->setPlainText(
            QStringLiteral("ヘルプファイル「%1」が見つかりません。").arg(helpFile));
    }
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
