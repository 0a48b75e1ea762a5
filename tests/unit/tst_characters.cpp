#include "gradient/characters.h"
#include "gradient/fontmarkup.h"
#include "gradient/gradient.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTest>

#include <unicode/uclean.h>
#include <unicode/utypes.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

#ifdef __has_feature
#if __has_feature(address_sanitizer)
#define QUORVANE_LEAK_CHECKED 1
#endif
#endif
#ifdef __SANITIZE_ADDRESS__
#define QUORVANE_LEAK_CHECKED 1
#endif
#ifdef QUORVANE_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

using namespace Qt::StringLiterals;

// The characters of a text when ICU fails to find them, as real failures of
// ICU's own: every allocation that ICU makes for a walk failing in turn (ICU
// takes its memory from this test, which passes every request on to malloc
// but the one it fails), and a text longer than ICU reads. The walk, the
// count and the generator then report the failure as the program reports
// every other (std::bad_alloc, told as 「メモリが足りません」, or a refusal
// of the source), never end the program, and give for every walk that works
// exactly what they always give.

namespace {

// The allocations that ICU has asked for, and the one to fail (-1: none).
std::atomic<long> icuAllocations = 0;
std::atomic<long> failedAllocation = -1;

void *icuAllocate(const void *, size_t size)
{
    if (icuAllocations++ == failedAllocation)
        return nullptr;
    return std::malloc(size);
}

void *icuReallocate(const void *, void *memory, size_t size)
{
    if (icuAllocations++ == failedAllocation)
        return nullptr;
    return std::realloc(memory, size);
}

void icuFree(const void *, void *memory)
{
    std::free(memory);
}

// A walk or a conversion while one of ICU's allocations fails. ICU keeps
// what it had made before the failure for ever (the handle of its data, the
// iterator half made): LeakSanitizer is told to pass over what is allocated
// meanwhile, and holds every other allocation of the test to account.
class IcuAllocationFailing
{
public:
    explicit IcuAllocationFailing(long allocation)
    {
        icuAllocations = 0;
        failedAllocation = allocation;
#ifdef QUORVANE_LEAK_CHECKED
        __lsan_disable();
#endif
    }
    ~IcuAllocationFailing()
    {
#ifdef QUORVANE_LEAK_CHECKED
        __lsan_enable();
#endif
        failedAllocation = -1;
    }
    IcuAllocationFailing(const IcuAllocationFailing &) = delete;
    IcuAllocationFailing &operator=(const IcuAllocationFailing &) = delete;
};

QStringList walk(QStringView text)
{
    QStringList characters;
    Characters walk(text);
    for (QStringView c = walk.next(); !c.isEmpty(); c = walk.next())
        characters << c.toString();
    return characters;
}

// A view of zeros, count units long, that takes no memory until it is read.
class Zeros
{
public:
    explicit Zeros(qsizetype count)
        : m_bytes(size_t(count) * sizeof(QChar))
        , m_count(count)
    {
        m_start = ::mmap(nullptr, m_bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                         -1, 0);
    }
    ~Zeros()
    {
        if (m_start != MAP_FAILED)
            ::munmap(m_start, m_bytes);
    }
    Zeros(const Zeros &) = delete;
    Zeros &operator=(const Zeros &) = delete;

    bool isValid() const { return m_start != MAP_FAILED; }
    QStringView view() const { return QStringView(static_cast<const QChar *>(m_start), m_count); }

private:
    size_t m_bytes;
    qsizetype m_count;
    void *m_start = MAP_FAILED;
};

} // namespace

class tst_Characters : public QObject
{
    Q_OBJECT

private slots:
    void everyAllocationOfAWalkFailingInTurn_data();
    void everyAllocationOfAWalkFailingInTurn();
    void everyAllocationOfAConversionFailingInTurn();
    void textLongerThanIcuReads();
};

void tst_Characters::everyAllocationOfAWalkFailingInTurn_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("characters");
    QTest::newRow("kana") << u"あいう"_s << QStringList{u"あ"_s, u"い"_s, u"う"_s};
    QTest::newRow("marks, a flag and CR LF")
        << u"e\u0301\U0001F1EF\U0001F1F5\r\nx"_s
        << QStringList{u"e\u0301"_s, u"\U0001F1EF\U0001F1F5"_s, u"\r"_s, u"\n"_s, u"x"_s};
}

void tst_Characters::everyAllocationOfAWalkFailingInTurn()
{
    QFETCH(QString, text);
    QFETCH(QStringList, characters);

    icuAllocations = 0;
    QCOMPARE(walk(text), characters);
    const long needed = icuAllocations;
    QVERIFY2(needed > 0, "ICU took no memory of this test's for a walk");

    for (long failing = 0; failing < needed; ++failing) {
        QStringList walked;
        bool shortOfMemory = false;
        {
            const IcuAllocationFailing failure(failing);
            try {
                walked = walk(text);
            } catch (const std::bad_alloc &) {
                shortOfMemory = true;
            }
        }
        if (!shortOfMemory)
            QVERIFY2(walked == characters,
                     qPrintable(u"allocation %1 failed: %2"_s.arg(failing).arg(walked.join(u'|'))));
        // The first is the walk's own: ICU cannot go on without it.
        if (failing == 0)
            QVERIFY(shortOfMemory);
    }
    // Nothing of a failure stays with ICU.
    QCOMPARE(walk(text), characters);
}

void tst_Characters::everyAllocationOfAConversionFailingInTurn()
{
    const auto convert = [] {
        return GenerateGradientMarkup(u"あいう"_s, 0, 0, 0, 255, 255, 255, 0, 0, 0);
    };
    const QString markup = u"<font color=#000000>あ</font><font color=#808080>い</font>"
                           "<font color=#FFFFFF>う</font>"_s;
    icuAllocations = 0;
    QCOMPARE(convert().text, markup);
    const long needed = icuAllocations;
    int told = 0;
    for (long failing = 0; failing < needed; ++failing) {
        GradientMarkup result;
        bool shortOfMemory = false;
        {
            const IcuAllocationFailing failure(failing);
            try {
                result = convert();
            } catch (const std::bad_alloc &) {
                shortOfMemory = true;
            }
        }
        if (shortOfMemory) {
            ++told;
            continue;
        }
        QCOMPARE(result.text, markup);
        QVERIFY(!result.overflow);
    }
    // The count's walk and the runs' walk each need memory of their own.
    QVERIFY2(told >= 2, qPrintable(QString::number(told)));
    QCOMPARE(convert().text, markup);
}

void tst_Characters::textLongerThanIcuReads()
{
    // ICU reads at most 2^31 - 1 code units: one more, and it refuses the
    // text before it reads a unit of it.
    constexpr qsizetype Longest = 0x7FFFFFFF;
    Zeros zeros(Longest + 1);
    if (!zeros.isValid())
        QSKIP("no room for 4 GiB of addresses");
    const QStringView longest = zeros.view().first(Longest);
    const QStringView tooLong = zeros.view();

    // The longest walks; reading five characters reads five units.
    QCOMPARE(countCharacters(longest, 5), 5);
    QVERIFY_THROWS_EXCEPTION(CharactersUnavailable, Characters{tooLong});
    // Counted as many as asked about, so that the generator refuses it.
    QCOMPARE(countCharacters(tooLong, 201), 201);
    const GradientRuns runs = gradientRuns(tooLong, {});
    QVERIFY(runs.overflow);
    QVERIFY(runs.runs.isEmpty());
    const GradientMarkup markup = GenerateGradientMarkup(tooLong, 0, 0, 0, 255, 255, 255, 0, 0, 0);
    QCOMPARE(markup.text, OverflowMessage);
    QVERIFY(markup.overflow);
}

int main(int argc, char *argv[])
{
    // Before anything uses ICU, as ICU asks; Qt's own start-up uses it too.
    UErrorCode status = U_ZERO_ERROR;
    u_setMemoryFunctions(nullptr, icuAllocate, icuReallocate, icuFree, &status);
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "ICU takes no memory functions: %s\n", u_errorName(status));
        return 1;
    }
    QCoreApplication app(argc, argv);
    tst_Characters test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_characters.moc"
