#pragma once

#include "ui/commondialog.h"
#include "ui/textbox.h"

#include <QMainWindow>

#include <functional>
#include <memory>

struct AppState;
class ClickLabel;
class ColourField;
class QAction;
class QLabel;
class PushButton;
class QMenu;
class QPlainTextEdit;

// The main window: the source and result boxes, the two colour fields with
// their swatches, the execute button and the menus. It is the only window
// that lives for the whole run; closing it ends the program.
class Form1 : public QMainWindow
{
    Q_OBJECT
public:
    // dialog may be a test double; without one the window makes the real one.
    explicit Form1(AppState &state, std::unique_ptr<CommonDialog> dialog = {},
                   QWidget *parent = nullptr);
    ~Form1() override;

    QWidget *clientArea() const { return m_client; }

    QLabel *Label1;
    TextBox *Text1;
    TextBox *Text2;
    QLabel *Label2;
    PushButton *Command1;
    ColourField *Text3;
    QLabel *Label3;
    ColourField *Text4;
    QLabel *Label4;
    ClickLabel *Label5;
    ClickLabel *Label6;
    std::unique_ptr<CommonDialog> CommonDialog1;

    QMenu *FileMenu;
    QAction *FileRead;
    QAction *FileSave;
    QAction *preview;
    QAction *MenuQuit;
    QMenu *MenuEdit;
    QAction *EditPaste;
    QAction *EditAll;
    QAction *EditCopy;
    QMenu *MenuSet;
    QAction *SetMode;
    QAction *SetSave;
    QMenu *MenuHelp;
    QAction *HelpUsage;
    QAction *HelpAbout;

    // Runs on the worker thread of 読み込み once the file is read and made
    // into the box's next document; tests make a load slow with it.
    std::function<void()> whileReading;

protected:
    // Ends the whole program; tests override it to stay alive.
    virtual void endProgram();
    // Tells the user why a command on the file at path failed, in a warning
    // box that breaks the path's lines at its separators; tests record it.
    virtual void showError(const QString &message, const QString &path);

    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void buildMenus();

    void Form_Initialize();
    void Form_Load();
    void Form_Resize();
    void Form_DblClick();

    // Loads a source file into Text1, or says why it cannot: what 読み込み
    // and a file dropped on the box both do with the path they got.
    void loadSource(const QString &path);

    void MenuQuit_Click();
    void HelpUsage_Click();
    void HelpAbout_Click();
    void SetMode_Click();
    void FileRead_Click();
    void Text1_FileDrop(const QString &path);
    void FileSave_Click();
    void Command1_Click();
    void Label5_Click();
    void Label6_Click();

    AppState &m_state;
    QWidget *m_client;
};
