#include "app/form1.h"
#include "app/startup.h"
#include "colour/colourfield.h"
#include "core/contrast.h"
#include "dialogs/form3.h"
#include "testform1.h"
#include "gradient/appstate.h"
#include "ui/boxtext.h"
#include "ui/clicklabel.h"
#include "ui/design.h"
#include "ui/pushbutton.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

// The windows under the desktop's own Qt platform themes, as users of GNOME
// and KDE have them: the GTK theme in Adwaita's dark variant, and qt6ct with
// its dark scheme "darker" (CMake runs this test once under each, and once
// under GTK's light Adwaita; QUORVANE_THEME_DARK says which are dark). The
// fields and boxes keep the design's colours whatever the theme, and every
// file dialog, the desktop's own chooser included, has its title, as the X
// server has it for the window manager and a screen reader. Runs on the X
// server under openbox (with_openbox.sh), with the real dialogs.

namespace {

double contrast(const QColor &a, const QColor &b)
{
    return contrastRatio(fromQColor(a), fromQColor(b));
}

// A property of a window as xprop prints it, the text between its quotes.
QString textProperty(const QString &window, const char *name)
{
    QProcess xprop;
    xprop.start(u"xprop"_s, {u"-id"_s, window, QString::fromLatin1(name)});
    if (!xprop.waitForFinished(10000))
        return {};
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    const qsizetype open = out.indexOf(u'"');
    return open < 0 ? QString() : out.mid(open + 1).chopped(1);
}

// The titles of the program's windows that the window manager manages, as
// it reads them: _NET_WM_NAME, or WM_NAME where a window sets no other; an
// untitled window gives an empty entry.
QStringList shownTitles()
{
    QProcess xprop;
    xprop.start(u"xprop"_s, {u"-root"_s, u"_NET_CLIENT_LIST"_s});
    if (!xprop.waitForFinished(10000))
        return {};
    const QString list = QString::fromLatin1(xprop.readAllStandardOutput());
    const qsizetype hash = list.indexOf(u'#');
    if (hash < 0)
        return {};
    QStringList titles;
    const QString pid = QString::number(QCoreApplication::applicationPid());
    for (QString id : list.mid(hash + 1).split(u',', Qt::SkipEmptyParts)) {
        id = id.trimmed();
        QProcess owner;
        owner.start(u"xprop"_s, {u"-id"_s, id, u"_NET_WM_PID"_s});
        if (!owner.waitForFinished(10000) ||
            !QString::fromLatin1(owner.readAllStandardOutput()).trimmed().endsWith(u" = "_s + pid))
            continue;
        QString title = textProperty(id, "_NET_WM_NAME");
        if (title.isEmpty())
            title = textProperty(id, "WM_NAME");
        titles << title;
    }
    return titles;
}

// The file dialog or colour chooser that a command opened, Qt's own or one
// that stands for the desktop's.
QDialog *openDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if ((qobject_cast<QFileDialog *>(w) || qobject_cast<QColorDialog *>(w)) && w->isVisible())
            return static_cast<QDialog *>(w);
    }
    return nullptr;
}

} // namespace

class tst_PlatformThemes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fieldsAndBoxesKeepTheDesignsColours_data();
    void fieldsAndBoxesKeepTheDesignsColours();
    void indicatorsReadInEveryState_data();
    void indicatorsReadInEveryState();
    void everyDialogHasItsTitle_data();
    void everyDialogHasItsTitle();

private:
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<Form1> m_form;
};

void tst_PlatformThemes::initTestCase()
{
    if (QGuiApplication::platformName() != "xcb"_L1)
        QSKIP("needs the X server");
    const QString theme = qEnvironmentVariable("QT_QPA_PLATFORMTHEME");
    const QString plugin = theme == "gtk3"_L1 ? u"libqgtk3.so"_s : u"lib%1.so"_s.arg(theme);
    if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platformthemes/"_L1 +
                           plugin))
        QSKIP(qPrintable(u"needs the platform theme %1 (bash scripts/setup.sh test)"_s.arg(theme)));
    // The theme is in force: its palette is the one the test asked for.
    const bool dark = qEnvironmentVariableIntValue("QUORVANE_THEME_DARK") != 0;
    const QColor window = QApplication::palette().color(QPalette::Window);
    QCOMPARE(window.lightness() < 128, dark);
}

void tst_PlatformThemes::init()
{
    m_state = std::make_unique<AppState>();
    m_form = std::make_unique<Form1>(*m_state);
    QVERIFY(showActive(m_form.get()));
}

void tst_PlatformThemes::cleanup()
{
    m_form.reset();
    m_state.reset();
}

void tst_PlatformThemes::fieldsAndBoxesKeepTheDesignsColours_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("focused");
    for (const char *control : {"Text1", "Text2", "Text3", "Text4"}) {
        for (bool focused : {false, true})
            QTest::addRow("%s%s", control, focused ? " focused" : "")
                << u"Form1"_s << QString::fromLatin1(control) << focused;
    }
    for (bool focused : {false, true})
        QTest::addRow("Form3 Text1%s", focused ? " focused" : "")
            << u"Form3"_s << u"Text1"_s << focused;
}

// Inside its frame, where the user types: the design's white with black
// text on it, focused or not, as the design drew every field and box.
void tst_PlatformThemes::fieldsAndBoxesKeepTheDesignsColours()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(bool, focused);

    setBoxText(m_form->Text1, u"abc"_s);
    m_form->Command1->click();
    std::unique_ptr<Form3> dialog;
    QWidget *top = m_form.get();
    if (window == "Form3"_L1) {
        dialog = std::make_unique<Form3>(*m_state, m_form.get());
        QVERIFY(showActive(dialog.get()));
        top = dialog.get();
    }
    auto *widget = top->findChild<QWidget *>(control);
    QVERIFY(widget);
    if (focused) {
        widget->setFocus();
        QTRY_VERIFY(widget->hasFocus());
    } else {
        (window == "Form3"_L1 ? static_cast<QWidget *>(dialog->Command1) : m_form->Command1)
            ->setFocus();
    }
    QRect inside;
    if (auto *box = qobject_cast<QPlainTextEdit *>(widget)) {
        inside = box->viewport()->geometry();
    } else {
        QStyleOptionFrame option;
        option.initFrom(widget);
        inside = widget->style()->subElementRect(QStyle::SE_LineEditContents, &option, widget);
    }
    const QImage image = widget->grab().toImage();
    QHash<QRgb, int> counts;
    for (int y = inside.top() + 1; y < inside.bottom(); ++y) {
        for (int x = inside.left() + 1; x < inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    }
    QRgb most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > counts.value(most))
            most = it.key();
    }
    QColor text(most);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (contrast(QColor(it.key()), QColor(most)) > contrast(text, QColor(most)))
            text = QColor(it.key());
    }
    QCOMPARE(QColor(most), QColor(Qt::white));
    QVERIFY2(contrast(text, Qt::black) < 1.5, qPrintable(text.name()));
}

void tst_PlatformThemes::indicatorsReadInEveryState_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("focused");
    for (const char *control : {"Option2", "Check1"}) {
        for (bool checked : {false, true}) {
            for (bool focused : {false, true})
                QTest::addRow("%s%s%s", control, checked ? " checked" : "",
                              focused ? " focused" : "")
                    << QString::fromLatin1(control) << checked << focused;
        }
    }
}

// The mode dialog's option button and check box in the design's colours
// under the theme, checked or not, focused or not: a white indicator, a
// mark in it only when checked, and a black caption on the dialog's
// background.
void tst_PlatformThemes::indicatorsReadInEveryState()
{
    QFETCH(QString, control);
    QFETCH(bool, checked);
    QFETCH(bool, focused);

    Form3 dialog(*m_state, m_form.get());
    QVERIFY(showActive(&dialog));
    auto *button = dialog.findChild<QAbstractButton *>(control);
    QVERIFY(button);
    if (control == "Check1"_L1)
        button->setChecked(checked);
    else
        (checked ? dialog.Option2 : dialog.Option1)->setChecked(true);
    (focused ? static_cast<QWidget *>(button) : dialog.Command1)->setFocus();
    QTRY_VERIFY(button->hasFocus() == focused);
    const QImage image = button->grab().toImage();
    QStyleOptionButton option;
    option.initFrom(button);
    const bool radio = qobject_cast<QRadioButton *>(button);
    const QRect indicator = button->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, button);
    const QRect inside = indicator.adjusted(3, 3, -3, -3);
    int light = 0;
    int mark = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            light += contrast(pixel, Qt::black) >= 15;
            mark += contrast(pixel, Qt::white) >= 3;
        }
    }
    const int all = inside.width() * inside.height();
    QVERIFY2(light * 4 >= all, qPrintable(u"%1 of %2 light"_s.arg(light).arg(all)));
    if (checked)
        QVERIFY2(mark * 8 >= all, qPrintable(u"a mark of %1 pixels"_s.arg(mark)));
    else
        QCOMPARE(mark, 0);
    // The caption: black on the design's background.
    const QRect caption = button->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &option, button);
    int ink = 0;
    for (int y = caption.top(); y <= caption.bottom(); ++y) {
        for (int x = caption.left(); x <= caption.right(); ++x)
            ink += contrast(image.pixelColor(x, y), Qt::black) < 1.5;
    }
    QVERIFY(ink > 0);
    QCOMPARE(image.pixelColor(caption.right() - 1, caption.top() + 1), QColor(0xFF, 0xE0, 0xC0));
}

void tst_PlatformThemes::everyDialogHasItsTitle_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("title"); // empty: any title at all
    QTest::newRow("読み込み") << u"FileRead"_s << u"読み込み"_s;
    QTest::newRow("名前をつけて保存") << u"FileSave"_s << u"名前をつけて保存"_s;
    QTest::newRow("the colour chooser") << u"Label5"_s << QString();
}

// Opened by its command: the X server shows the dialog's window with its
// title, and no window of the program without one.
void tst_PlatformThemes::everyDialogHasItsTitle()
{
    QFETCH(QString, command);
    QFETCH(QString, title);

    setBoxText(m_form->Text1, u"abc"_s);
    m_form->Command1->click();
    QStringList titles;
    bool found = false;
    QTimer poll;
    const QDeadlineTimer deadline(20000);
    connect(&poll, &QTimer::timeout, this, [&] {
        QDialog *dialog = openDialog();
        if (!dialog)
            return;
        titles = shownTitles();
        const bool shown = titles.size() >= 2 && (title.isEmpty() || titles.contains(title));
        if (!shown && !deadline.hasExpired())
            return;
        poll.stop();
        found = shown;
        dialog->reject();
    });
    poll.start(100);
    if (command == "Label5"_L1)
        QTest::mouseClick(m_form->Label5, Qt::LeftButton);
    else
        m_form->findChild<QAction *>(command)->trigger();
    QVERIFY2(found, qPrintable(titles.join(u", "_s)));
    for (const QString &shown : std::as_const(titles))
        QVERIFY2(!shown.isEmpty(), qPrintable(titles.join(u", "_s)));
}

// The program as it starts on a desktop, with the desktop's own dialogs.
int main(int argc, char *argv[])
{
    // The themes' settings are the test's own, not the user's: qt6ct's dark
    // scheme in the desktop's usual font.
    QTemporaryDir config;
    if (!config.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QDir(config.path()).mkpath(u"qt6ct"_s);
    QFile qt6ct(config.filePath(u"qt6ct/qt6ct.conf"_s));
    if (!qt6ct.open(QIODevice::WriteOnly))
        return 1;
    qt6ct.write("[Appearance]\n"
                "color_scheme_path=/usr/share/qt6ct/colors/darker.conf\n"
                "custom_palette=true\n"
                "style=Fusion\n"
                "standard_dialogs=default\n");
    qt6ct.close();
    QApplication app(argc, argv);
    setUpApplication();
    tst_PlatformThemes test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_platformthemes.moc"
