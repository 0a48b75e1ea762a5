#pragma once

#include <QLineEdit>

#include <functional>

// A single-line field whose typed characters pass a rule, as the colour fields
// and the step field of the mode dialog filter theirs. A key press that types
// a character the rule refuses is cancelled and the text stays as it is; keys
// that type nothing edit as usual, and pasted or dropped text is not typed, so
// it passes unfiltered.
//
// Input methods are off: typed characters arrive as key presses only. What an
// input method commits anyway counts as typed, and nothing is composed.
class FilteredLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    using Rule = std::function<bool(QChar)>;

    FilteredLineEdit(const QString &text, Rule admits, QWidget *parent = nullptr);

    // Both ways of asking are answered, the event and the invokable method
    // that QInputMethod calls.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    Q_INVOKABLE QVariant inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    bool admits(const QString &typed) const;

    Rule m_admits;
};
