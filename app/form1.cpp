#include "app/form1.h"

#include "app/form5.h"
#include "app/refusal.h"
#include "app/sourceload.h"
#include "colour/colourfield.h"
#include "colour/colourpicker.h"
#include "core/backgroundjob.h"
#include "core/colourtext.h"
#include "dialogs/form2.h"
#include "dialogs/form3.h"
#include "dialogs/form4.h"
#include "files/filemessages.h"
#include "files/filename.h"
#include "files/htmlfile.h"
#include "files/savefile.h"
#include "gradient/appstate.h"
#include "gradient/gradient.h"
#include "gradient/outputform.h"
#include "preview/previewwindow.h"
#include "ui/boxtext.h"
#include "ui/clicklabel.h"
#include "ui/commondialog.h"
#include "ui/design.h"
#include "ui/designfit.h"
#include "ui/filteredlineedit.h"
#include "ui/jobprogress.h"
#include "ui/markupface.h"
#include "ui/onscreen.h"
#include "ui/owncopy.h"
#include "ui/pushbutton.h"
#include "ui/textbox.h"
#include "ui/warningbox.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QUrl>

#include <cmath>
#include <functional>
#include <memory>
#include <new>

namespace {

// Half pixels of the layout go to the even neighbour, as the program rounds
// every other number; a negative size is held at 0.
int pixel(float value)
{
    return static_cast<int>(std::nearbyint(value));
}

void placeRounded(QWidget *control, float left, float top, float width, float height)
{
    control->setGeometry(pixel(left), pixel(top), std::max(0, pixel(width)),
                         std::max(0, pixel(height)));
}

// The source box: a file dropped on it from a file manager is loaded, not its
// address inserted as text; dropped text is inserted as in any box.
class SourceBox : public TextBox
{
public:
    using FileDrop = std::function<void(const QString &path)>;

    SourceBox(FileDrop fileDrop, QWidget *parent)
        : TextBox(parent)
        , m_fileDrop(std::move(fileDrop))
    {}

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override
    {
        return !droppedFile(source).isEmpty() || QPlainTextEdit::canInsertFromMimeData(source);
    }

    void dropEvent(QDropEvent *event) override
    {
        dropOwnCopy(event, [this](QDropEvent *copy) {
            const QString path = droppedFile(copy->mimeData());
            if (path.isEmpty()) {
                QPlainTextEdit::dropEvent(copy);
                return;
            }
            // Ended as a drag that left, so the box draws no drop position.
            QDragLeaveEvent leave;
            QPlainTextEdit::dragLeaveEvent(&leave);
            copy->acceptProposedAction();
            // Once the drop is over: the file manager waits for it to end, and
            // a failed load shows a modal message.
            QMetaObject::invokeMethod(
                this, [this, path] { m_fileDrop(path); }, Qt::QueuedConnection);
        });
    }

private:
    // The first local file of a drop of addresses; empty when there is none.
    static QString droppedFile(const QMimeData *source)
    {
        const QList<QUrl> urls = source->urls();
        for (const QUrl &url : urls) {
            if (url.isLocalFile())
                return fileNameFromUrl(url);
        }
        return {};
    }

    FileDrop m_fileDrop;
};

// The result box: a copy puts the markup on the clipboard as text, for a
// plain-text editor or a post box, and beside it as HTML in its colours, for
// a word processor or a mail composer, which take the HTML when there is one.
// Both keep every character of the box (Qt's own copy makes a no-break space
// a blank), the text's lines ended by LF as the desktop's clipboard has them.
class ResultBox : public TextBox
{
public:
    using FormOfText = std::function<OutputForm()>;

    ResultBox(FormOfText formOfText, QWidget *parent)
        : TextBox(parent)
        , m_formOfText(std::move(formOfText))
    {}

protected:
    QMimeData *selectionMimeData() const override
    {
        std::unique_ptr<QMimeData> data(TextBox::selectionMimeData());
        data->setHtml(clipboardHtml(data->text(), m_formOfText()));
        return data.release();
    }

private:
    FormOfText m_formOfText;
};

// The layout of both boxes; box is new, with the window's client area as parent.
TextBox *makeTextBox(TextBox *box, const TextBox::Refusal &refused)
{
    box->setRefusal(refused);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setTabChangesFocus(true);
    useOneFaceForMarkup(box);
    // Also the corner between the scroll bars: no double-click on a box
    // reaches the window behind it.
    box->setAttribute(Qt::WA_NoMousePropagation);
    return box;
}

// The design places of the two boxes' captions.
QRect sourceCaptionPlace()
{
    return fromTwips(210, 315, 1335, 255);
}

QRect resultCaptionPlace()
{
    return fromTwips(210, 3240, 1335, 255);
}

// The colours and two of the settings, as both the creation and the loading
// of the window set them; PerLine keeps its starting 0.
void setConversionDefaults(AppState &state)
{
    state.Color1Red = 0;
    state.Color1Green = 0;
    state.Color1Blue = 0;
    state.Color2Red = 255;
    state.Color2Green = 255;
    state.Color2Blue = 255;
    state.FoldBack = 0;
    state.StepCount = 0;
}

} // namespace

Form1::Form1(AppState &state, std::unique_ptr<CommonDialog> dialog, QWidget *parent)
    : QMainWindow(parent)
    , CommonDialog1(std::move(dialog))
    , m_state(state)
{
    Form_Initialize();
    if (!CommonDialog1)
        CommonDialog1 = std::make_unique<CommonDialog>();
    CommonDialog1->setOwner(this);

    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quorvane"));
    setWindowIcon(programIcon());
    buildControls();
    buildMenus();

    // The design size leaves a client area of 490 x 400 inside the frame and
    // below the menu bar, wider where a larger font makes the top row need
    // it; the first resize lays the controls out for it. The frame opens at
    // the design place, moved in only as far as the screen makes it must.
    const QSize size(std::max(490, topRowWidth()), 400 + menuBar()->sizeHint().height());
    placeFrame(this, [size](const QMargins &margins) {
        const QRect design(mainWindowDesignPlace().topLeft(), size.grownBy(margins));
        const QScreen *screen = QGuiApplication::screenAt(design.center());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        return keptWhole(design, screen->availableGeometry());
    });
    Text1->setFocus();

    Form_Load();
}

Form1::~Form1() = default;

void Form1::buildControls()
{
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    setBackgroundColour(m_client, QColor(255, 255, 192));
    m_client->installEventFilter(this);
    setCentralWidget(m_client);

    auto label = [this](const char *name, const QString &caption, QRect place) {
        auto *l = new QLabel(caption, m_client);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(place);
        l->setAttribute(Qt::WA_NoMousePropagation);
        return l;
    };
    auto swatch = [this](const char *name, QRect place, const QColor &colour) {
        auto *l = new ClickLabel(m_client);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(place);
        l->setFrameStyle(QFrame::Box | QFrame::Plain);
        l->setLineWidth(1);
        setBackgroundColour(l, colour);
        return l;
    };
    auto colourField = [this](const char *name, const QString &text, QRect place) {
        auto *field = new ColourField(text, m_client);
        field->setObjectName(QLatin1String(name));
        field->setGeometry(place);
        field->setAlignment(Qt::AlignCenter);
        field->setAttribute(Qt::WA_NoMousePropagation);
        return field;
    };

    // Created in the design's tab order, so Tab walks Text1, Text2, Command1,
    // Text3, Text4 and back.
    Label1 = label("Label1", QStringLiteral("■ 元文字列"), sourceCaptionPlace());
    const auto refused = [this](const QString &message) { showError(message, QString()); };
    Text1 = makeTextBox(
        new SourceBox([this](const QString &path) { Text1_FileDrop(path); }, m_client), refused);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(fromTwips(210, 585, 7080, 2295));
    Text2 =
        makeTextBox(new ResultBox([this] { return writtenResult().form; }, m_client), refused);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->setGeometry(fromTwips(210, 3465, 7080, 2295));
    // Its text is black by design, and the red message must read too: the
    // white of a light theme under it. The source box is drawn alike, in
    // the design's colours whatever the desktop's theme.
    setFieldColours(Text1, Qt::white);
    setFieldColours(Text2, Qt::white);
    Label2 = label("Label2", QStringLiteral("■ 変換文字列"), resultCaptionPlace());
    Command1 = new PushButton(QStringLiteral("実行"), m_client);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(fromTwips(3045, 5985, 1290, 330));
    Command1->setAttribute(Qt::WA_NoMousePropagation);
    Text3 = colourField("Text3", QStringLiteral("000000"), fromTwips(2760, 120, 1095, 270));
    setFieldColours(Text3, Qt::white);
    Label3 = label("Label3", QStringLiteral("色１"), fromTwips(2160, 145, 645, 255));
    Label3->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Text4 = colourField("Text4", QStringLiteral("FFFFFF"), fromTwips(5205, 120, 1095, 270));
    // The design's platform background was white: both fields are alike on
    // a dark theme too.
    setFieldColours(Text4, Qt::white);
    Label4 = label("Label4", QStringLiteral("色２"), fromTwips(4725, 150, 495, 255));
    Label4->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label5 = swatch("Label5", fromTwips(3990, 105, 375, 255), Qt::black);
    Label6 = swatch("Label6", fromTwips(6405, 120, 375, 255), Qt::white);
    // Captions and fields whole in the desktop's font; the swatches keep
    // their size and move along when a field beside them grows.
    for (QWidget *control :
         std::initializer_list<QWidget *>{Label3, Text3, Label5, Label4, Text4, Label6})
        fitCaption(control);
    fitBoxCaptions();
    Text3->bind(m_state.Color1Red, m_state.Color1Green, m_state.Color1Blue, Label5);
    Text4->bind(m_state.Color2Red, m_state.Color2Green, m_state.Color2Blue, Label6);

    // Screen readers name every control, the swatches included.
    Text1->setAccessibleName(QStringLiteral("元文字列"));
    Text2->setAccessibleName(QStringLiteral("変換文字列"));
    Command1->setAccessibleName(QStringLiteral("実行"));
    Text3->setAccessibleName(QStringLiteral("色１ (RRGGBB)"));
    Text4->setAccessibleName(QStringLiteral("色２ (RRGGBB)"));
    // The swatches take no focus, as designed; a screen reader presses them
    // as buttons, and the keyboard reaches the chooser from the field.
    Text3->setAccessibleDescription(
        QStringLiteral("16進数6桁の色 RRGGBB。Alt+下矢印キーで色の選択が開きます"));
    Text4->setAccessibleDescription(Text3->accessibleDescription());
    Label5->setAccessibleName(QStringLiteral("色１の色見本"));
    Label5->setAccessibleDescription(
        QStringLiteral("押すと色の選択が開きます。色１の欄では Alt+下矢印キーで開きます"));
    Label6->setAccessibleName(QStringLiteral("色２の色見本"));
    Label6->setAccessibleDescription(
        QStringLiteral("押すと色の選択が開きます。色２の欄では Alt+下矢印キーで開きます"));
    Label1->setBuddy(Text1);
    Label2->setBuddy(Text2);
    Label3->setBuddy(Text3);
    Label4->setBuddy(Text4);

    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(Text2, &TextBox::contentsChanged, this, &Form1::Text2_Change);
    connect(Label5, &ClickLabel::clicked, this, &Form1::Label5_Click);
    connect(Label6, &ClickLabel::clicked, this, &Form1::Label6_Click);
    // The keyboard's way to a swatch's chooser, from the field beside it.
    connect(Text3, &ColourField::chooserAsked, this, &Form1::Label5_Click);
    connect(Text4, &ColourField::chooserAsked, this, &Form1::Label6_Click);
}

void Form1::buildMenus()
{
    auto item = [](QMenu *menu, const char *name, const QString &caption,
                   const QKeySequence &shortcut, bool enabled) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(shortcut);
        action->setEnabled(enabled);
        return action;
    };
    auto menu = [this](const char *name, const QString &caption) {
        QMenu *m = menuBar()->addMenu(caption);
        m->setObjectName(QLatin1String(name));
        // A screen reader names the open menu by its caption, without the
        // access key's mark: "ファイル".
        const qsizetype mark = caption.lastIndexOf(QLatin1String("(&"));
        m->setAccessibleName(mark < 0 ? caption : caption.first(mark));
        return m;
    };

    FileMenu = menu("FileMenu", QStringLiteral("ファイル(&F)"));
    FileRead =
        item(FileMenu, "FileRead", QStringLiteral("読み込み(&R)"), Qt::CTRL | Qt::Key_R, true);
    // Built beyond the design, as other editors offer it: the last file read
    // again in the encoding chosen, one step for Ctrl+Z.
    FileReopen = FileMenu->addMenu(QStringLiteral("文字コードを指定して開き直す(&E)"));
    FileReopen->setObjectName(QStringLiteral("FileReopen"));
    FileReopen->setAccessibleName(QStringLiteral("文字コードを指定して開き直す"));
    FileReopen->setEnabled(false);
    FileReopenAuto = item(FileReopen, "FileReopenAuto", QStringLiteral("自動判定(&A)"),
                          QKeySequence(), true);
    FileReopen->addSeparator();
    FileReopenEncodings = new QActionGroup(this);
    const std::pair<SourceEncoding, const char *> encodings[] = {
        {SourceEncoding::Utf8, "UTF-8(&U)"},
        {SourceEncoding::ShiftJis, "Shift_JIS（コードページ 932）(&S)"},
        {SourceEncoding::EucJp, "EUC-JP(&E)"},
        {SourceEncoding::Iso2022Jp, "ISO-2022-JP(&J)"},
        {SourceEncoding::Utf16Le, "UTF-16LE(&L)"},
        {SourceEncoding::Utf16Be, "UTF-16BE(&B)"},
    };
    for (const auto &[encoding, caption] : encodings) {
        QAction *action = FileReopen->addAction(QString::fromUtf8(caption));
        action->setCheckable(true);
        action->setData(int(encoding));
        FileReopenEncodings->addAction(action);
    }
    FileSave = item(FileMenu, "FileSave", QStringLiteral("名前をつけて保存(&S)"),
                    Qt::CTRL | Qt::Key_S, true);
    FileMenu->addSeparator()->setObjectName(QStringLiteral("FM_Bar0"));
    // The design's Ctrl+V pastes in every box and field; the preview answers
    // Ctrl+Shift+V, which none of them uses.
    preview = item(FileMenu, "preview", QStringLiteral("プレヴュー(&P)"),
                   Qt::CTRL | Qt::SHIFT | Qt::Key_V, true);
    FileMenu->addSeparator()->setObjectName(QStringLiteral("FM_Bar1"));
    MenuQuit = item(FileMenu, "MenuQuit", QStringLiteral("終了(&Q)"), Qt::CTRL | Qt::Key_Q, true);

    MenuEdit = menu("MenuEdit", QStringLiteral("編集(&E)"));
    // Built beyond the design, which left them greyed: each acts on the box or
    // field that has the focus, as its own context menu does. In a box or a
    // field Ctrl+A and Ctrl+C are its own keys, which do the same.
    EditPaste =
        item(MenuEdit, "EditPaste", QStringLiteral("貼り付け(&P)"), Qt::CTRL | Qt::Key_P, true);
    EditAll =
        item(MenuEdit, "EditAll", QStringLiteral("全てを選択(&A)"), Qt::CTRL | Qt::Key_A, true);
    EditCopy = item(MenuEdit, "EditCopy", QStringLiteral("コピー(&C)"), Qt::CTRL | Qt::Key_C, true);

    MenuSet = menu("MenuSet", QStringLiteral("設定(&S)"));
    SetMode =
        item(MenuSet, "SetMode", QStringLiteral("変換モード(&M)"), Qt::CTRL | Qt::Key_M, true);
    // Built beyond the design as well.
    SetSave = item(MenuSet, "SetSave", QStringLiteral("保存形式(&T)"), Qt::CTRL | Qt::Key_T, true);
    SetGradient = item(MenuSet, "SetGradient", QStringLiteral("グラデーション(&K)"),
                       Qt::CTRL | Qt::Key_K, true);

    MenuHelp = menu("MenuHelp", QStringLiteral("ヘルプ(&H)"));
    HelpUsage =
        item(MenuHelp, "HelpUsage", QStringLiteral("使い方(&U)"), Qt::CTRL | Qt::Key_U, true);
    // F1 is the desktop's help key; the menu shows the design's Ctrl+U.
    HelpUsage->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_U), QKeySequence(Qt::Key_F1)});
    HelpAbout = item(MenuHelp, "HelpAbout", QStringLiteral("このソフトについて(&G)"),
                     Qt::CTRL | Qt::Key_G, true);

    connect(FileRead, &QAction::triggered, this, &Form1::FileRead_Click);
    connect(FileReopenAuto, &QAction::triggered, this,
            [this] { FileReopen_Click(SourceEncoding::Automatic); });
    connect(FileReopenEncodings, &QActionGroup::triggered, this, [this](QAction *action) {
        FileReopen_Click(SourceEncoding(action->data().toInt()));
    });
    connect(FileSave, &QAction::triggered, this, &Form1::FileSave_Click);
    connect(preview, &QAction::triggered, this, &Form1::preview_Click);
    connect(MenuQuit, &QAction::triggered, this, &Form1::MenuQuit_Click);
    connect(SetMode, &QAction::triggered, this, &Form1::SetMode_Click);
    connect(SetSave, &QAction::triggered, this, &Form1::SetSave_Click);
    connect(SetGradient, &QAction::triggered, this, &Form1::SetGradient_Click);
    connect(EditPaste, &QAction::triggered, this, &Form1::EditPaste_Click);
    connect(EditAll, &QAction::triggered, this, &Form1::EditAll_Click);
    connect(EditCopy, &QAction::triggered, this, &Form1::EditCopy_Click);
    connect(HelpUsage, &QAction::triggered, this, &Form1::HelpUsage_Click);
    connect(HelpAbout, &QAction::triggered, this, &Form1::HelpAbout_Click);
}

void Form1::Form_Initialize()
{
    setConversionDefaults(m_state);
    m_state.SecretCount = 0;
    m_state.SecretDirection = 0;
    m_state.Format = SaveFormat{};
    m_state.Mix = GradientMix{};
}

void Form1::Form_Load()
{
    setConversionDefaults(m_state);
}

void Form1::fitBoxCaptions()
{
    // The captions of the boxes stand on them: a font too tall for their
    // design height raises their tops, and they never run into the boxes.
    const QRect design = sourceCaptionPlace();
    const QSize source = fittedSize(Label1, design.size());
    Label1->setGeometry(
        QRect(QPoint(design.left(), design.bottom() + 1 - source.height()), source));
    Label2->resize(fittedSize(Label2, resultCaptionPlace().size()));
}

int Form1::topRowWidth() const
{
    // Its right end, and the margin that a grown control keeps from the
    // window's edge.
    int right = 0;
    for (const QWidget *control :
         std::initializer_list<const QWidget *>{Label3, Text3, Label5, Label4, Text4, Label6})
        right = std::max(right, control->geometry().right() + 1);
    return right + 6;
}

void Form1::holdTopRow()
{
    // Wider, never narrower, and whole on its screen still.
    const int needed = topRowWidth();
    if (m_client->width() >= needed || !isVisible() || isMaximized() || isFullScreen())
        return;
    const QRect frame = frameGeometry();
    const QRect wider = keptWhole(frame.adjusted(0, 0, needed - m_client->width(), 0),
                                  screen()->availableGeometry());
    resize(size() + wider.size() - frame.size());
    move(wider.topLeft());
}

void Form1::Form_Resize()
{
    const float W = static_cast<float>(m_client->width());
    const float H = static_cast<float>(m_client->height());
    if (W <= 100)
        return;
    // At its design size unless its caption needs more, centred as designed.
    const QSize button = fittedSize(Command1, QSize(86, 22));
    const float buttonHeight = float(button.height());
    placeRounded(Command1, W / 2 - float(button.width()) / 2,
                 std::min(H - 33, H - buttonHeight), float(button.width()), buttonHeight);
    placeRounded(Text1, 14, 39, W - 28, H / 2 - 60);
    placeRounded(Text2, 14, H / 2 + 5, W - 28, H / 2 - 47);
    Label2->move(14, pixel(H / 2 - 10) + resultCaptionPlace().height() - Label2->height());
}

void Form1::Form_DblClick()
{
    m_state.SecretCount = 0;
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_client) {
        // A new font or style can give the button and the top row new sizes.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
            fitBoxCaptions();
            holdTopRow();
        }
        if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange ||
            event->type() == QEvent::StyleChange)
            Form_Resize();
        else if (event->type() == QEvent::MouseButtonDblClick &&
                 static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            Form_DblClick();
    }
    return QMainWindow::eventFilter(watched, event);
}

void Form1::endProgram()
{
    // exit() rather than quit(): quit() asks every window first and could be
    // refused, and the program ends here without a question.
    QCoreApplication::exit(0);
}

void Form1::closeEvent(QCloseEvent *event)
{
    event->accept();
    endProgram();
}

void Form1::MenuQuit_Click()
{
    endProgram();
}

void Form1::HelpUsage_Click()
{
    CommonDialog1->HelpFile = QStringLiteral("Quorvane.hlp");
    CommonDialog1->HelpCommand = CommonDialog::ShowContents;
    CommonDialog1->ShowHelp();
}

void Form1::HelpAbout_Click()
{
    Form2 box(m_state, this);
    box.exec();
}

void Form1::preview_Click()
{
    // The window, its fonts and its first page take memory, which may run
    // short: nothing else changes then.
    try {
        if (!m_preview) {
            m_preview = new PreviewWindow(
                *CommonDialog1, [this] { return previewResult(); }, this);
            // Whatever changes the result, 実行, typing, a paste or an undo.
            connect(Text2, &TextBox::contentsChanged, m_preview, &PreviewWindow::resultChanged);
            // 入力に追従: the source as it is, with the settings as they are.
            m_preview->setInputSource([this] { return sourceConversion(); });
            connect(Text1, &TextBox::contentsChanged, m_preview, &PreviewWindow::inputChanged);
            for (ColourField *field : {Text3, Text4})
                connect(field, &QLineEdit::textChanged, m_preview, &PreviewWindow::inputChanged);
        }
        m_preview->showBeside(this);
    } catch (const std::bad_alloc &) {
        showError(QStringLiteral("プレヴューを開けませんでした。\nメモリが足りません。"), QString());
    }
}

WrittenResult Form1::writtenResult() const
{
    const QVariant &meaning = Text2->meaning();
    return meaning.canConvert<WrittenResult>() ? meaning.value<WrittenResult>() : WrittenResult{};
}

std::function<PreviewResult()> Form1::sourceConversion() const
{
    // What 実行 would write now, made off the window's thread; only what the
    // counts tell and the copy of the source are taken here.
    const SaveFormat format = m_state.Format;
    auto preview = [](const WrittenResult &written) {
        PreviewResult result;
        result.text = written.text;
        result.form = written.form;
        result.options = written.options;
        result.overflow = written.overflow;
        if (!written.overflow)
            result.runs = written.runs;
        return result;
    };
    if (refusedFromCounts(*Text1->document(), m_state.PerLine != 0, m_state.Mix.BlanksUncoloured))
        return [preview, format] {
            return preview({OverflowMessage, format.Form, format.markupOptions(), {}, true});
        };
    return [preview, format, source = boxText(Text1), settings = m_state.conversionSettings()] {
        return preview(convertedResult(source, settings, format.Form, format.markupOptions()));
    };
}

void Form1::settingsChanged()
{
    if (m_preview)
        m_preview->inputChanged();
}

PreviewResult Form1::previewResult() const
{
    const WrittenResult written = writtenResult();
    PreviewResult result;
    result.text = boxText(Text2);
    result.form = written.form;
    result.options = written.options;
    if (result.text == written.text) {
        result.overflow = written.overflow;
        if (!written.overflow)
            result.runs = written.runs;
    }
    return result;
}

void Form1::Text2_Change()
{
    const QColor colour = writtenResult().overflow ? QColor(255, 0, 0) : QColor(Qt::black);
    if (Text2->palette().color(QPalette::Text) != colour)
        setFieldColours(Text2, Qt::white, colour);
}

void Form1::SetMode_Click()
{
    Form3 dialog(m_state, this);
    if (dialog.exec() == QDialog::Accepted)
        settingsChanged();
}

void Form1::SetSave_Click()
{
    Form4 dialog(m_state, this);
    if (dialog.exec() == QDialog::Accepted)
        settingsChanged();
}

void Form1::SetGradient_Click()
{
    Form5 dialog(m_state, *CommonDialog1, *Text3, *Text4, this);
    if (dialog.exec() == QDialog::Accepted)
        settingsChanged();
}

namespace {

// The edit items act on the box or the field that has the focus; both kinds
// name their paste, selectAll and copy alike.
template <typename Act> void actOnFocusedText(QWidget *focus, Act act)
{
    if (auto *box = qobject_cast<QPlainTextEdit *>(focus))
        act(box);
    else if (auto *field = qobject_cast<QLineEdit *>(focus))
        act(field);
}

} // namespace

void Form1::EditPaste_Click()
{
    // A field holds what is pasted to its own rule, as Ctrl+V there does.
    if (auto *field = qobject_cast<FilteredLineEdit *>(focusWidget()))
        field->pasteHeld();
    else
        actOnFocusedText(focusWidget(), [](auto *text) { text->paste(); });
}

void Form1::EditAll_Click()
{
    actOnFocusedText(focusWidget(), [](auto *text) { text->selectAll(); });
}

void Form1::EditCopy_Click()
{
    actOnFocusedText(focusWidget(), [](auto *text) { text->copy(); });
}

void Form1::showError(const QString &message, const QString &path)
{
    // The path as the file code names it in its messages.
    showWarning(this, windowTitle(), message, path.isEmpty() ? QString() : displayFileName(path));
}

Form1::LeftCopyAnswer Form1::askAboutLeftCopy(const QString &message, const QString &path)
{
    WarningBox box(this, windowTitle(), message, displayFileName(path));
    box.setStandardButtons(QMessageBox::NoButton);
    QPushButton *copy =
        box.addButton(QStringLiteral("控えを読み込む(&B)"), QMessageBox::AcceptRole);
    QPushButton *file =
        box.addButton(QStringLiteral("ファイルを読み込む(&F)"), QMessageBox::ActionRole);
    QPushButton *cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
    box.setDefaultButton(copy);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == copy)
        return LeftCopyAnswer::LoadCopy;
    return box.clickedButton() == file ? LeftCopyAnswer::LoadFile : LeftCopyAnswer::Cancel;
}

void Form1::showNotice(const QString &message, const QString &path)
{
    showError(message, path);
}

bool Form1::isRunningCommand() const
{
    return m_command && m_command->isRunning();
}

void Form1::watchCommand(BackgroundJob *job, const QString &label)
{
    m_command = job;
    if (job)
        JobProgress::watch(job, this, label, {MenuQuit});
}

void Form1::loadSource(const QString &path, SourceEncoding encoding)
{
    // Looking for what an interrupted save left beside the file lists its
    // folder, which on a share that has stopped answering hangs as a read
    // does: it runs off the window's thread too, under the load's progress.
    watchCommand(
        BackgroundJob::start(
            this, [path](const BackgroundJob::Control &) { return copiesLeftBeside(path); },
            [this, path, encoding](BackgroundJob::Outcome<QList<LeftCopy>> &&outcome) {
                if (outcome.end == BackgroundJob::End::Done)
                    loadSourceBesideCopies(path, *outcome.value, encoding);
                else if (const FileResult told = unfinishedCommand(
                             FileCommand::Load, path, outcome.end, outcome.failure);
                         !told.error.isEmpty()) // a cancel says nothing
                    showError(told.error, path);
            }),
        QStringLiteral("ファイルを読み込んでいます…"));
}

void Form1::loadSourceBesideCopies(const QString &path, const QList<LeftCopy> &copies,
                                   SourceEncoding encoding)
{
    QString source = path;
    if (!copies.isEmpty() && path != m_sourcePath) {
        const LeftCopyAnswer answer = askAboutLeftCopy(leftCopyQuestion(path, copies), path);
        if (answer == LeftCopyAnswer::Cancel)
            return;
        if (answer == LeftCopyAnswer::LoadCopy)
            source = copies.first().path;
    }
    // What marks such a file, a run of NUL bytes where the save had reserved
    // its room, is the interrupted save's, and so is what the message names,
    // not a line too long.
    const bool leftHalfWritten = source == path && !copies.isEmpty();
    const LeftCopy copy = copies.value(0);
    watchCommand(
        startSourceLoad(
            Text1, source,
            [this, path, source, leftHalfWritten, copy](const SourceFileResult &loaded) {
                // A file read whole may be read again in another encoding,
                // also one refused for what it read as; a cancel or a file
                // not read keeps the last.
                if (loaded.bytesRead) {
                    m_sourcePath = source;
                    m_sourceEncoding = loaded.ok ? loaded.encoding : SourceEncoding::Automatic;
                }
                showSourceEncoding();
                if (loaded.ok) {
                    if (leftHalfWritten && boxText(Text1).contains(QChar(u'\0')))
                        showNotice(interruptedSaveLoadNotice(path, copy), path);
                    else if (!loaded.notice.isEmpty())
                        showNotice(loaded.notice, source);
                } else if (!loaded.error.isEmpty()) { // a cancel says nothing
                    if (leftHalfWritten && QFileInfo(path).isReadable())
                        showError(interruptedSaveLoadFailure(path, copy).error, path);
                    else
                        showError(loaded.error, source);
                }
            },
            whileReading, encoding),
        QStringLiteral("ファイルを読み込んでいます…"));
}

void Form1::showSourceEncoding()
{
    FileReopen->setEnabled(!m_sourcePath.isEmpty());
    for (QAction *action : FileReopenEncodings->actions())
        action->setChecked(SourceEncoding(action->data().toInt()) == m_sourceEncoding);
    // An exclusive group keeps one item checked: none is, where none is in use.
    if (QAction *checked = FileReopenEncodings->checkedAction();
        checked && SourceEncoding(checked->data().toInt()) != m_sourceEncoding)
        checked->setChecked(false);
}

void Form1::FileReopen_Click(SourceEncoding encoding)
{
    // The item that a click checked shows what the text is read in until
    // the load says otherwise; a failure leaves it as it was.
    showSourceEncoding();
    if (isRunningCommand() || m_sourcePath.isEmpty())
        return;
    loadSource(m_sourcePath, encoding);
}

void Form1::FileRead_Click()
{
    if (isRunningCommand())
        return;
    CommonDialog1->Filter = QStringLiteral("All Files (*.*)|*.*|Text Files (*.txt)|*.txt");
    CommonDialog1->FilterIndex = 2;
    CommonDialog1->DialogTitle = QStringLiteral("読み込み");
    if (!CommonDialog1->ShowOpen())
        return;
    loadSource(CommonDialog1->FileName);
}

void Form1::Text1_FileDrop(const QString &path)
{
    // A drop that came just before a command began waits for no one.
    if (isRunningCommand())
        return;
    // As if chosen in the open dialog, which starts on it next time.
    CommonDialog1->FileName = path;
    loadSource(path);
}

void Form1::FileSave_Click()
{
    if (isRunningCommand())
        return;
    // The box's text is copied for the save's job; memory that runs short
    // for the copy leaves everything as it was.
    QString result;
    try {
        result = boxText(Text2);
    } catch (const std::bad_alloc &) {
        showError(outOfMemory(FileCommand::Save, QString()).error, QString());
        return;
    }
    if (result.isEmpty())
        return;
    // The HTML forms as designed: framed, offered as .htm, the name taken as
    // it is. BBCode and MFM are text for a post box: offered and named .txt.
    const bool html = isHtmlForm(writtenResult().form);
    if (html) {
        CommonDialog1->Filter =
            QStringLiteral("All Files (*.*)|*.*|Text Files (*.txt)|*.txt|HTML files (*.htm)|*.htm");
        CommonDialog1->FilterIndex = 3;
        CommonDialog1->DefaultExt = QString();
    } else {
        CommonDialog1->Filter = QStringLiteral("All Files (*.*)|*.*|Text Files (*.txt)|*.txt");
        CommonDialog1->FilterIndex = 2;
        CommonDialog1->DefaultExt = QStringLiteral("txt");
    }
    CommonDialog1->FileName = QString();
    CommonDialog1->DialogTitle = QStringLiteral("名前をつけて保存");
    if (!CommonDialog1->ShowSave())
        return;
    // The code page and its declaration change the file, not the text: the
    // ones chosen now apply. The file is written off the window's thread; a
    // cancel stops the waiting, not a write once begun, which ends with the
    // old file or the new one whole.
    const QString path = CommonDialog1->FileName;
    const SaveFormat &format = m_state.Format;
    const char *codePage = format.Encoding == SaveEncoding::ShiftJis ? JapaneseCodePage : "UTF-8";
    auto save = [path, result = std::move(result), html, codePage,
                 declare = format.DeclareEncoding](const BackgroundJob::Control &) {
        return html ? saveHtmlFile(path, result, codePage, declare) : saveTextFile(path, result);
    };
    auto saved = [this, path](BackgroundJob::Outcome<FileResult> &&outcome) {
        const FileResult told = commandResult(FileCommand::Save, path, std::move(outcome));
        if (!told.ok && !told.error.isEmpty())
            showError(told.error, path);
        else if (told.ok && !told.notice.isEmpty()) // saved, with a copy kept or a bit lost
            showNotice(told.notice, path);
    };
    watchCommand(BackgroundJob::start(this, std::move(save), std::move(saved)),
                 QStringLiteral("ファイルを保存しています…"));
}

void Form1::Command1_Click()
{
    // Memory that runs short on the way leaves both boxes as they were: the
    // result box changes only once its next document is whole.
    try {
        const SaveFormat &format = m_state.Format;
        WrittenResult written{OverflowMessage, format.Form, format.markupOptions(), {}, true};
        if (!refusedFromCounts(*Text1->document(), m_state.PerLine != 0,
                               m_state.Mix.BlanksUncoloured))
            written = convertedResult(boxText(Text1), m_state.conversionSettings(), format.Form,
                                      format.markupOptions());
        std::unique_ptr<QTextDocument> shown = textDocument(written.text);
        // From here on nothing allocates much: the runs and the document are
        // made. The text's colour follows the result it holds (Text2_Change).
        Text2->replaceDocument(std::move(shown), QVariant::fromValue(std::move(written)));
    } catch (const std::bad_alloc &) {
        showError(QStringLiteral("変換できませんでした。\nメモリが足りません。"), QString());
    }
}

void Form1::Label5_Click()
{
    pickColour(*CommonDialog1, *Text3);
}

void Form1::Label6_Click()
{
    pickColour(*CommonDialog1, *Text4);
}
