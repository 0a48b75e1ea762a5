#include "app/form5.h"

#include "colour/colourfield.h"
#include "dialogs/designcontrols.h"
#include "gradient/appstate.h"
#include "ui/clicklabel.h"
#include "ui/commondialog.h"
#include "ui/design.h"
#include "ui/designfit.h"
#include "ui/designframe.h"
#include "ui/filteredlineedit.h"
#include "ui/pushbutton.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>

namespace {

// What a place field keeps of a pasted or dropped text, in characters.
constexpr qsizetype MaxPastedPlaceText = 16;

// The character code that a typed backspace carries.
constexpr int Backspace = 8;

// Where the rows of the stops begin, and how far apart they stand, in twips.
constexpr int FirstRowTop = 3090;
constexpr int RowStep = 360;

// A stop's number as the captions write numbers: 中間色１.
QString stopNumber(int row)
{
    return QString(QChar(0xFF11 + row));
}

// The field of a stop's place: room for any place, "100.5", whatever the
// font, with the frame and the margins it draws the text within.
class PlaceField : public FilteredLineEdit
{
public:
    PlaceField(Rule admits, QWidget *parent)
        : FilteredLineEdit(QString(), std::move(admits), parent)
    {}

    QSize sizeHint() const override
    {
        const QFontMetrics metrics = fontMetrics();
        QStyleOptionFrame option;
        initStyleOption(&option);
        const QRect inside = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
        // Qt's field keeps 2 pixels each side of its text, and one for the cursor.
        const int textMargin = 2;
        const int cursor = style()->pixelMetric(QStyle::PM_TextCursorWidth, &option, this);
        return QSize(metrics.horizontalAdvance(QStringLiteral("100.5")) + 2 * textMargin + cursor +
                         width() - inside.width(),
                     metrics.height() + height() - inside.height());
    }
};

} // namespace

MixStrip::MixStrip(QWidget *parent)
    : QLabel(parent)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
}

void MixStrip::setMix(const ColourMix &mix)
{
    m_mix = mix;
    draw();
}

ColourComponents MixStrip::colourAt(int x) const
{
    const int inner = contentsRect().width();
    if (!m_mix || inner <= 0)
        return {};
    return m_mix->colourAt(inner == 1 ? 0 : double(std::clamp(x, 0, inner - 1)) / (inner - 1));
}

void MixStrip::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    draw();
}

void MixStrip::draw()
{
    const QSize inside = contentsRect().size();
    if (!m_mix || inside.isEmpty())
        return;
    // One line of the mix, drawn down the strip's height.
    QImage line(inside.width(), 1, QImage::Format_RGB32);
    for (int x = 0; x < inside.width(); ++x)
        line.setPixelColor(x, 0, toQColor(colourAt(x)));
    setPixmap(QPixmap::fromImage(line.scaled(inside)));
}

Form5::Form5(AppState &state, CommonDialog &dialog, ColourField &colour1, ColourField &colour2,
             QWidget *parent)
    : QDialog(parent, DesignDialogFrame)
    , m_state(state)
    , m_dialog(dialog)
    , m_colourField1(colour1)
    , m_colourField2(colour2)
{
    // The mode dialog's look; what cannot be chosen for the space is greyed.
    setUpDesignDialog(this, "Form5", QStringLiteral("グラデーション"), SettingsBackground);
    QPalette greyed = palette();
    greyed.setColor(QPalette::Disabled, QPalette::WindowText, DisabledText);
    setPalette(greyed);

    // Sized to hold its buttons with the mode dialog's margins, and placed
    // beside the main window, higher than the other dialogs, as it is taller.
    setFixedSize(fromTwips(0, 0, 6450, 7215).size());

    buildControls();
    fillFromState();
    placeBesideOwner(this, 1470, 900);
}

Form5::~Form5() = default;

void Form5::buildControls()
{
    // As in the other settings dialogs, the controls stand at their design
    // places on the dialog, over their frames, as their children.
    Frame1 = makeFrame(this, "Frame1", QStringLiteral("　補間　"), fromTwips(210, 315, 3000, 1605));
    Option1 = makeOption(Frame1, "Option1", QStringLiteral("sRGB（従来どおり）"),
                         fromTwips(525, 570, 2475, 330), SettingsBackground);
    Option2 = makeOption(Frame1, "Option2", QStringLiteral("OKLab"), fromTwips(525, 930, 2475, 330),
                         SettingsBackground);
    Option3 = makeOption(Frame1, "Option3", QStringLiteral("OKLCH"),
                         fromTwips(525, 1290, 2475, 330), SettingsBackground);

    Frame2 = makeFrame(this, "Frame2", QStringLiteral("　色相（OKLCH）　"),
                       fromTwips(3420, 315, 2820, 750));
    Option4 = makeOption(Frame2, "Option4", QStringLiteral("近回り"),
                         fromTwips(3630, 570, 1200, 330), SettingsBackground);
    Option5 = makeOption(Frame2, "Option5", QStringLiteral("遠回り"),
                         fromTwips(4890, 570, 1200, 330), SettingsBackground);
    const QString arcs = QStringLiteral("色相環をどちら回りに混ぜるか（OKLCH のとき）");
    Option4->setAccessibleDescription(arcs);
    Option5->setAccessibleDescription(arcs);

    Frame5 =
        makeFrame(this, "Frame5", QStringLiteral("　その他　"), fromTwips(3420, 1170, 2820, 750));
    Check1 = makeCheck(Frame5, "Check1", QStringLiteral("空白に色を付けない"),
                       fromTwips(3630, 1410, 2550, 435), SettingsBackground);
    Check1->setToolTip(QStringLiteral("半角・全角の空白とタブを色なしで書き、"
                                      "グラデーションを見える文字だけに広げます"));

    Frame3 =
        makeFrame(this, "Frame3", QStringLiteral("　中間色　"), fromTwips(210, 2130, 6030, 3240));
    Picture1 = new MixStrip(Frame3);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setAccessibleName(QStringLiteral("グラデーションの見本"));
    Picture1->setGeometry(fromTwips(420, 2430, 5610, 270).translated(-Frame3->pos()));
    auto endLabel = [this](const char *name, QRect place, Qt::Alignment alignment) {
        auto *label = new QLabel(Frame3);
        label->setObjectName(QLatin1String(name));
        label->setGeometry(place.translated(-Frame3->pos()));
        label->setAlignment(alignment | Qt::AlignVCenter);
        return label;
    };
    Label1 = endLabel("Label1", fromTwips(420, 2730, 1800, 255), Qt::AlignLeft);
    Label2 = endLabel("Label2", fromTwips(4230, 2730, 1800, 255), Qt::AlignRight);
    // Fitted to a colour text until the state's are shown.
    Label1->setText(QStringLiteral("色１ 000000"));
    Label2->setText(QStringLiteral("色２ FFFFFF"));
    Label1->setAccessibleName(Label1->text());
    Label2->setAccessibleName(Label2->text());
    for (int row = 0; row < MaxStops; ++row)
        buildStopRow(row, FirstRowTop + row * RowStep);
    Command3 = makeButton(Frame3, "Command3", QStringLiteral("追加"),
                          fromTwips(4950, FirstRowTop, 1200, 330).translated(-Frame3->pos()));
    Command3->setAccessibleName(QStringLiteral("中間色を追加"));

    Frame4 = makeFrame(this, "Frame4", QStringLiteral("　プリセット　"),
                       fromTwips(210, 5580, 6030, 780));
    const QList<GradientPreset> &presets = gradientPresets();
    for (qsizetype i = 0; i < presets.size(); ++i) {
        PushButton *button =
            makeButton(Frame4, "", presets[i].name,
                       fromTwips(420 + 1260 * int(i), 5850, 1200, 390).translated(-Frame4->pos()));
        button->setObjectName(QStringLiteral("Command5_%1").arg(i));
        button->setAccessibleName(QStringLiteral("プリセット「%1」").arg(presets[i].name));
        button->setToolTip(
            QStringLiteral("色１、色２と中間色を「%1」にします").arg(presets[i].name));
        Command5.append(button);
    }

    Command1 =
        makeButton(this, "Command1", QStringLiteral("変更する"), fromTwips(1500, 6570, 1380, 435));
    Command2 = makeButton(this, "Command2", QStringLiteral("変更しない"),
                          fromTwips(3570, 6570, 1380, 435));

    // Every caption whole in the desktop's font; the dialog grows if it must.
    QList<QWidget *> captions{Option1, Option2, Option3, Option4,
                              Option5, Label1,  Label2,  Command3};
    for (int row = 0; row < MaxStops; ++row)
        captions << Text1[row] << Label4[row] << Text2[row] << Label5[row] << Command4[row];
    for (PushButton *button : std::as_const(Command5))
        captions << button;
    captions << Check1 << Frame1 << Frame2 << Frame3 << Frame4 << Frame5 << Command1 << Command2;
    for (QWidget *caption : std::as_const(captions))
        fitCaption(caption);

    // Tab stops at the chosen option of each group, then along the rows.
    QList<QWidget *> order{Option1, Option2, Option3, Option4, Option5};
    for (int row = 0; row < MaxStops; ++row)
        order << Text1[row] << Text2[row] << Command4[row];
    order << Command3;
    for (PushButton *button : std::as_const(Command5))
        order << button;
    order << Check1 << Command1 << Command2;
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);

    for (QRadioButton *option : {Option1, Option2, Option3, Option4, Option5})
        connect(option, &QRadioButton::toggled, this, &Form5::SpaceOption_Click);
    connect(Command3, &QPushButton::clicked, this, &Form5::Command3_Click);
    for (int i = 0; i < Command5.size(); ++i)
        connect(Command5[i], &QPushButton::clicked, this, [this, i] { Command5_Click(i); });
    connect(Command1, &QPushButton::clicked, this, &Form5::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form5::Command2_Click);
    m_built = true;
}

void Form5::buildStopRow(int row, int top)
{
    const QString number = stopNumber(row);
    const QPoint frame = Frame3->pos();
    auto name = [row](const char *control) {
        return QStringLiteral("%1_%2").arg(QLatin1String(control)).arg(row);
    };

    auto *swatch = new ClickLabel(Frame3);
    swatch->setObjectName(name("Label3"));
    swatch->setGeometry(fromTwips(420, top, 375, 330).translated(-frame));
    swatch->setFrameStyle(QFrame::Box | QFrame::Plain);
    swatch->setLineWidth(1);
    swatch->setAccessibleName(QStringLiteral("中間色%1の色見本").arg(number));
    swatch->setAccessibleDescription(
        QStringLiteral("押すと色の選択が開きます。色の欄では Alt+下矢印キーで開きます"));
    Label3[row] = swatch;

    auto *colour = new ColourField(QStringLiteral("000000"), Frame3);
    colour->setObjectName(name("Text1"));
    colour->setGeometry(fromTwips(870, top, 1095, 330).translated(-frame));
    colour->setAlignment(Qt::AlignCenter);
    setFieldColours(colour, Qt::white);
    colour->setAccessibleName(QStringLiteral("中間色%1 (RRGGBB)").arg(number));
    colour->setAccessibleDescription(
        QStringLiteral("16進数6桁の色 RRGGBB。Alt+下矢印キーで色の選択が開きます"));
    colour->bind(m_stopColours[row][0], m_stopColours[row][1], m_stopColours[row][2], swatch);
    Text1[row] = colour;

    auto *caption = new QLabel(QStringLiteral("位置"), Frame3);
    caption->setObjectName(name("Label4"));
    caption->setGeometry(fromTwips(2100, top, 450, 330).translated(-frame));
    Label4[row] = caption;

    auto keyPress = [this](QChar typed) {
        int keyAscii = typed.unicode();
        Text2_KeyPress(keyAscii);
        return keyAscii != 0;
    };
    auto *place = new PlaceField(keyPress, Frame3);
    place->setObjectName(name("Text2"));
    place->setGeometry(fromTwips(2580, top, 660, 330).translated(-frame));
    place->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setFieldColours(place, Qt::white);
    place->setAccessibleName(QStringLiteral("中間色%1の位置 (％)").arg(number));
    place->setHold([](QStringView pasted) {
        return pasted.first(std::min<qsizetype>(pasted.size(), MaxPastedPlaceText)).toString();
    });
    caption->setBuddy(place);
    // Each row's captions named by their row, as a reader meets every row's.
    caption->setAccessibleName(QStringLiteral("位置（中間色%1）").arg(number));
    Text2[row] = place;

    auto *percent = new QLabel(QStringLiteral("％"), Frame3);
    percent->setObjectName(name("Label5"));
    percent->setGeometry(fromTwips(3285, top, 240, 330).translated(-frame));
    percent->setAccessibleName(QStringLiteral("パーセント（中間色%1）").arg(number));
    Label5[row] = percent;

    PushButton *remove = makeButton(Frame3, "", QStringLiteral("削除"),
                                    fromTwips(3660, top, 1200, 330).translated(-frame));
    remove->setObjectName(name("Command4"));
    remove->setAccessibleName(QStringLiteral("中間色%1を削除").arg(number));
    Command4[row] = remove;

    connect(swatch, &ClickLabel::clicked, this, [this, row] { Label3_Click(row); });
    connect(colour, &ColourField::chooserAsked, this, [this, row] { Label3_Click(row); });
    connect(colour, &QLineEdit::textChanged, this, &Form5::updateShown);
    connect(place, &QLineEdit::textChanged, this, &Form5::updateShown);
    connect(remove, &QPushButton::clicked, this, [this, row] { Command4_Click(row); });
}

void Form5::fillFromState()
{
    const GradientMix &mix = m_state.Mix;
    Option1->setChecked(mix.Space == MixSpace::Srgb);
    Option2->setChecked(mix.Space == MixSpace::Oklab);
    Option3->setChecked(mix.Space == MixSpace::Oklch);
    Option4->setChecked(mix.Hue == HueArc::Shorter);
    Option5->setChecked(mix.Hue == HueArc::Longer);
    Check1->setChecked(mix.BlanksUncoloured);
    setEnds({m_state.Color1Red, m_state.Color1Green, m_state.Color1Blue},
            {m_state.Color2Red, m_state.Color2Green, m_state.Color2Blue});
    const int count = int(std::min<qsizetype>(mix.Stops.size(), MaxStops));
    for (int row = 0; row < count; ++row)
        setStop(row, mix.Stops[row]);
    showRows(count);
    updateShown();
    for (QRadioButton *option : {Option1, Option2, Option3}) {
        if (option->isChecked())
            option->setFocus();
    }
}

QString Form5::placeText(double place)
{
    return QString::number(place, 'g', 6);
}

std::optional<double> Form5::readPlaceText(QStringView text)
{
    bool ok = false;
    const double place = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(place) || place < 0 || place > 100)
        return std::nullopt;
    return place + 0.0; // no place of -0
}

MixSpace Form5::chosenSpace() const
{
    if (Option2->isChecked())
        return MixSpace::Oklab;
    if (Option3->isChecked())
        return MixSpace::Oklch;
    return MixSpace::Srgb;
}

HueArc Form5::chosenHue() const
{
    return Option5->isChecked() ? HueArc::Longer : HueArc::Shorter;
}

ColourComponents Form5::stopColour(int row) const
{
    const std::array<qint16, 3> &c = m_stopColours[row];
    return {c[0], c[1], c[2]};
}

ColourMix Form5::shownMix() const
{
    QList<ColourStop> stops;
    for (int row = 0; row < m_count; ++row) {
        if (const std::optional<double> place = readPlaceText(Text2[row]->text()))
            stops.append({stopColour(row), *place});
    }
    return ColourMix(m_colour1, m_colour2, stops, chosenSpace(), chosenHue());
}

void Form5::showRows(int count)
{
    m_count = count;
    for (int row = 0; row < MaxStops; ++row) {
        const bool hidden = row >= count;
        for (QWidget *control : std::initializer_list<QWidget *>{
                 Label3[row], Text1[row], Label4[row], Text2[row], Label5[row], Command4[row]})
            control->setHidden(hidden);
    }
    updateShown();
}

void Form5::setStop(int row, const ColourStop &stop)
{
    // Stored and shown here too: the field raises no change for the text it holds.
    Text1[row]->setText(formatColourText(stop.colour));
    m_stopColours[row] = {qint16(stop.colour.red), qint16(stop.colour.green),
                          qint16(stop.colour.blue)};
    setBackgroundColour(Label3[row], toQColor(stop.colour));
    Text2[row]->setText(placeText(stop.place));
}

void Form5::setEnds(const ColourComponents &colour1, const ColourComponents &colour2)
{
    m_colour1 = colour1;
    m_colour2 = colour2;
    Label1->setText(QStringLiteral("色１ ") + formatColourText(colour1));
    Label2->setText(QStringLiteral("色２ ") + formatColourText(colour2));
    Label1->setAccessibleName(Label1->text());
    Label2->setAccessibleName(Label2->text());
    // A colour text of wider digits may need more room than the one fitted.
    for (QLabel *label : {Label1, Label2}) {
        if (label->sizeHint().width() > label->width())
            fitCaption(label);
    }
    updateShown();
}

void Form5::updateShown()
{
    if (!m_built)
        return;
    Frame2->setEnabled(Option3->isChecked());
    Command3->setEnabled(m_count < MaxStops);
    Picture1->setMix(shownMix());
}

void Form5::SpaceOption_Click()
{
    updateShown();
}

void Form5::Label3_Click(int row)
{
    // The chooser opens over this dialog on the stop's own colour, and leaves
    // the component as the main window's commands left it; the colour chosen
    // goes into the field, whose change handling stores it.
    const std::optional<qint32> chosen = m_dialog.askColour(colourValue(stopColour(row)), this);
    if (chosen)
        Text1[row]->setText(formatColourText(splitColourValue(*chosen)));
}

void Form5::Text2_KeyPress(int &keyAscii)
{
    if (keyAscii == Backspace)
        return;
    if ((keyAscii < '0' || keyAscii > '9') && keyAscii != '.')
        keyAscii = 0;
}

void Form5::Command3_Click()
{
    if (m_count >= MaxStops)
        return;
    // In the middle of the widest gap between the places, in the colour the
    // mix has there, so that adding a stop changes nothing until it is edited.
    QList<double> places{0, 100};
    for (int row = 0; row < m_count; ++row) {
        if (const std::optional<double> place = readPlaceText(Text2[row]->text()))
            places.append(*place);
    }
    std::sort(places.begin(), places.end());
    double from = 0;
    double widest = -1;
    for (qsizetype i = 0; i + 1 < places.size(); ++i) {
        if (places[i + 1] - places[i] > widest) {
            widest = places[i + 1] - places[i];
            from = places[i];
        }
    }
    const double place = std::round(from + widest / 2);
    const int row = m_count;
    setStop(row, {shownMix().colourAt(place / 100), place});
    showRows(row + 1);
    Text1[row]->setFocus(Qt::TabFocusReason);
    Text1[row]->selectAll();
}

void Form5::Command4_Click(int row)
{
    // The rows below move up, each with its texts as they stand.
    for (int i = row; i + 1 < m_count; ++i) {
        Text1[i]->setText(Text1[i + 1]->text());
        m_stopColours[i] = m_stopColours[i + 1];
        setBackgroundColour(Label3[i], toQColor(stopColour(i)));
        Text2[i]->setText(Text2[i + 1]->text());
    }
    showRows(m_count - 1);
    // The focus stays in the list: on the row that moved up, else on 追加.
    if (row < m_count)
        Command4[row]->setFocus(Qt::TabFocusReason);
    else
        Command3->setFocus(Qt::TabFocusReason);
}

void Form5::Command5_Click(int preset)
{
    const GradientPreset &chosen = gradientPresets().at(preset);
    setEnds(chosen.colour1, chosen.colour2);
    m_endsChosen = true;
    const int count = int(std::min<qsizetype>(chosen.stops.size(), MaxStops));
    for (int row = 0; row < count; ++row)
        setStop(row, chosen.stops[row]);
    showRows(count);
}

void Form5::Command1_Click()
{
    // Every place is read first: a place that is no number stores nothing,
    // and the user is told what it must be and shown what to mend.
    QList<ColourStop> stops;
    for (int row = 0; row < m_count; ++row) {
        const std::optional<double> place = readPlaceText(Text2[row]->text());
        if (!place) {
            QMessageBox::warning(this, windowTitle(), PlaceRangeMessage);
            Text2[row]->setFocus();
            Text2[row]->selectAll();
            return;
        }
        stops.append({stopColour(row), *place});
    }
    std::stable_sort(stops.begin(), stops.end(),
                     [](const ColourStop &a, const ColourStop &b) { return a.place < b.place; });
    // A preset's ends go into the main window's fields, which store them.
    if (m_endsChosen) {
        m_colourField1.setText(formatColourText(m_colour1));
        m_colourField2.setText(formatColourText(m_colour2));
    }
    m_state.Mix = {chosenSpace(), chosenHue(), stops, Check1->isChecked()};
    accept();
}

void Form5::Command2_Click()
{
    reject();
}
