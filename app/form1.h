#pragma once

#include "gradient/gradient.h"
#include "files/sourcefile.h"
#include "gradient/outputform.h"
#include "preview/previewpage.h"
#include "ui/commondialog.h"
#include "ui/textbox.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

struct AppState;
class BackgroundJob;
class ClickLabel;
class ColourField;
struct LeftCopy;
class QAction;
class QActionGroup;
class QLabel;
class PreviewWindow;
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
    // The preview window, once プレヴュー has opened it.
    PreviewWindow *previewWindow() const { return m_preview; }

    // The controls and menu items keep their design names.
    QLabel *Label1;                              // ■ 元文字列, the source box's caption
    TextBox *Text1;                              // the source text
    TextBox *Text2;                              // the converted text
    QLabel *Label2;                              // ■ 変換文字列, the result box's caption
    PushButton *Command1;                        // 実行: convert
    ColourField *Text3;                          // colour 1 as RRGGBB
    QLabel *Label3;                              // 色１, colour 1's caption
    ColourField *Text4;                          // colour 2 as RRGGBB
    QLabel *Label4;                              // 色２, colour 2's caption
    ClickLabel *Label5;                          // colour 1's swatch
    ClickLabel *Label6;                          // colour 2's swatch
    std::unique_ptr<CommonDialog> CommonDialog1; // the file dialogs, chooser and help

    QMenu *FileMenu;    // ファイル
    QAction *FileRead;  // 読み込み: load a source file
    QMenu *FileReopen;  // 文字コードを指定して開き直す: read the last file again
    QAction *FileReopenAuto; // 自動判定: in the encoding found out from its bytes
    QActionGroup *FileReopenEncodings; // one item an encoding, the one in use checked
    QAction *FileSave;  // 名前をつけて保存: save the result
    QAction *preview;   // プレヴュー
    QAction *MenuQuit;  // 終了: quit
    QMenu *MenuEdit;    // 編集
    QAction *EditPaste; // 貼り付け: paste
    QAction *EditAll;   // 全てを選択: select all
    QAction *EditCopy;  // コピー: copy
    QMenu *MenuSet;     // 設定
    QAction *SetMode;   // 変換モード: the conversion mode dialog
    QAction *SetSave;   // 保存形式: save format
    QAction *SetGradient; // グラデーション: the colours' mix
    QMenu *MenuHelp;    // ヘルプ
    QAction *HelpUsage; // 使い方: the help window
    QAction *HelpAbout; // このソフトについて: the About box

    // What the user answers when a file to load has a copy of its old content
    // beside it that an interrupted save left.
    enum class LeftCopyAnswer { LoadCopy, LoadFile, Cancel };

    // Runs on the thread of 読み込み's job once the file is read and made
    // into the box's next document; tests make a load slow with it.
    std::function<void()> whileReading;

    // Whether a load or a save runs: the window takes no input meanwhile,
    // but for 終了 and its close box.
    bool isRunningCommand() const;

protected:
    // Ends the whole program; tests override it to stay alive.
    virtual void endProgram();
    // Tells the user why a command on the file at path failed, in a warning
    // box that breaks the path's lines at its separators; tests record it.
    virtual void showError(const QString &message, const QString &path);
    // Asks, before the file at path is loaded, whether to load instead the
    // copy of its old content that an interrupted save left beside it; tests
    // answer it.
    virtual LeftCopyAnswer askAboutLeftCopy(const QString &message, const QString &path);
    // Tells the user something about a command that went through, as a load
    // of a text with lines too long to type in quickly.
    virtual void showNotice(const QString &message, const QString &path);

    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void buildMenus();
    void fitBoxCaptions();
    // The client width that holds the colour fields and their swatches whole.
    int topRowWidth() const;
    // Widens the window to hold them after a change of the desktop's font.
    void holdTopRow();

    void Form_Initialize();
    void Form_Load();
    void Form_Resize();
    void Form_DblClick();

    // Loads a source file into Text1, or says why it cannot: what 読み込み
    // and a file dropped on the box both do with the path they got, and
    // 文字コードを指定して開き直す with the last one in the encoding chosen.
    void loadSource(const QString &path, SourceEncoding encoding = SourceEncoding::Automatic);
    // The load itself, once the copies an interrupted save left beside the
    // file are known: the first is offered in its place.
    void loadSourceBesideCopies(const QString &path, const QList<LeftCopy> &copies,
                                SourceEncoding encoding);
    void showSourceEncoding();

    void MenuQuit_Click();
    void HelpUsage_Click();
    void HelpAbout_Click();
    void preview_Click();
    void SetMode_Click();
    void SetSave_Click();
    void SetGradient_Click();
    void EditPaste_Click();
    void EditAll_Click();
    void EditCopy_Click();
    void FileRead_Click();
    void FileReopen_Click(SourceEncoding encoding);
    void Text1_FileDrop(const QString &path);
    void FileSave_Click();
    void Command1_Click();
    void Label5_Click();
    void Label6_Click();

    // What the preview's 入力に追従 shows: the work that makes what 実行
    // would write of Text1 now, without writing it.
    std::function<PreviewResult()> sourceConversion() const;
    // A settings dialog stored what it shows: the preview follows the source
    // with it.
    void settingsChanged();
    PreviewResult previewResult() const;
    // What the text of Text2 is: the result that the conversion which wrote
    // it made, in its form and options, whether or not it was edited since;
    // Ctrl+Z across a 実行 brings back the one before with its text.
    WrittenResult writtenResult() const;
    // The text colour of Text2 is that of the result it holds: red for the
    // overflow message, black for markup.
    void Text2_Change();

    // Watches the job of a load or a save: no input reaches the window until it
    // ends, and a job that takes its time shows its progress.
    void watchCommand(BackgroundJob *job, const QString &label);

    AppState &m_state;
    QWidget *m_client;
    // The last file that a load read, and the encoding its text was read in
    // (Automatic where it was refused).
    QString m_sourcePath;
    SourceEncoding m_sourceEncoding = SourceEncoding::Automatic;
    // The job of the load or the save that runs; one at a time.
    QPointer<BackgroundJob> m_command;
    PreviewWindow *m_preview = nullptr;
};
