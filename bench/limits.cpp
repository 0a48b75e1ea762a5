// Finds what the source box holds responsively: for texts of growing total
// size, longest line, longest character and number of lines, the time from
// the start of a load until the text is on screen, and from a keystroke in the box until
// it is painted, both at the X server, in the main window at its opening
// size. Each text is the worst of its kind: a file as large as the size limit
// lets it be, in lines as long as measured, so that every line the box shows
// is such a line. It prints each measurement and, for each of the four, the
// largest that stays within 2 s to load and 100 ms a keystroke: the figures the
// program's limits come from. Then it checks the limits together. A program to
// run by hand under an X server, which takes some minutes:
//
//     xvfb-run -a quorvane_limits [size] [line] [character] [lines] [limits]
//
// runs the searches named (total size, longest line, longest character,
// number of lines, the limits together), or all of them.

#include "app/startup.h"
#include "windowtiming.h"

#include "app/form1.h"
#include "files/sourcefile.h"
#include "files/textlimits.h"
#include "gradient/appstate.h"
#include "ui/boxtext.h"
#include "ui/textbox.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTextBlock>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr double LoadTarget = 2.0;
constexpr double KeyTarget = 0.100;

// About bytes of Japanese and Latin letters in EUC-JP, lines of 80 characters.
QByteArray eucJpLines(qsizetype bytes)
{
    QStringEncoder encoder("EUC-JP");
    const QByteArray line = encoder.encode(repeatedTo(Letters, 78) + QStringLiteral("\r\n"));
    return line.repeated(bytes / line.size());
}

// A letter with marks over it, length code points in all: one character.
QString markedLetter(qsizetype length)
{
    return u'a' + QString(length - 1, QChar(0x0301));
}

struct Measured {
    double load;
    double key;
    bool within() const { return load <= LoadTarget && key <= KeyTarget; }
};

class Bench
{
public:
    Bench()
        : m_form(m_state)
    {
        m_form.show();
        settle(500);
    }

    // Loads the bytes with the steps of 読み込み, one after the other as the
    // window waits for them, but without refusing what goes beyond the
    // limits; then types five characters at the end of the first line. The
    // load's time and the median keystroke's.
    Measured measure(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("source.txt"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        file.close();

        Measured result{};
        result.load = secondsUntilShown(&m_form, [&] {
            QFile source(path);
            if (!source.open(QIODevice::ReadOnly))
                qFatal("cannot read %s", qPrintable(path));
            const QString text = decodeSourceText(source.readAll());
            volatile LineLimit limit = exceededLineLimit(text); // checked, not heeded
            (void)limit;
            m_form.Text1->replaceDocument(textDocument(text));
        });

        QTextCursor cursor(m_form.Text1->document()->firstBlock());
        cursor.movePosition(QTextCursor::EndOfBlock);
        m_form.Text1->setTextCursor(cursor);
        m_form.Text1->setFocus();
        settle(100);
        std::vector<double> keys;
        for (int i = 0; i < 5; ++i) {
            keys.push_back(secondsUntilShown(&m_form, [&] {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier,
                                  QStringLiteral("x"));
                QApplication::sendEvent(m_form.Text1, &press);
                QApplication::sendEvent(m_form.Text1, &release);
            }));
        }
        std::sort(keys.begin(), keys.end());
        result.key = keys[keys.size() / 2];

        setBoxText(m_form.Text1, QString());
        setBoxText(m_form.Text1, QString()); // nor kept for Ctrl+Z
        settle(100);
        return result;
    }

private:
    QTemporaryDir m_dir;
    AppState m_state;
    Form1 m_form;
};

// Measures the texts that make(n) gives for growing n, then between the
// last n within the targets and the first beyond them, and prints the
// largest n found within.
void findLargestWithin(Bench &bench, const char *what, const char *unit, double scale,
                       const std::vector<qsizetype> &steps,
                       const std::function<QByteArray(qsizetype)> &make)
{
    std::printf("\n%s\n", what);
    auto run = [&](qsizetype n) {
        const Measured m = bench.measure(make(n));
        std::printf("  %10.2f %-8s load %6.2f s   keystroke %7.1f ms   %s\n", n / scale, unit,
                    m.load, m.key * 1e3, m.within() ? "within" : "beyond");
        std::fflush(stdout);
        return m.within();
    };
    qsizetype good = 0;
    qsizetype bad = 0;
    for (qsizetype n : steps) {
        if (!run(n)) {
            bad = n;
            break;
        }
        good = n;
    }
    for (int i = 0; bad && i < 4; ++i) {
        const qsizetype middle = good + (bad - good) / 2;
        (run(middle) ? good : bad) = middle;
    }
    std::printf("  largest within: %.2f %s\n", good / scale, unit);
}

// The limits together: files at the size limit in as many lines as the limit
// on lines allows, in lines as long as the limit on a line allows, of the
// longest characters, and in the encoding that is slowest to read.
void checkCorners(Bench &bench)
{
    std::printf("\nThe program's limits: %lld bytes, %lld lines, %lld characters a line quick to "
                "type in and %lld held (twice as many of ASCII), %lld code points a character\n",
                qlonglong(MaxSourceFileSize), qlonglong(MaxTextLines), qlonglong(QuickLineLength),
                qlonglong(MaxLineLength), qlonglong(MaxClusterLength));
    auto check = [&](const char *what, const QByteArray &bytes) {
        const Measured m = bench.measure(bytes);
        std::printf("  %-48s load %6.2f s   keystroke %7.1f ms   %s\n", what, m.load, m.key * 1e3,
                    m.within() ? "within" : "beyond");
        std::fflush(stdout);
    };
    const qsizetype perLine = MaxSourceFileSize / MaxTextLines - 2;
    check("the most lines, Latin letters",
          linesOf(QStringLiteral("gradient text 0123456789 "), perLine, MaxSourceFileSize));
    check("the longest quick lines, Japanese prose",
          linesOf(Prose, QuickLineLength, MaxSourceFileSize));
    check("the longest quick lines, Latin letters",
          linesOf(QStringLiteral("gradient text 0123456789 "), 2 * QuickLineLength,
                  MaxSourceFileSize));
    check("the longest quick lines of the longest characters",
          linesOf(markedLetter(MaxClusterLength), QuickLineLength, MaxSourceFileSize));
    // Held, not quick: on screen within 2 s, typing slow.
    check("the longest lines held, Japanese prose",
          linesOf(Prose, MaxLineLength, MaxSourceFileSize));
    check("Japanese and Latin in EUC-JP", eucJpLines(MaxSourceFileSize));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    installFontSubstitutions();
    QApplication::setCursorFlashTime(0);
    Bench bench;

    constexpr qsizetype MB = 1'000'000;
    const std::vector<qsizetype> sizes{10 * MB, 20 * MB, 30 * MB, 40 * MB, 50 * MB, 64 * MB};
    // The searches named on the command line (size, line, character, lines,
    // limits), or all of them.
    QStringList chosen = QCoreApplication::arguments().mid(1);
    if (chosen.isEmpty())
        chosen = {"size", "line", "character", "lines", "limits"};
    if (chosen.contains(QStringLiteral("size"))) {
        // A character a byte, the most characters a file of a size can hold.
        findLargestWithin(bench, "Total size, Latin letters in lines of 80", "MB", MB, sizes,
                          [](qsizetype bytes) {
                              return linesOf(QStringLiteral("gradient text 0123456789 "), 78,
                                             bytes);
                          });
        // Read in full as code page 932 and as EUC-JP before EUC-JP wins.
        findLargestWithin(bench, "Total size, Japanese and Latin in EUC-JP, lines of 80", "MB", MB,
                          sizes, eucJpLines);
    }
    if (chosen.contains(QStringLiteral("line"))) {
        findLargestWithin(
            bench, "Longest line, Japanese prose, a file of them at the size limit", "chars", 1,
            {2'000, 5'000, 10'000, 20'000, 30'000, 50'000},
            [](qsizetype length) { return linesOf(Prose, length, MaxSourceFileSize); });
        findLargestWithin(
            bench, "Longest line, Japanese and Latin, a file of them at the size limit", "chars", 1,
            {2'000, 5'000, 10'000, 20'000, 30'000, 50'000},
            [](qsizetype length) { return linesOf(Letters, length, MaxSourceFileSize); });
        findLargestWithin(bench, "Longest line, Latin letters, a file of them at the size limit",
                          "chars", 1, {2'000, 5'000, 10'000, 20'000, 30'000, 50'000},
                          [](qsizetype length) {
                              return linesOf(QStringLiteral("gradient text 0123456789 "), length,
                                             MaxSourceFileSize);
                          });
    }
    if (chosen.contains(QStringLiteral("character"))) {
        findLargestWithin(bench, "Longest character, in lines as long as a line may be", "points",
                          1, {10, 100, 300, 1'000, 3'000, 10'000, 30'000}, [](qsizetype length) {
                              return linesOf(markedLetter(length),
                                             std::max(length, QuickLineLength), MaxSourceFileSize);
                          });
    }
    if (chosen.contains(QStringLiteral("lines"))) {
        findLargestWithin(bench, "Number of lines, each empty", "lines", 1,
                          {100'000, 250'000, 500'000, 1'000'000, 2'000'000, 4'000'000},
                          [](qsizetype lines) { return QByteArray("\r\n").repeated(lines); });
    }
    if (chosen.contains(QStringLiteral("limits")))
        checkCorners(bench);
    return 0;
}
