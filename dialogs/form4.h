#pragma once

#include "gradient/outputform.h"

#include <QDialog>

struct AppState;
class PushButton;
class QCheckBox;
class QLabel;
class QGroupBox;
class QRadioButton;

// The save format dialog, 保存形式: the form that 実行 writes (the design's
// font tags, HTML5 spans, BBCode or Misskey's MFM), whether the characters
// that the form reads as markup are escaped, whether neighbouring units of
// one colour share an element, whether colours are written in three digits
// where they can be, and for the HTML forms the code page of the
// saved file and whether the file declares it. It looks and behaves as the
// conversion mode dialog does: every opening builds it anew from the state,
// only "変更する" writes back, and "変更しない", the close box and Escape
// store nothing; Enter presses the button that has the focus and nothing
// else. Choosing a form sets the escape check box to that form's own
// default (off for the font tags, on for the others), which the user may
// then change; the code page is greyed out for BBCode and MFM, which are
// saved as UTF-8 text.
class Form4 : public QDialog
{
    Q_OBJECT
public:
    explicit Form4(AppState &state, QWidget *parent = nullptr);
    ~Form4() override;

    // The controls, named as the design names its controls.
    QGroupBox *Frame1;     // 形式, the group of the output form
    QRadioButton *Option1; // HTML（font タグ）: the design's <font color>
    QRadioButton *Option2; // HTML5（span と style）: <span style="color:…">
    QRadioButton *Option3; // BBCode: [color=#…]
    QRadioButton *Option4; // Misskey（MFM）: $[fg.color=…]
    QGroupBox *Frame2;     // 文字コード（HTML）, the group of the HTML file's code page
    QRadioButton *Option5; // UTF-8
    QRadioButton *Option6; // Shift_JIS: code page 932
    QCheckBox *Check3;     // 文字コードを宣言する: <meta charset> in the file
    QLabel *Label1;        // what a page without the declaration depends on
    QGroupBox *Frame3;     // その他, the group of the markup's options
    QCheckBox *Check1;     // 記号をエスケープする: escape the markup characters
    QCheckBox *Check2;     // 同じ色をまとめる: merge neighbours of one colour
    QCheckBox *Check4;     // 短い色コード: #F00 for #FF0000 where the digits pair up
    PushButton *Command1;  // 変更する: apply
    PushButton *Command2;  // 変更しない: cancel

    // The form that the option buttons show.
    OutputForm chosenForm() const;

private:
    void buildControls();
    void fillFromState();

    // The Click of Option1 to Option4, with the form of the one chosen.
    void FormOption_Click(OutputForm form);
    void Command1_Click();
    void Command2_Click();

    AppState &m_state;
};
