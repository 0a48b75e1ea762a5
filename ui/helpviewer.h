#pragma once

#include <QWidget>

class QTextBrowser;

// The help window: shows the program's help file beside the main window. It
// only displays; links lead nowhere but to places inside the page, and no
// picture or file named by the page is loaded. Escape closes it as its close
// box does.
class HelpViewer : public QWidget
{
    Q_OBJECT
public:
    explicit HelpViewer(QWidget *parent = nullptr);

    // path is empty when helpFile could not be found; the viewer says so.
    void showHelpFile(const QString &helpFile, const QString &path);

    QTextBrowser *browser() const { return m_browser; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Its size on a screen that holds it.
    static constexpr QSize OpeningSize{520, 560};

    QTextBrowser *m_browser;
    bool m_placed = false;
};
