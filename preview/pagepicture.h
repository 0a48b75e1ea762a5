#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class BackgroundJob;
class CommonDialog;
class PageView;
class QWidget;

// Why a page gives no picture.
enum class NoPicture { TooTall, ShortOfMemory };

// The tallest (and widest) picture of a page, in pixels.
constexpr int MaxPictureSide = 32767;

// The whole page of view as a picture on the view's background, without the
// marks, at twice the screen's pixel density; null when it would be taller
// than MaxPictureSide pixels, or when memory is short for it (why then tells
// which). Memory that runs short while it is drawn throws std::bad_alloc.
QImage pagePicture(const PageView &view, NoPicture *why = nullptr);

// The preview's page going out as a picture: saved as a PNG file that the
// user names, or put on the clipboard as PNG data, encoded (and written) off
// the window's thread, which neither a large picture nor a share that hangs
// holds. The save dialog offers PNG alone and starts on the last picture
// saved; it is asked over the window and leaves the dialog component's
// properties as the main window's commands left them. One picture goes out
// at a time.
class PagePicture : public QObject
{
    Q_OBJECT
public:
    // Tells the user why a picture could not be made or saved.
    using ShowError = std::function<void(const QString &message, const QString &path)>;

    PagePicture(QWidget *window, const PageView *view, CommonDialog &dialog, ShowError showError);

    void save();
    void copy();
    // Whether a picture is being saved or put on the clipboard.
    bool isRunning() const;

private:
    // The page's picture, or null once the user is told why there is none.
    QImage pictureOrSayWhyNot();

    QWidget *m_window;
    const PageView *m_view;
    CommonDialog &m_dialog;
    ShowError m_showError;
    QPointer<BackgroundJob> m_job;
    QString m_lastPath;
};
