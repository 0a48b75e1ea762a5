#pragma once

#include "core/colourtext.h"
#include "preview/pagefollower.h"
#include "preview/pagepicture.h"
#include "preview/pageview.h"
#include "preview/previewpage.h"
#include "ui/statusline.h"

#include <QImage>
#include <QList>
#include <QMainWindow>

#include <functional>
#include <memory>

class CommonDialog;
class PushButton;
class QBoxLayout;
class QCheckBox;
class QLabel;
class QRadioButton;

// The preview: the result as the page it goes on shows it, beside the main
// window, which stays usable. The coloured units with their line breaks, in
// the desktop's font at a size that Ctrl++ and Ctrl+- change, emoji in their
// own colours; on a white or black background or one of the user's choice,
// with every unit that is hard to read on it marked and counted, and the
// result's length where it goes, in red beyond what a note there holds. It
// follows the result by itself (PageFollower builds each page off the
// window's thread), or with 入力に追従 the source as it is typed, converted
// with the settings as they are, off the window's thread as well, while the
// result box stays as it is; a page for which memory runs short leaves the
// old one, and the line under it says so. The page goes out as a PNG file or on the clipboard
// (PagePicture). Escape closes it as its close box does; nothing of it is
// kept beyond the run.
class PreviewWindow : public QMainWindow
{
    Q_OBJECT
public:
    using ResultSource = PageFollower::ResultSource;
    using ResultWork = PageFollower::ResultWork;

    // dialog is the main window's dialog component, for the colour chooser
    // and the save dialog.
    PreviewWindow(CommonDialog &dialog, ResultSource result, QWidget *parent = nullptr);
    ~PreviewWindow() override;

    // Shows the window and brings it to the front: beside window the first
    // time, where the user left it afterwards.
    void showBeside(const QWidget *window);

    // The result has changed: the page follows once the changes rest.
    void resultChanged();
    // What 入力に追従 follows: the work that converts the source as it is
    // now. Without it the check box is greyed.
    void setInputSource(ResultWork input);
    // The source or a setting has changed: while 入力に追従 is on, the page
    // follows once the changes rest.
    void inputChanged();
    // Whether the page follows the source rather than the result.
    bool followsInput() const;
    // Whether the page shows the result as it is: no change waits to be
    // followed and no page is being built.
    bool isUpToDate() const;
    bool isBuilding() const;
    // Whether a picture of the page is being saved or put on the clipboard.
    bool isExporting() const;

    // The whole page as a picture (pagePicture).
    QImage pageImage(NoPicture *why = nullptr) const;

    PageView *page() const { return m_page; }
    StatusLine *hardToReadLabel() const { return m_hardToReadLabel; }
    // 長さ: the result's length where it goes, and its limit there.
    StatusLine *lengthLabel() const { return m_lengthLabel; }
    QCheckBox *followInput() const { return m_followInput; }
    // The units marked as hard to read on the background.
    int hardToRead() const { return m_hardToRead; }
    const QList<QList<PageInk>> &units() const { return m_units; }
    ColourComponents background() const;
    // The zoom of the page in percent of the desktop's font.
    int zoom() const;

    QRadioButton *white() const { return m_white; }
    QRadioButton *black() const { return m_black; }
    QRadioButton *chosen() const { return m_chosen; }
    PushButton *chooseColour() const { return m_chooseColour; }
    PushButton *saveImageButton() const { return m_saveImage; }
    PushButton *copyImageButton() const { return m_copyImage; }
    // Whether the page is a picture to save or copy: it holds something, and
    // the result is no overflow message.
    bool hasPicture() const;
    // The line that stands in place of a page when the result is the
    // overflow message.
    static inline const QString NoPage = QStringLiteral("変換できませんでした");

    // Tells the user why a picture could not be made or saved; tests record it.
    std::function<void(const QString &message, const QString &path)> showError;
    // Has a screen reader say what a control says now, as an alert that
    // comes from it; tests record it.
    std::function<void(QWidget *control)> announce;

signals:
    // A new page is on screen.
    void pageShown();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void buildKeys();

    void takePage(PreviewPage &page);
    // The page could not follow the result for want of memory: the old one
    // stays, and the line under it says so.
    void pageNotMade();
    void markHardToRead();
    void showLength(const std::optional<ResultLength> &length);
    void setZoom(int level);
    void setBackgroundColour(const ColourComponents &colour);

    void chooseBackground();
    void saveImage();
    void copyImage();

    CommonDialog &m_dialog;

    QRadioButton *m_white;
    QRadioButton *m_black;
    QRadioButton *m_chosen;
    PushButton *m_chooseColour;
    QCheckBox *m_followInput;
    PageView *m_page;
    StatusLine *m_hardToReadLabel;
    StatusLine *m_lengthLabel;
    PushButton *m_saveImage;
    PushButton *m_copyImage;
    QBoxLayout *m_bottomRow;

    PageFollower *m_follower;
    ResultWork m_input;
    bool m_overLimit = false;
    PagePicture *m_picture;
    bool m_placed = false;

    std::unique_ptr<QTextDocument> m_document;
    QList<QList<PageInk>> m_units;
    int m_hardToRead = 0;
    bool m_refused = false; // the page is the overflow message's: none
    ColourComponents m_chosenColour{255, 255, 255};
    qreal m_desktopFontSize;
    int m_zoomLevel;
};
