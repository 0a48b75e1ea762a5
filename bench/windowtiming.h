#pragma once

#include "files/textlimits.h"
#include "ui/commondialog.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <functional>

class QWidget;

// Timing what a user waits for in a window of this process, from an action to
// the frame that shows its outcome at the X server (bench/limits.cpp; the
// benchmarks drive whole programs from outside, bench/xdriver.h), and the
// texts both of them measure with.

// Runs action, then the event loop until the window has painted everything
// the action changed and the frame has reached the X server: the seconds from
// the start of the action until the window answers again. The cursor of the
// text boxes should not blink meanwhile (QApplication::setCursorFlashTime(0)),
// or its blinks would count as paints.
double secondsUntilShown(QWidget *window, const std::function<void()> &action);

// Waits until the X server has handled everything the program sent it.
void syncWithServer();

// Runs the event loop for the given time, so that a window shown settles.
void settle(int milliseconds);

// Home-page text: Japanese and Latin letters, 40 characters, so that a line is
// laid out in two fonts, as most of the program's texts are.
inline const QString Letters =
    QStringLiteral("ホームページの文字に色のグラデーションを付ける gradient 0123");

// Japanese prose, where kanji and kana take turns every character or two:
// a new run of script, and so of shaping, at almost every character, the
// slowest text of the program's kind for the box to lay out and draw.
inline const QString Prose = QStringLiteral("私は日本の東京に住み、毎日会社へ電車で行く。");

// The piece repeated and cut to length characters.
inline QString repeatedTo(const QString &piece, qsizetype length)
{
    QString text = piece.repeated(length / piece.size() + 1);
    text.truncate(length);
    return text;
}

// As many lines of the piece, each length characters and ended by CR LF, as
// fit in bytes of UTF-8 and in the limit on lines.
inline QByteArray linesOf(const QString &piece, qsizetype length, qsizetype bytes)
{
    const QByteArray line = repeatedTo(piece, length).toUtf8() + "\r\n";
    return line.repeated(std::clamp<qsizetype>(bytes / line.size(), 1, MaxTextLines));
}

// The largest conversions that are accepted: per line, 200 lines of prose as
// long as their markup may be; per character, 200 letters among as many line
// breaks as the result may have lines.
inline QString longestLines()
{
    constexpr qsizetype LineMarkup = 16; // 31 ASCII characters, each counting half
    return (repeatedTo(Prose, QuickLineLength - LineMarkup) + QStringLiteral("\r\n")).repeated(200);
}

inline QString mostLineBreaks()
{
    return QString(100, u'a') + QStringLiteral("\r\n").repeated(MaxTextLines - 1) +
           QString(100, u'b');
}

// The dialog component answering every open dialog with one file.
class AnsweringDialog : public CommonDialog
{
public:
    QString answer;

protected:
    std::optional<QString> askOpenFileName(const FileQuestion &, QWidget *) override
    {
        return answer;
    }
};
