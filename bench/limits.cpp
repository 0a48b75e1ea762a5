// Finds what the source box holds responsively: for texts of growing total
// size, longest line and number of lines, the time from the start of a load
// until the text is on screen, and from a keystroke in the box until it is
// painted, both at the X server. It prints each measurement and, for each of
// the three, the largest that stays within 2 s to load and 100 ms a keystroke:
// the figures the program's limits come from. A program to run by hand under
// an X server (xvfb-run -a quorvane_limits); it takes some minutes.

#include "app/startup.h"
#include "windowtiming.h"

#include "app/form1.h"
#include "files/sourcefile.h"
#include "files/textlimits.h"
#include "ui/appstate.h"
#include "ui/boxtext.h"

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


// About bytes of Latin letters in lines of length characters, CR LF ended.
QByteArray latinLines(qsizetype bytes, qsizetype length)
{
    const QByteArray line =
        QByteArray("gradient text 0123456789 ").repeated(length / 25 + 1).left(length) + "\r\n";
    return line.repeated(bytes / line.size());
}

// About bytes of Japanese and Latin letters in EUC-JP, lines of 80 characters.
QByteArray eucJpLines(qsizetype bytes)
{
    QStringEncoder encoder("EUC-JP");
    const QByteArray line = encoder.encode(repeatedTo(Letters, 78) + QStringLiteral("\r\n"));
    return line.repeated(bytes / line.size());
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
        : m_form(m_state, std::unique_ptr<CommonDialog>(m_dialog = new AnsweringDialog))
    {
        m_form.show();
        settle(500);
    }

    // Loads the bytes as the program loads a file, then types five
    // characters at the end of the first line; the load's time and the
    // median keystroke's.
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
            setBoxText(m_form.Text1, decodeSourceText(source.readAll()));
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
        settle(100);
        return result;
    }

private:
    QTemporaryDir m_dir;
    AppState m_state;
    AnsweringDialog *m_dialog;
    Form1 m_form;
};

// Measures the texts that make(n) gives for growing n, then between the
// last n within the targets and the first beyond them, and prints the
// largest n found within.
void find(Bench &bench, const char *what, const char *unit, double scale,
          const std::vector<qsizetype> &steps, const std::function<QByteArray(qsizetype)> &make)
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

// The three figures together: texts at the size limit in as many lines as
// the limit on lines allows, in lines as long as the limit on a line allows,
// and in the encoding that is slowest to read.
void checkCorners(Bench &bench)
{
    std::printf("\nThe program's limits: %lld bytes, %lld lines, %lld characters a line\n",
                qlonglong(MaxSourceFileSize), qlonglong(MaxTextLines), qlonglong(MaxLineLength));
    auto check = [&](const char *what, const QByteArray &bytes) {
        const Measured m = bench.measure(bytes);
        std::printf("  %-48s load %6.2f s   keystroke %7.1f ms   %s\n", what, m.load, m.key * 1e3,
                    m.within() ? "within" : "beyond");
        std::fflush(stdout);
    };
    const qsizetype perLine = MaxSourceFileSize / MaxTextLines - 2;
    check("the most lines, Latin letters", latinLines(MaxSourceFileSize, perLine));
    const QByteArray longLine = repeatedTo(Letters, MaxLineLength).toUtf8() + "\r\n";
    check("the longest lines, Japanese and Latin",
          longLine.repeated(MaxSourceFileSize / longLine.size()));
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
    // A character a byte, the most characters a file of a size can hold.
    find(bench, "Total size, Latin letters in lines of 80", "MB", MB, sizes,
         [](qsizetype bytes) { return latinLines(bytes, 80); });
    // Read in full as code page 932 and as EUC-JP before EUC-JP wins.
    find(bench, "Total size, Japanese and Latin in EUC-JP, lines of 80", "MB", MB, sizes,
         eucJpLines);
    find(bench, "Longest line, Japanese and Latin", "chars", 1,
         {10'000, 20'000, 50'000, 100'000, 200'000},
         [](qsizetype characters) { return repeatedTo(Letters, characters).toUtf8(); });
    find(bench, "Number of lines, each empty", "lines", 1,
         {100'000, 250'000, 500'000, 1'000'000, 2'000'000, 4'000'000},
         [](qsizetype lines) { return QByteArray("\r\n").repeated(lines); });
    checkCorners(bench);
    return 0;
}
