#include "app/startup.h"
#include "dialogs/form2.h"
#include "dialogs/form3.h"
#include "guitest.h"
#include "testform1.h"
#include "ui/appstate.h"
#include "ui/boxtext.h"
#include "ui/pushbutton.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTest>

#include <cmath>
#include <memory>

// What the windows draw on a desktop with a dark theme or larger fonts: every
// caption, field and box keeps its text readable and whole.

namespace {

double luminance(const QColor &colour)
{
    auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

// The contrast ratio of two colours as WCAG defines it, from 1 to 21.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Drawn {
    QColor background; // the colour most pixels of the area have
    QColor text;       // the pixel farthest from it: the core of a stroke
    double ratio = 1;
};

// The text drawn in an area against the background it is drawn on. Anti-
// aliasing lightens only the edges of a stroke, so its core keeps the text's
// own colour.
Drawn drawnIn(const QImage &image, const QRegion &area)
{
    QHash<QRgb, int> counts;
    for (const QRect &rect : area &image.rect()) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x)
                ++counts[image.pixel(x, y)];
        }
    }
    Drawn drawn;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            drawn.background = QColor(it.key());
        }
    }
    drawn.text = drawn.background;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = contrast(QColor(it.key()), drawn.background);
        if (ratio > drawn.ratio) {
            drawn.ratio = ratio;
            drawn.text = QColor(it.key());
        }
    }
    return drawn;
}

// Where a control draws its text, in its own coordinates: inside the frame of
// a field or a box, beside the indicator of an option button or a check box,
// on the top edge of a frame.
QRect textArea(const QWidget *control)
{
    if (const auto *box = qobject_cast<const QPlainTextEdit *>(control))
        return box->viewport()->geometry().adjusted(1, 1, -1, -1);
    if (qobject_cast<const QLineEdit *>(control))
        return control->rect().adjusted(3, 3, -3, -3);
    if (const auto *frame = qobject_cast<const QGroupBox *>(control)) {
        const QFontMetrics metrics(frame->font());
        return QRect(8, 0, metrics.horizontalAdvance(frame->title()), metrics.height());
    }
    if (const auto *button = qobject_cast<const QAbstractButton *>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QStyle::SubElement contents = qobject_cast<const QRadioButton *>(control)
                                                ? QStyle::SE_RadioButtonContents
                                                : QStyle::SE_CheckBoxContents;
        return control->style()->subElementRect(contents, &option, control);
    }
    if (const auto *label = qobject_cast<const QLabel *>(control))
        return control->style()->itemTextRect(label->fontMetrics(), label->contentsRect(),
                                              int(label->alignment()), true, label->text());
    return control->rect();
}

// The part of the text area that the window shows: the controls stacked
// above it, its own and its later siblings, hide the rest.
QRegion shownTextArea(const QWidget *control)
{
    QRegion shown(textArea(control));
    const auto *box = qobject_cast<const QPlainTextEdit *>(control);
    for (const QObject *child : control->children()) {
        const auto *w = qobject_cast<const QWidget *>(child);
        if (w && w->isVisible() && !w->isWindow() && !(box && w == box->viewport()))
            shown -= w->geometry();
    }
    const QObjectList siblings = control->parentWidget()->children();
    for (qsizetype i = siblings.indexOf(control) + 1; i < siblings.size(); ++i) {
        const auto *w = qobject_cast<const QWidget *>(siblings.at(i));
        if (w && w->isVisible() && !w->isWindow())
            shown -= w->geometry().translated(-control->pos());
    }
    return shown;
}

// How many pixels of the control's own picture stand out from its background
// as WCAG asks of lettering and marks, by 3 to 1: the ink of its caption, and
// of an indicator beside it. The faint edge of a stroke is not counted.
int inkOf(QWidget *control)
{
    const QImage image = control->grab().toImage();
    const QColor background = drawnIn(image, image.rect()).background;
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ink += contrast(image.pixelColor(x, y), background) >= 3;
    }
    return ink;
}

QPalette darkPalette()
{
    // Fusion's usual dark scheme, as desktop themes give it.
    QPalette p;
    const QColor window(53, 53, 53);
    const QColor base(42, 42, 42);
    const QColor disabled(127, 127, 127);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(66, 66, 66));
    p.setColor(QPalette::ToolTipBase, Qt::white);
    p.setColor(QPalette::ToolTipText, window);
    p.setColor(QPalette::PlaceholderText, disabled);
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Link, QColor(42, 130, 218));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, QColor(35, 35, 35));
    p.setColor(QPalette::Light, QColor(80, 80, 80));
    p.setColor(QPalette::Midlight, QColor(66, 66, 66));
    p.setColor(QPalette::Mid, QColor(45, 45, 45));
    p.setColor(QPalette::Dark, QColor(35, 35, 35));
    p.setColor(QPalette::Shadow, QColor(20, 20, 20));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    return p;
}

} // namespace

class tst_Appearance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void textReadsUnderEveryTheme_data();
    void textReadsUnderEveryTheme();
    void captionsStayWholeInLargerFont_data();
    void captionsStayWholeInLargerFont();

private:
    QWidget *openWindow(const QString &name);

    QPalette m_lightPalette;
    QFont m_font;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<TestForm1> m_form;
    std::unique_ptr<QDialog> m_dialog;
};

void tst_Appearance::initTestCase()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    m_lightPalette = QApplication::style()->standardPalette();
    m_font = QApplication::font();
}

void tst_Appearance::cleanup()
{
    m_dialog.reset();
    m_form.reset();
    m_state.reset();
    QApplication::setPalette(m_lightPalette);
    QApplication::setFont(m_font);
}

// The main window with a source and a converted result, or one of the two
// dialogs opened from it, shown and laid out.
QWidget *tst_Appearance::openWindow(const QString &name)
{
    m_state = std::make_unique<AppState>();
    m_form = std::make_unique<TestForm1>(*m_state);
    if (!showActive(m_form.get()))
        return nullptr;
    setBoxText(m_form->Text1, QStringLiteral("abc"));
    QTest::mouseClick(m_form->Command1, Qt::LeftButton);
    if (name == QLatin1String("Form1"))
        return m_form.get();
    if (name == QLatin1String("Form3"))
        m_dialog = std::make_unique<Form3>(*m_state, m_form.get());
    else
        m_dialog = std::make_unique<Form2>(*m_state, m_form.get());
    m_dialog->show();
    return QTest::qWaitForWindowExposed(m_dialog.get()) ? m_dialog.get() : nullptr;
}

void tst_Appearance::textReadsUnderEveryTheme_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("overflow"); // the result box holds the overflow message
    QTest::addColumn<double>("least");

    // WCAG's level for body text; the overflow message is the design's red on
    // the result box's white, which is below it under every theme.
    const double readable = 4.5;
    const double designRed = contrast(Qt::red, Qt::white);
    const char *controls[][2] = {
        {"Form1", "Label1"},  {"Form1", "Label2"}, {"Form1", "Label3"}, {"Form1", "Label4"},
        {"Form1", "Text1"},   {"Form1", "Text2"},  {"Form1", "Text3"},  {"Form1", "Text4"},
        {"Form3", "Frame1"},  {"Form3", "Frame2"}, {"Form3", "Frame3"}, {"Form3", "Option1"},
        {"Form3", "Option2"}, {"Form3", "Label1"}, {"Form3", "Text1"},  {"Form3", "Check1"},
    };
    for (bool dark : {false, true}) {
        const char *theme = dark ? "dark" : "light";
        for (const auto &c : controls) {
            QTest::addRow("%s %s %s", theme, c[0], c[1])
                << dark << QString::fromLatin1(c[0]) << QString::fromLatin1(c[1]) << false
                << readable;
        }
        QTest::addRow("%s Form1 Text2 overflow", theme)
            << dark << QStringLiteral("Form1") << QStringLiteral("Text2") << true << designRed;
    }
}

void tst_Appearance::textReadsUnderEveryTheme()
{
    QFETCH(bool, dark);
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(bool, overflow);
    QFETCH(double, least);

    QApplication::setPalette(dark ? darkPalette() : m_lightPalette);
    QWidget *top = openWindow(window);
    QVERIFY(top);
    if (overflow) {
        setBoxText(m_form->Text1, QString(201, QLatin1Char('x')));
        QTest::mouseClick(m_form->Command1, Qt::LeftButton);
    }
    auto *widget = top->findChild<QWidget *>(control);
    QVERIFY(widget);
    const QImage image = top->grab().toImage();
    const QRegion area = shownTextArea(widget).translated(widget->mapTo(top, QPoint(0, 0)));
    QVERIFY(!area.isEmpty());
    const Drawn drawn = drawnIn(image, area);
    QVERIFY2(drawn.ratio >= least, qPrintable(QStringLiteral("%1 on %2: contrast %3")
                                                  .arg(drawn.text.name(), drawn.background.name())
                                                  .arg(drawn.ratio, 0, 'f', 2)));
}

void tst_Appearance::captionsStayWholeInLargerFont_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("design");
    QTest::addColumn<bool>("ownFont"); // set by the design, so the desktop's does not reach it

    auto row = [](const char *window, const char *control, QRect design, bool ownFont = false) {
        QTest::addRow("%s %s", window, control)
            << QString::fromLatin1(window) << QString::fromLatin1(control) << design << ownFont;
    };
    row("Form1", "Label1", QRect(14, 21, 89, 17));
    row("Form1", "Label2", QRect(14, 190, 89, 17));
    row("Form1", "Label3", QRect(144, 10, 43, 17));
    row("Form1", "Label4", QRect(315, 10, 33, 17));
    row("Form3", "Option1", QRect(35, 35, 71, 22));
    row("Form3", "Option2", QRect(35, 56, 71, 22));
    row("Form3", "Label1", QRect(77, 28, 43, 22));
    row("Form3", "Check1", QRect(35, 126, 190, 29));
    row("Form2", "Label2", QRect(133, 35, 36, 15), true);
}

// The desktop's font grows by half while the main window is open, as a change
// in the desktop's settings does; the dialogs open afterwards.
void tst_Appearance::captionsStayWholeInLargerFont()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QRect, design);
    QFETCH(bool, ownFont);

    m_state = std::make_unique<AppState>();
    m_form = std::make_unique<TestForm1>(*m_state);
    QVERIFY(showActive(m_form.get()));
    QFont larger = m_font;
    larger.setPointSizeF(m_font.pointSizeF() * 1.5);
    QApplication::setFont(larger);
    // The taller menu bar takes from the client area: back to the design's.
    QTRY_COMPARE(m_form->menuBar()->font(), larger);
    const int menuHeight = m_form->height() - m_form->clientArea()->height();
    m_form->resize(490, 400 + menuHeight);
    QTRY_COMPARE(m_form->clientArea()->size(), QSize(490, 400));

    QWidget *top = m_form.get();
    if (window == QLatin1String("Form3"))
        m_dialog = std::make_unique<Form3>(*m_state, m_form.get());
    else if (window == QLatin1String("Form2"))
        m_dialog = std::make_unique<Form2>(*m_state, m_form.get());
    if (m_dialog) {
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
        top = m_dialog.get();
    }
    auto *widget = top->findChild<QWidget *>(control);
    QVERIFY(widget);
    if (!ownFont)
        QTRY_COMPARE(widget->font(), larger);

    // At its design place, as large as designed at least, and as wide as its
    // caption needs.
    QCOMPARE(widget->pos(), design.topLeft());
    QVERIFY2(widget->width() >= design.width() && widget->height() >= design.height(),
             qPrintable(QStringLiteral("%1 x %2").arg(widget->width()).arg(widget->height())));
    QVERIFY2(widget->width() >= widget->sizeHint().width(),
             qPrintable(QStringLiteral("width %1, the caption needs %2")
                            .arg(widget->width())
                            .arg(widget->sizeHint().width())));
    const QString caption = widget->property("text").toString();
    QVERIFY(textArea(widget).width() >= widget->fontMetrics().horizontalAdvance(caption));
    // Nothing of it is cut off at any edge: with room to spare it draws no more.
    const int shown = inkOf(widget);
    const QSize size = widget->size();
    widget->resize(size + QSize(60, 40));
    const int whole = inkOf(widget);
    widget->resize(size);
    QCOMPARE(shown, whole);
}

QUORVANE_GUI_TEST_MAIN(tst_Appearance)

#include "tst_appearance.moc"
