#pragma once

#include "core/colourtext.h"
#include "gradient/colourmix.h"

#include <QDialog>
#include <QLabel>
#include <QList>
#include <QStringView>

#include <array>
#include <optional>

struct AppState;
class ClickLabel;
class ColourField;
class CommonDialog;
class FilteredLineEdit;
class PushButton;
class QCheckBox;
class QGroupBox;
class QRadioButton;

// The picture of a mix in the gradient dialog: colour 1 at its left edge,
// colour 2 at its right, and the mix between them column by column, as the
// units of a long source take it. A picture in a frame, which a screen
// reader meets as an image.
class MixStrip : public QLabel
{
    Q_OBJECT
public:
    explicit MixStrip(QWidget *parent = nullptr);

    void setMix(const ColourMix &mix);
    // The colour drawn at x, in the strip's own pixels inside its frame.
    ColourComponents colourAt(int x) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The picture, drawn anew for the mix and the size.
    void draw();

    std::optional<ColourMix> m_mix;
};

// The gradient dialog, グラデーション: the space in which colour 1 and
// colour 2 mix (sRGB as designed, OKLab or OKLCH, and for OKLCH which way
// round the hue goes), up to six colours between them at places of their own
// in percent, named sets of those to start from, and whether blanks take a
// colour. It looks and behaves as the conversion mode dialog does: every
// opening builds it anew from the state, only "変更する" writes back, and
// "変更しない", the close box and Escape store nothing; Enter presses the
// button that has the focus and nothing else.
//
// The colours between are typed and chosen as the main window's are, in the
// same fields with their swatches and the same chooser. A preset sets colour 1
// and colour 2 as well, since its colours make what its name says only with
// its own ends: those are shown above the list, and "変更する" writes them
// into the main window's colour fields, whose change handling stores them.
// The stops are stored in order of their places.
class Form5 : public QDialog
{
    Q_OBJECT
public:
    // dialog is the main window's dialog component, for the chooser;
    // colour1 and colour2 its colour fields, which a preset's ends go into.
    Form5(AppState &state, CommonDialog &dialog, ColourField &colour1, ColourField &colour2,
          QWidget *parent = nullptr);
    ~Form5() override;

    // A place as its field shows it: "50", "12.5".
    static QString placeText(double place);
    // A place field's text as a place in percent, 0 to 100; blanks around it
    // are ignored. Nothing when the text is no such number.
    static std::optional<double> readPlaceText(QStringView text);

    // What "変更する" says of a place that is no such number.
    static inline const QString PlaceRangeMessage =
        QStringLiteral("位置には 0 から 100 までの数を入力してください。");

    // The controls, named as the design names its controls; the rows of the
    // stops are arrays, as a design's control arrays are, their index the row.
    QGroupBox *Frame1;     // 補間, the group of the space
    QRadioButton *Option1; // sRGB（従来どおり）: the design's mix
    QRadioButton *Option2; // OKLab
    QRadioButton *Option3; // OKLCH
    QGroupBox *Frame2;     // 色相（OKLCH）, OKLCH's way round the hue
    QRadioButton *Option4; // 近回り: the shorter way
    QRadioButton *Option5; // 遠回り: the longer way
    QGroupBox *Frame3;     // 中間色, the colours between
    MixStrip *Picture1;    // the mix as the dialog shows it now
    QLabel *Label1;        // 色１ and its colour text, at the strip's left end
    QLabel *Label2;        // 色２ and its colour text, at its right end
    std::array<ClickLabel *, MaxStops> Label3;      // a stop's swatch
    std::array<ColourField *, MaxStops> Text1;      // a stop's colour as RRGGBB
    std::array<QLabel *, MaxStops> Label4;          // 位置, the place's caption
    std::array<FilteredLineEdit *, MaxStops> Text2; // a stop's place in percent
    std::array<QLabel *, MaxStops> Label5;          // ％, after the place
    std::array<PushButton *, MaxStops> Command4;    // 削除: removes the stop
    PushButton *Command3;                           // 追加: adds a stop
    QGroupBox *Frame4;                              // プリセット, the named sets
    QList<PushButton *> Command5;                   // one per preset: 虹, 夕焼け, ...
    QGroupBox *Frame5;                              // その他
    QCheckBox *Check1;                              // 空白に色を付けない
    PushButton *Command1;                           // 変更する: apply
    PushButton *Command2;                           // 変更しない: cancel

    // How many stops the list shows.
    int stopCount() const { return m_count; }
    // The ends that the dialog shows: the state's colours, or a preset's.
    ColourComponents colour1() const { return m_colour1; }
    ColourComponents colour2() const { return m_colour2; }
    // The mix as the controls show it now; a stop whose place is no number
    // stands out of it.
    ColourMix shownMix() const;

private:
    void buildControls();
    void buildStopRow(int row, int top);
    void fillFromState();

    MixSpace chosenSpace() const;
    HueArc chosenHue() const;
    ColourComponents stopColour(int row) const;
    // Shows the first count rows, with their texts as they stand.
    void showRows(int count);
    void setStop(int row, const ColourStop &stop);
    void setEnds(const ColourComponents &colour1, const ColourComponents &colour2);
    // Follows any change of the controls: the greyed hue, 追加, the strip.
    void updateShown();

    void SpaceOption_Click();
    void Label3_Click(int row);
    void Text2_KeyPress(int &keyAscii);
    void Command3_Click();
    void Command4_Click(int row);
    void Command5_Click(int preset);
    void Command1_Click();
    void Command2_Click();

    AppState &m_state;
    CommonDialog &m_dialog;
    ColourField &m_colourField1;
    ColourField &m_colourField2;
    // The stops' colours as their fields store them, red, green and blue.
    std::array<std::array<qint16, 3>, MaxStops> m_stopColours{};
    int m_count = 0;
    ColourComponents m_colour1;
    ColourComponents m_colour2;
    bool m_endsChosen = false; // a preset set the ends
    bool m_built = false;
};
