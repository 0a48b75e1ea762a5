#include "gradient/fontmarkup.h"
#include "gradient/gradient.h"

#include <QFile>
#include <QStringList>
#include <QTest>

// The generator's units held against Unicode's own test of grapheme cluster
// boundaries, as Debian's unicode-data package installs it: every line of the
// file, converted per character, must give one unit for each of its clusters,
// with CR and LF units of their own.
class tst_GraphemeBreak : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void clusters_data();
    void clusters();

private:
    struct Line {
        int number;
        QString text; // as the file writes it, without its comment
        QStringList clusters;
    };
    QList<Line> m_lines;
};

namespace {

const QString TestFile = QStringLiteral("/usr/share/unicode/auxiliary/GraphemeBreakTest.txt");

// Both colours alike, so that every unit takes the same colour wherever the walk
// is and the expected markup follows from the clusters alone.
constexpr qint16 Red = 0x12, Green = 0x34, Blue = 0x56;
const QString FontTag = QStringLiteral("<font color=#123456>");

// A line of the file: code points in hexadecimal, "÷" where a cluster ends and
// "×" where it goes on. A code point below 0x10000 is one code unit, so that a
// lone surrogate stays one. Empty when the line is not of that form.
QStringList clustersOf(const QString &line)
{
    QStringList clusters;
    QString cluster;
    for (const QString &token : line.split(u' ', Qt::SkipEmptyParts)) {
        if (token == u"÷") {
            if (!cluster.isEmpty())
                clusters << cluster;
            cluster.clear();
            continue;
        }
        if (token == u"×")
            continue;
        bool ok = false;
        const char32_t codePoint = token.toUInt(&ok, 16);
        if (!ok || codePoint > 0x10FFFF)
            return {};
        cluster += codePoint < 0x10000 ? QString(QChar(char16_t(codePoint)))
                                       : QString::fromUcs4(&codePoint, 1);
    }
    if (!cluster.isEmpty() || !line.endsWith(u"÷"))
        return {};
    return clusters;
}

// The per-character markup of a source made of these clusters, in one colour.
QString markupOf(const QStringList &clusters)
{
    QString markup;
    for (const QString &cluster : clusters) {
        // The generator keeps CR and LF apart, also where Unicode joins them.
        for (const QString &unit :
             cluster == u"\r\n" ? QStringList{"\r", "\n"} : QStringList{cluster}) {
            if (unit == u"\r")
                markup += QStringLiteral("<br>");
            else if (unit == u"\n")
                markup += QStringLiteral("\r\n");
            else
                markup += FontTag + unit + QStringLiteral("</font>");
        }
    }
    return markup;
}

} // namespace

void tst_GraphemeBreak::initTestCase()
{
    QFile file(TestFile);
    QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text),
             qPrintable(TestFile + ": " + file.errorString() + " (install unicode-data)"));
    int number = 0;
    while (!file.atEnd()) {
        ++number;
        const QString line = QString::fromUtf8(file.readLine()).section(u'#', 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        const QStringList clusters = clustersOf(line);
        QVERIFY2(!clusters.isEmpty(),
                 qPrintable(QString("line %1 unreadable: %2").arg(number).arg(line)));
        m_lines.append({number, line.simplified(), clusters});
    }
    QVERIFY2(m_lines.size() > 100, "the file holds hardly any test lines");
}

void tst_GraphemeBreak::clusters_data()
{
    QTest::addColumn<QStringList>("clusters");
    for (const Line &line : std::as_const(m_lines))
        QTest::addRow("line %d: %s", line.number, qPrintable(line.text)) << line.clusters;
}

void tst_GraphemeBreak::clusters()
{
    QFETCH(QStringList, clusters);
    const GradientMarkup result = GenerateGradientMarkup(clusters.join(QString()), Red, Green, Blue,
                                                         Red, Green, Blue, 0, 0, 0);
    QVERIFY(!result.overflow);
    QCOMPARE(result.text, markupOf(clusters));
}

QTEST_GUILESS_MAIN(tst_GraphemeBreak)
#include "tst_graphemebreak.moc"
