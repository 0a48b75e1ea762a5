#include "app/form5.h"
#include "app/startup.h"
#include "core/contrast.h"
#include "dialogs/form2.h"
#include "dialogs/form3.h"
#include "dialogs/form4.h"
#include "gradient/appstate.h"
#include "gradient/outputform.h"
#include "guitest.h"
#include "testform1.h"
#include "ui/boxtext.h"
#include "ui/clicklabel.h"
#include "ui/design.h"
#include "ui/filteredlineedit.h"
#include "ui/pushbutton.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTextLayout>

#include <cmath>
#include <memory>

Q_DECLARE_METATYPE(OutputForm)

// What the windows draw on a desktop with a dark theme or larger fonts: every
// caption, field and box keeps its text readable and whole.

namespace {

// The contrast ratio of two colours as WCAG defines it, from 1 to 21.
double contrast(const QColor &a, const QColor &b)
{
    return contrastRatio(fromQColor(a), fromQColor(b));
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

// How many pixels of the control's own picture (or of an area of it) stand
// out from its background as WCAG asks of lettering and marks, by 3 to 1: the
// ink of its caption, and of an indicator beside it. The faint edge of a
// stroke is not counted.
int inkOf(QWidget *control, QRect area = QRect())
{
    const QImage image = control->grab().toImage();
    if (area.isNull())
        area = image.rect();
    const QColor background = drawnIn(image, area).background;
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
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
    void stepDigitGrowsWithTheFont_data();
    void stepDigitGrowsWithTheFont();
    void nothingRunsIntoAnother_data();
    void nothingRunsIntoAnother();
    void indicatorsReadInEveryState_data();
    void indicatorsReadInEveryState();
    void disabledControlsLookDisabled_data();
    void disabledControlsLookDisabled();
    void markupInOneFace_data();
    void markupInOneFace();

private:
    QWidget *openWindow(const QString &name);
    QWidget *openInFont(const QString &window, double scale);
    std::unique_ptr<QDialog> openGradientDialog();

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
    else if (name == QLatin1String("Form5"))
        m_dialog = openGradientDialog();
    else
        m_dialog = std::make_unique<Form2>(*m_state, m_form.get());
    m_dialog->show();
    return QTest::qWaitForWindowExposed(m_dialog.get()) ? m_dialog.get() : nullptr;
}

// The gradient dialog of the main window, with one colour between its two,
// so that a row of the list shows.
std::unique_ptr<QDialog> tst_Appearance::openGradientDialog()
{
    m_state->Mix.Stops = {{{0x33, 0x99, 0xFF}, 50}};
    return std::make_unique<Form5>(*m_state, *m_form->CommonDialog1, *m_form->Text3, *m_form->Text4,
                                   m_form.get());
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
        {"Form1", "Label1"},  {"Form1", "Label2"},   {"Form1", "Label3"},  {"Form1", "Label4"},
        {"Form1", "Text1"},   {"Form1", "Text2"},    {"Form1", "Text3"},   {"Form1", "Text4"},
        {"Form3", "Frame1"},  {"Form3", "Frame2"},   {"Form3", "Frame3"},  {"Form3", "Option1"},
        {"Form3", "Option2"}, {"Form3", "Label1"},   {"Form3", "Text1"},   {"Form3", "Check1"},
        {"Form5", "Frame1"},  {"Form5", "Option1"},  {"Form5", "Frame3"},  {"Form5", "Label1"},
        {"Form5", "Text1_0"}, {"Form5", "Label4_0"}, {"Form5", "Text2_0"}, {"Form5", "Check1"},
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
    QTest::addColumn<QRect>("design"); // on the window's client area
    // "at" its design place; "pushed" right or down by a neighbour that grew;
    // "raised", standing on its design bottom edge, as a box's caption does;
    // "centred" across the window, as the design's layout puts 実行.
    QTest::addColumn<QString>("place");
    QTest::addColumn<bool>("ownFont"); // set by the design, so the desktop's does not reach it
    QTest::addColumn<double>("scale");

    for (double scale : {1.5, 1.75, 2.0}) {
        auto row = [scale](const char *window, const char *control, QRect design,
                           const char *place = "at", bool ownFont = false) {
            QTest::addRow("%s %s x%.2f", window, control, scale)
                << QString::fromLatin1(window) << QString::fromLatin1(control) << design
                << QString::fromLatin1(place) << ownFont << scale;
        };
        row("Form1", "Label1", QRect(14, 21, 89, 17), "raised");
        row("Form1", "Label2", QRect(14, 190, 89, 17), "raised");
        row("Form1", "Label3", QRect(144, 10, 43, 17));
        // At twice the size 色１ and 変換単位 grow into what follows them.
        const char *pushedAtTwice = scale >= 2 ? "pushed" : "at";
        row("Form1", "Text3", QRect(184, 8, 73, 18), pushedAtTwice);
        row("Form1", "Label4", QRect(315, 10, 33, 17), "pushed");
        row("Form1", "Text4", QRect(347, 8, 73, 18), "pushed");
        row("Form1", "Label6", QRect(427, 8, 25, 17), "pushed");
        // Centred as designed in a window that grew to hold the top row.
        row("Form1", "Command1", QRect(202, 367, 86, 22), "centred");
        row("Form3", "Frame1", QRect(14, 21, 134, 64));
        row("Form3", "Option1", QRect(35, 35, 71, 22), "pushed");
        row("Form3", "Option2", QRect(35, 56, 71, 22), "pushed");
        row("Form3", "Frame2", QRect(168, 21, 127, 64), pushedAtTwice);
        row("Form3", "Text1", QRect(189, 42, 50, 22), "pushed", true);
        row("Form3", "Label1", QRect(245, 49, 43, 22), "pushed");
        row("Form3", "Frame3", QRect(14, 105, 281, 64), "pushed");
        row("Form3", "Check1", QRect(35, 126, 190, 29), "pushed");
        row("Form3", "Command1", QRect(35, 182, 92, 29), "pushed");
        row("Form3", "Command2", QRect(189, 182, 85, 29), "pushed");
        row("Form4", "Frame1", QRect(14, 21, 200, 128));
        row("Form4", "Option2", QRect(28, 64, 176, 22), "pushed");
        row("Form4", "Frame2", QRect(228, 21, 160, 128), "pushed");
        row("Form4", "Check3", QRect(242, 98, 136, 29), "pushed");
        row("Form4", "Frame3", QRect(14, 163, 374, 64), "pushed");
        row("Form4", "Check2", QRect(242, 184, 136, 29), "pushed");
        row("Form4", "Command2", QRect(225, 244, 92, 29), "pushed");
        row("Form5", "Frame1", QRect(14, 21, 200, 107));
        row("Form5", "Option1", QRect(35, 38, 165, 22), "pushed");
        row("Form5", "Option5", QRect(326, 38, 80, 22), "pushed");
        row("Form5", "Check1", QRect(242, 94, 170, 29), "pushed");
        row("Form5", "Frame3", QRect(14, 142, 402, 216), "pushed");
        row("Form5", "Label2", QRect(282, 182, 120, 17), "pushed");
        row("Form5", "Text1_0", QRect(58, 206, 73, 22), "pushed");
        row("Form5", "Label4_0", QRect(140, 206, 30, 22), "pushed");
        row("Form5", "Text2_0", QRect(172, 206, 44, 22), "pushed");
        row("Form5", "Command4_0", QRect(244, 206, 80, 22), "pushed");
        row("Form5", "Command3", QRect(330, 206, 80, 22), "pushed");
        row("Form5", "Command5_1", QRect(112, 390, 80, 26), "pushed");
        row("Form5", "Command2", QRect(238, 438, 92, 29), "pushed");
        row("Form2", "Label2", QRect(133, 35, 36, 15), "at", true);
        row("Form2", "command1", QRect(104, 108, 50, 22));
        row("Form2", "Command2", QRect(224, 16, 25, 113));
        row("Form2", "Command3", QRect(8, 16, 25, 113));
    }
}

// The window with the desktop's font grown by scale while the main window is
// open, as a change in the desktop's settings does; a dialog opens after it.
QWidget *tst_Appearance::openInFont(const QString &window, double scale)
{
    m_state = std::make_unique<AppState>();
    m_form = std::make_unique<TestForm1>(*m_state);
    if (!showActive(m_form.get()))
        return nullptr;
    QFont larger = m_font;
    larger.setPointSizeF(m_font.pointSizeF() * scale);
    QApplication::setFont(larger);
    // The taller menu bar takes from the client area: back to the design's
    // height, at the width that the window took to hold its top row.
    if (!QTest::qWaitFor([&] {
            return m_form->menuBar()->font() == larger && m_form->Label6->font() == larger;
        }))
        return nullptr;
    QCoreApplication::processEvents();
    const int menuHeight = m_form->height() - m_form->clientArea()->height();
    m_form->resize(m_form->width(), 400 + menuHeight);
    if (!QTest::qWaitFor([&] {
            return m_form->clientArea()->height() == 400 && m_form->clientArea()->width() >= 490;
        }))
        return nullptr;
    if (window == QLatin1String("Form1"))
        return m_form->clientArea();
    if (window == QLatin1String("Form3"))
        m_dialog = std::make_unique<Form3>(*m_state, m_form.get());
    else if (window == QLatin1String("Form4"))
        m_dialog = std::make_unique<Form4>(*m_state, m_form.get());
    else if (window == QLatin1String("Form5"))
        m_dialog = openGradientDialog();
    else
        m_dialog = std::make_unique<Form2>(*m_state, m_form.get());
    // The hidden buttons of the About box as the game shows them.
    for (auto *button : m_dialog->findChildren<QPushButton *>())
        button->show();
    m_dialog->show();
    return QTest::qWaitForWindowExposed(m_dialog.get()) ? m_dialog.get() : nullptr;
}

// How many pixels of an area of the control are in the colour of its text,
// the cores of the strokes of a button's or a field's text.
static int textCoreOf(QWidget *control, const QRect &area)
{
    const QPalette::ColorRole role =
        qobject_cast<QLineEdit *>(control) ? QPalette::Text : QPalette::ButtonText;
    const QColor text = control->palette().color(role);
    const QImage image = control->grab().toImage();
    int core = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            core += contrast(image.pixelColor(x, y), text) < 1.5;
    }
    return core;
}

// Where a push button or a field draws its text, inside its frame.
static QRect contentsOf(const QWidget *control)
{
    if (const auto *field = qobject_cast<const QLineEdit *>(control)) {
        QStyleOptionFrame option;
        option.initFrom(field);
        return control->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
    }
    QStyleOptionButton option;
    option.initFrom(control);
    return control->style()->subElementRect(QStyle::SE_PushButtonContents, &option, control);
}

void tst_Appearance::captionsStayWholeInLargerFont()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QRect, design);
    QFETCH(QString, place);
    QFETCH(bool, ownFont);
    QFETCH(double, scale);

    QWidget *client = openInFont(window, scale);
    QVERIFY(client);
    auto *widget = client->findChild<QWidget *>(control);
    QVERIFY(widget);
    if (!ownFont)
        QTRY_COMPARE(widget->font(), QApplication::font());

    // At its design place, or pushed right or down from it, and as large as
    // designed at least.
    const QRect shown(widget->mapTo(client, QPoint(0, 0)), widget->size());
    if (place == QLatin1String("pushed"))
        QVERIFY2(shown.x() >= design.x() && shown.y() >= design.y(),
                 qPrintable(QStringLiteral("at %1, %2").arg(shown.x()).arg(shown.y())));
    else if (place == QLatin1String("raised"))
        QCOMPARE(shown.bottomLeft(), design.bottomLeft());
    else if (place == QLatin1String("centred"))
        QVERIFY2(std::abs(shown.center().x() * 2 - client->width()) <= 2 &&
                     shown.top() == std::min(design.top(), client->height() - shown.height()),
                 qPrintable(QStringLiteral("at %1, %2 in %3")
                                .arg(shown.x())
                                .arg(shown.y())
                                .arg(client->width())));
    else
        QCOMPARE(shown.topLeft(), design.topLeft());
    QVERIFY2(shown.width() >= design.width() && shown.height() >= design.height(),
             qPrintable(QStringLiteral("%1 x %2").arg(shown.width()).arg(shown.height())));
    // Whole inside its window.
    QVERIFY2(client->rect().contains(shown), qPrintable(control));
    // A swatch has no text: whole is all it must be.
    if (qobject_cast<ClickLabel *>(widget))
        return;

    if (const auto *frame = qobject_cast<QGroupBox *>(widget)) {
        // The caption fits on the frame's edge, inside its corners, and
        // nothing inside covers it.
        const QRect caption = textArea(frame);
        QVERIFY(caption.right() + 2 < frame->width());
        for (const QWidget *child : frame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            QVERIFY2(!child->geometry().intersects(caption), qPrintable(child->objectName()));
        return;
    }
    if (ownFont && window == QLatin1String("Form2")) {
        // Drawn over the picture in the design's own font, which stays.
        QCOMPARE(widget->font().pointSizeF(), 9.0);
        QVERIFY(widget->width() >=
                widget->fontMetrics().horizontalAdvance(widget->property("text").toString()));
        return;
    }
    const bool framed = qobject_cast<QPushButton *>(widget) || qobject_cast<QLineEdit *>(widget);
    if (framed && window == QLatin1String("Form2")) {
        // The About box's buttons keep the sizes the game counts with and
        // draw their captions smaller: all of it inside the button's frame.
        const QRect inside = contentsOf(widget).adjusted(1, 1, -1, -1);
        QVERIFY(textCoreOf(widget, widget->rect()) > 0);
        QCOMPARE(textCoreOf(widget, inside), textCoreOf(widget, widget->rect()));
        return;
    }
    // With room to spare it draws no more of its text, so nothing of it was
    // cut off: a caption beside an indicator or on its own, or the text
    // inside the frame of a button or a field (the cores of its strokes, in
    // the text's own colour, as the button's shading changes with its size).
    if (!framed) {
        const QString caption = widget->property("text").toString();
        QVERIFY(textArea(widget).width() >= widget->fontMetrics().horizontalAdvance(caption));
    }
    auto ink = [&] { return framed ? textCoreOf(widget, contentsOf(widget)) : inkOf(widget); };
    const int shownInk = ink();
    const QSize size = widget->size();
    widget->resize(size + QSize(60, 40));
    const int whole = ink();
    widget->resize(size);
    QVERIFY(whole > 0);
    QCOMPARE(shownInk, whole);
}

void tst_Appearance::stepDigitGrowsWithTheFont_data()
{
    QTest::addColumn<double>("scale");
    QTest::newRow("x1.50") << 1.5;
    QTest::newRow("x1.78") << 16.0 / 9;
    QTest::newRow("x2.00") << 2.0;
}

// The mode dialog's step field draws its digits in the design's face a step
// larger than the desktop's font: at the design's font in its 9.75 point,
// and with a larger desktop font larger in the same measure, never smaller
// than the captions around it.
void tst_Appearance::stepDigitGrowsWithTheFont()
{
    QFETCH(double, scale);

    // The height of the ink of the field's digits, in pixels.
    auto digitHeight = [](QLineEdit *field) {
        field->setText(QStringLiteral(" 8"));
        const QImage image = field->grab().toImage();
        const QRect inside = contentsOf(field);
        const QColor paper = image.pixelColor(inside.left() + 1, inside.center().y());
        int top = -1;
        int bottom = -1;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                if (contrast(image.pixelColor(x, y), paper) >= 3) {
                    top = top < 0 ? y : top;
                    bottom = y;
                    break;
                }
            }
        }
        return top < 0 ? 0 : bottom - top + 1;
    };
    auto *design = static_cast<Form3 *>(openInFont(QStringLiteral("Form3"), 1.0));
    QVERIFY(design);
    QCOMPARE(design->Text1->font().pointSizeF(), 9.75);
    const int designHeight = digitHeight(design->Text1);
    QVERIFY(designHeight > 0);
    cleanup();

    auto *larger = static_cast<Form3 *>(openInFont(QStringLiteral("Form3"), scale));
    QVERIFY(larger);
    QCOMPARE(larger->Text1->font().pointSizeF(), 9.75 * scale);
    const int height = digitHeight(larger->Text1);
    QVERIFY2(
        height >= designHeight * scale * 0.8,
        qPrintable(
            QStringLiteral("%1 pixels, %2 at the design's font").arg(height).arg(designHeight)));
    // As large as the caption after it, which the desktop's font draws.
    QVERIFY(larger->Text1->fontMetrics().ascent() >= larger->Label1->fontMetrics().ascent());
}

// Controls apart by design stay apart in a larger font: none runs into
// another, and a frame's controls stay inside it.
void tst_Appearance::nothingRunsIntoAnother_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<double>("scale");
    for (const char *window : {"Form1", "Form3", "Form4", "Form2"}) {
        for (double scale : {1.5, 1.75, 2.0})
            QTest::addRow("%s x%.2f", window, scale) << QString::fromLatin1(window) << scale;
    }
    // The gradient dialog's rows also at twice the design's size.
    for (double scale : {1.5, 1.75, 2.0})
        QTest::addRow("Form5 x%.2f", scale) << QStringLiteral("Form5") << scale;
}

void tst_Appearance::nothingRunsIntoAnother()
{
    QFETCH(QString, window);
    QFETCH(double, scale);

    // The places at the desktop's own font, then in the larger one.
    auto places = [](QWidget *client) {
        QHash<QString, QRect> out;
        for (QWidget *w : client->findChildren<QWidget *>()) {
            if (w->isVisibleTo(client) && !w->isWindow() && !w->objectName().isEmpty() &&
                !w->objectName().startsWith(QLatin1String("qt_")))
                out.insert(w->objectName(), QRect(w->mapTo(client, QPoint(0, 0)), w->size()));
        }
        return out;
    };
    QWidget *client = openInFont(window, 1.0);
    QVERIFY(client);
    const QHash<QString, QRect> before = places(client);
    cleanup();
    client = openInFont(window, scale);
    QVERIFY(client);
    const QHash<QString, QRect> after = places(client);
    QCOMPARE(after.keys().size(), before.keys().size());

    for (auto a = before.cbegin(); a != before.cend(); ++a) {
        for (auto b = std::next(a); b != before.cend(); ++b) {
            const QWidget *wa = client->findChild<QWidget *>(a.key());
            const QWidget *wb = client->findChild<QWidget *>(b.key());
            if (wa->isAncestorOf(wb) || wb->isAncestorOf(wa)) {
                const QRect &outer = wa->isAncestorOf(wb) ? after[a.key()] : after[b.key()];
                const QRect &inner = wa->isAncestorOf(wb) ? after[b.key()] : after[a.key()];
                QVERIFY2(outer.contains(inner), qPrintable(a.key() + u' ' + b.key()));
            } else if (!a.value().intersects(b.value())) {
                QVERIFY2(!after[a.key()].intersects(after[b.key()]),
                         qPrintable(a.key() + u' ' + b.key()));
            }
        }
    }
}

void tst_Appearance::indicatorsReadInEveryState_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("Option1") << QStringLiteral("Option1");
    QTest::newRow("Option2") << QStringLiteral("Option2");
    QTest::newRow("Check1") << QStringLiteral("Check1");
}

// The mode dialog's option buttons and check box, checked and not, under a
// light and a dark theme: drawn alike under both, in the design's colours,
// and a checked one carries a mark that an unchecked one has none of.
void tst_Appearance::indicatorsReadInEveryState()
{
    QFETCH(QString, control);

    QImage drawn[2][2]; // [dark][checked]
    QRect indicator;
    for (bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : m_lightPalette);
        for (bool checked : {false, true}) {
            m_state = std::make_unique<AppState>();
            Form3 dialog(*m_state);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            auto *button = dialog.findChild<QAbstractButton *>(control);
            QVERIFY(button);
            if (control == QLatin1String("Check1"))
                button->setChecked(checked);
            else // one of the two is always selected
                (checked                               ? button
                 : control == QLatin1String("Option1") ? dialog.Option2
                                                       : dialog.Option1)
                    ->setChecked(true);
            QCOMPARE(button->isChecked(), checked);
            dialog.Command1->setFocus(); // no focus frame on it
            drawn[dark][checked] = button->grab().toImage();
            QStyleOptionButton option;
            option.initFrom(button);
            indicator = button->style()->subElementRect(qobject_cast<QRadioButton *>(button)
                                                            ? QStyle::SE_RadioButtonIndicator
                                                            : QStyle::SE_CheckBoxIndicator,
                                                        &option, button);
        }
    }
    // The design's colours, not the theme's.
    for (bool checked : {false, true})
        QCOMPARE(drawn[true][checked], drawn[false][checked]);

    // Inside the indicator's outline: the fill of an unchecked one, light as
    // the design's white box, and the mark of a checked one on it.
    const QRect inside = indicator.adjusted(3, 3, -3, -3);
    const QColor fill = drawnIn(drawn[true][false], inside).background;
    QVERIFY2(contrast(fill, Qt::black) >= 15, qPrintable(fill.name()));
    auto markOf = [&](const QImage &image) {
        int mark = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x)
                mark += contrast(image.pixelColor(x, y), fill) >= 3;
        }
        return mark;
    };
    QCOMPARE(markOf(drawn[true][false]), 0);
    const int mark = markOf(drawn[true][true]);
    QVERIFY2(mark * 8 >= inside.width() * inside.height(),
             qPrintable(QStringLiteral("a mark of %1 pixels").arg(mark)));
}

void tst_Appearance::disabledControlsLookDisabled_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<OutputForm>("form");
    QTest::addColumn<QString>("control");
    for (bool dark : {false, true}) {
        for (OutputForm form : {OutputForm::BBCode, OutputForm::Mfm}) {
            for (const char *control : {"Option5", "Option6", "Check3"})
                QTest::addRow("%s %s %s", dark ? "dark" : "light",
                              form == OutputForm::BBCode ? "BBCode" : "MFM", control)
                    << dark << form << QString::fromLatin1(control);
        }
    }
}

// The save format dialog's code page, greyed for BBCode and MFM: its option
// buttons and check box are drawn greyed as the frame's caption is, under a
// light and a dark theme, and black where an HTML form makes them choosable.
void tst_Appearance::disabledControlsLookDisabled()
{
    QFETCH(bool, dark);
    QFETCH(OutputForm, form);
    QFETCH(QString, control);

    QApplication::setPalette(dark ? darkPalette() : m_lightPalette);
    auto inkIn = [&](OutputForm shown, const QString &name) {
        m_state = std::make_unique<AppState>();
        m_state->Format.Form = shown;
        Form4 dialog(*m_state);
        dialog.show();
        if (!QTest::qWaitForWindowExposed(&dialog))
            return Drawn{};
        auto *widget = dialog.findChild<QWidget *>(name);
        if (!widget)
            return Drawn{};
        dialog.Command1->setFocus(); // no focus frame on it
        const QImage image = dialog.grab().toImage();
        return drawnIn(image,
                       shownTextArea(widget).translated(widget->mapTo(&dialog, QPoint(0, 0))));
    };
    const Drawn enabled = inkIn(OutputForm::FontTags, control);
    const Drawn disabled = inkIn(form, control);
    const Drawn frame = inkIn(form, QStringLiteral("Frame2"));
    const auto seen = [](const Drawn &d) {
        return QStringLiteral("%1 on %2, %3:1")
            .arg(d.text.name(), d.background.name())
            .arg(d.ratio);
    };
    QVERIFY2(enabled.ratio >= 4.5, qPrintable(seen(enabled)));
    QVERIFY2(disabled.ratio < 4.5 && disabled.ratio >= 2, qPrintable(seen(disabled)));
    QVERIFY2(contrast(disabled.text, frame.text) < 1.2,
             qPrintable(seen(disabled) + QStringLiteral(", the frame's caption ") + seen(frame)));
    QCOMPARE(disabled.background, enabled.background);
}

void tst_Appearance::markupInOneFace_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("desktop"); // the desktop's face, empty for the test's own
    for (const char *box : {"Text1", "Text2"}) {
        QTest::addRow("%s", box) << QString::fromLatin1(box) << QString();
        QTest::addRow("%s after a change of face", box)
            << QString::fromLatin1(box) << QStringLiteral("DejaVu Serif");
    }
}

// The markup, kana and signs together, is drawn in one face that holds
// both, at the desktop's size: "<" and "/" after kana look as they do
// before Latin letters.
void tst_Appearance::markupInOneFace()
{
    QFETCH(QString, box);
    QFETCH(QString, desktop);

    m_state = std::make_unique<AppState>();
    m_form = std::make_unique<TestForm1>(*m_state);
    QVERIFY(showActive(m_form.get()));
    QFont font = m_font;
    if (!desktop.isEmpty()) {
        font.setFamily(desktop);
        QApplication::setFont(font);
    }
    auto *edit = m_form->findChild<QPlainTextEdit *>(box);
    QVERIFY(edit);
    QTRY_COMPARE(edit->font().pointSizeF(), font.pointSizeF());
    setBoxText(m_form->Text1, QStringLiteral("テキスト <b>太字</b>"));
    QTest::mouseClick(m_form->Command1, Qt::LeftButton);

    const QString line = boxText(edit).section(QStringLiteral("\r\n"), 0, 0);
    QVERIFY(line.contains(QStringLiteral("テ</font>")) || line.contains(QStringLiteral("</b>")));
    QTextLayout layout(line, edit->font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QSet<QString> faces;
    for (const QGlyphRun &run : layout.glyphRuns())
        faces.insert(run.rawFont().familyName());
    QCOMPARE(faces.size(), 1);
    const QString face = *faces.cbegin();
    const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(face);
    QVERIFY2(systems.contains(QFontDatabase::Japanese) && systems.contains(QFontDatabase::Latin),
             qPrintable(face));
}

QUORVANE_GUI_TEST_MAIN(tst_Appearance)

#include "tst_appearance.moc"
