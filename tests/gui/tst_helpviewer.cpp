#include "guitest.h"
#include "ui/helpviewer.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

// The help window shows its page and loads nothing that the page names: not
// a picture, not a style sheet, not an endless device, not a pipe, not a
// remote address.
class tst_HelpViewer : public QObject
{
    Q_OBJECT

private slots:
    void pageLoadsNothingItNames();
};

namespace {

// Watches a pipe from another thread: opening its writing end without
// blocking succeeds only while something holds its reading end, that is
// while the window tries to read it. The watcher then closes its end at
// once, so the reader sees the end of the pipe and the test goes on to fail
// instead of hanging.
class PipeWatch
{
public:
    explicit PipeWatch(const QByteArray &path)
        : m_thread([this, path] {
            while (!m_stop) {
                const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    m_opened = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        })
    {}
    ~PipeWatch()
    {
        m_stop = true;
        m_thread.join();
    }

    bool opened() const { return m_opened; }

private:
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_opened = false;
    std::thread m_thread;
};

} // namespace

void tst_HelpViewer::pageLoadsNothingItNames()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString picture = dir.filePath(u"picture.png"_s);
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture));
    const QString styleSheet = dir.filePath(u"style.css"_s);
    QFile css(styleSheet);
    QVERIFY(css.open(QIODevice::WriteOnly));
    css.write("p { color: #ff0000; }");
    css.close();
    const QString pipe = dir.filePath(u"pipe"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    const QString pageText =
        u"<html><head><link rel=\"stylesheet\" href=\"%1\"></head><body><p>使い方</p>"
        "<img src=\"%2\"><img src=\"file:///dev/zero\"><img src=\"%3\">"
        "<img src=\"http://example.invalid/picture.png\">"
        // Plain paths too: Qt's pictures open those by name when the document
        // gives nothing for them.
        "<img src=\"%4\"><img src=\"/dev/zero\"><img src=\"%5\"></body></html>"_s.arg(
            QUrl::fromLocalFile(styleSheet).toString(), QUrl::fromLocalFile(picture).toString(),
            QUrl::fromLocalFile(pipe).toString(), picture, pipe);
    const QString page = dir.filePath(u"page.hlp"_s);
    QFile pageFile(page);
    QVERIFY(pageFile.open(QIODevice::WriteOnly));
    pageFile.write(pageText.toUtf8());
    pageFile.close();

    HelpViewer viewer;
    QTextDocument *document = viewer.browser()->document();
    // Asked for ordinary files first: a document that loads them fails here,
    // before the page could make it read /dev/zero without end.
    QCOMPARE(document->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(picture))
                 .value<QImage>()
                 .size(),
             QSize(1, 1));
    QVERIFY(!document->resource(QTextDocument::StyleSheetResource, QUrl::fromLocalFile(styleSheet))
                 .isValid());

    const PipeWatch watch(QFile::encodeName(pipe));
    viewer.showHelpFile(u"page.hlp"_s, page);
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    // The pictures are asked for when the page is laid out and painted.
    viewer.browser()->viewport()->grab();
    QTest::qWait(50);

    QVERIFY(!watch.opened());
    QVERIFY(viewer.browser()->toPlainText().contains(u"使い方"_s));
    // The style sheet would have made the paragraph red.
    const QTextCursor paragraph = document->find(u"使い方"_s);
    QVERIFY(!paragraph.isNull());
    QVERIFY(paragraph.charFormat().foreground().color() != QColor(Qt::red));
    // What the pictures show is nothing of the files: one transparent pixel.
    for (const QString &url :
         {QUrl::fromLocalFile(picture).toString(), u"file:///dev/zero"_s,
          QUrl::fromLocalFile(pipe).toString(), u"http://example.invalid/picture.png"_s, picture,
          u"/dev/zero"_s, pipe}) {
        const QImage shown =
            document->resource(QTextDocument::ImageResource, QUrl(url)).value<QImage>();
        QCOMPARE(shown.size(), QSize(1, 1));
        QCOMPARE(shown.pixelColor(0, 0).alpha(), 0);
    }
}

QUORVANE_GUI_TEST_MAIN(tst_HelpViewer)
#include "tst_helpviewer.moc"
