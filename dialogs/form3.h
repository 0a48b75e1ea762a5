#pragma once

#include <QDialog>
#include <QStringView>

#include <optional>

struct AppState;
class FilteredLineEdit;
class PushButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;

// The conversion mode dialog: the conversion unit, the step count and the
// fold-back flag. Every opening builds it anew and fills it from the state;
// only "変更する" writes back, and only when the step field holds a number,
// so the three settings are always stored together or not at all; otherwise a
// message names the numbers the field takes. Neither button is the default:
// Enter presses the button that has the focus and nothing else. Escape is the
// dialog's close key, and like the close box it stores nothing.
class Form3 : public QDialog
{
    Q_OBJECT
public:
    explicit Form3(AppState &state, QWidget *parent = nullptr);
    ~Form3() override;

    // The step count as the field shows it: " 0", " 12", "-5".
    static QString stepText(qint16 steps);
    // The field's text as a 16-bit decimal number; blanks (spaces, tabs)
    // around it are ignored and blanks alone mean 0. Nothing when the text
    // is not such a number.
    static std::optional<qint16> readStepText(QStringView text);

    // What "変更する" says of a step text that is no such number.
    static inline const QString StepRangeMessage =
        QStringLiteral("段階数には -32768 から 32767 までの整数を入力してください。");

    // The controls keep their design names.
    QGroupBox *Frame1;       // 変換単位, the group of the unit
    QRadioButton *Option1;   // 文字ごと: one colour per character
    QRadioButton *Option2;   // 行ごと: one colour per line
    QGroupBox *Frame2;       // 階調, the group of the step count
    FilteredLineEdit *Text1; // the step count
    QLabel *Label1;          // 段階, the caption after the step count
    QGroupBox *Frame3;       // その他, the group of the fold-back
    QCheckBox *Check1;       // グラデーションを折り返す: fold back
    PushButton *Command1;    // 変更する: apply
    PushButton *Command2;    // 変更しない: cancel

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildControls();
    void fillFromState();
    // The step field's font, sized to the desktop's.
    void setStepFieldFont();

    void Text1_KeyPress(int &keyAscii);
    void Command1_Click();
    void Command2_Click();

    AppState &m_state;
};
