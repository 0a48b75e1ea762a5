#include "files/codepage.h"
#include "files/filename.h"
#include "files/htmlfile.h"
#include "files/sourcefile.h"
#include "fixturefiles.h"
#include "savetrace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <iconv.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Loading and saving on small files in a temporary folder. The failures are
// ones that really happen even to root, who may read and write anything that
// permission bits guard; where permissions matter, a child process acts as a
// second user, nobody.
class tst_Files : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void load_data();
    void load();
    void loadShortPhrases_data();
    void loadShortPhrases();
    void loadOnCodePage932System_data();
    void loadOnCodePage932System();
    void loadUnmarkedUtf16_data();
    void loadUnmarkedUtf16();
    void loadInChosenEncoding_data();
    void loadInChosenEncoding();
    void loadFailures_data();
    void loadFailures();
    void loadUpToTheLineLimits_data();
    void loadUpToTheLineLimits();
    void loadTellsOfSlowLines_data();
    void loadTellsOfSlowLines();
    void loadTellsItsProgress();
    void loadShortOfMemory_data();
    void loadShortOfMemory();

    void save_data();
    void save();
    void saveDeclaringTheCodePage_data();
    void saveDeclaringTheCodePage();
    void saveTextFile_data();
    void saveTextFile();
    void saveReplacesExistingFile();
    void saveKeepsWhatTheFileIs_data();
    void saveKeepsWhatTheFileIs();
    void newFileHasTheUsualMode();
    void saveAsAnotherUser_data();
    void saveAsAnotherUser();
    void saveThroughSymlink_data();
    void saveThroughSymlink();
    void fileNamesThatAreNotUtf8_data();
    void fileNamesThatAreNotUtf8();
    void saveFailures_data();
    void saveFailures();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();

private:
    QString path(const QString &name) const;
    static FileResult asNobody(const std::function<FileResult()> &command);

    QTemporaryDir m_dir;
    bool m_secondUser = false; // whether a child can act as nobody in m_dir
};

constexpr char SecondUserMissing[] =
    "acting as a second user needs root, and a temporary folder that others may reach";

void tst_Files::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Open to the second user, who works in folders of its own below.
    QCOMPARE(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    m_secondUser = ::geteuid() == 0;
    for (QDir folder(m_dir.path()); m_secondUser;) {
        struct stat info;
        m_secondUser = ::stat(QFile::encodeName(folder.path()).constData(), &info) == 0 &&
                       (info.st_mode & S_IXOTH);
        if (!folder.cdUp())
            break;
    }
    QVERIFY(QDir(m_dir.path()).mkdir(u"folder"_s));
    QCOMPARE(::mkfifo(QFile::encodeName(path(u"pipe"_s)).constData(), 0600), 0);
    // Sparse: they take no room and are refused before a byte is read.
    for (const auto &[name, size] : {std::pair{u"justOverLimit"_s, MaxSourceFileSize + 1},
                                     std::pair{u"large65"_s, qint64(65) * 1024 * 1024}}) {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size));
    }
    // A link to itself, and a folder name that passes through it.
    QCOMPARE(::symlink("loop", QFile::encodeName(path(u"loop"_s)).constData()), 0);
}

QString tst_Files::path(const QString &name) const
{
    if (name.isEmpty() || QFileInfo(name).isAbsolute())
        return name;
    return m_dir.filePath(name);
}

// Runs the command in a child process as the user nobody and hands back what
// it came to. The caller skips where the test does not run as root.
FileResult tst_Files::asNobody(const std::function<FileResult()> &command)
{
    constexpr uid_t Nobody = 65534;
    return inChild(
        [] {
            return ::setgroups(0, nullptr) == 0 && ::setgid(Nobody) == 0 && ::setuid(Nobody) == 0;
        },
        command);
}

namespace {

QByteArray encoded(const char *codePage, const QString &text)
{
    QStringEncoder encoder(codePage);
    return encoder.encode(text);
}

// EUC-JP and ISO-2022-JP as glibc's iconv writes them, with the JIS tables;
// nothing where it cannot.
std::optional<QByteArray> iconvEncoded(const char *encoding, const QString &text)
{
    const iconv_t converter = ::iconv_open(encoding, "UTF-8");
    if (converter == iconv_t(-1))
        return std::nullopt;
    QByteArray in = text.toUtf8();
    QByteArray out(4 * in.size() + 16, Qt::Uninitialized);
    char *source = in.data();
    size_t sourceLeft = in.size();
    char *target = out.data();
    size_t targetLeft = out.size();
    bool converted = ::iconv(converter, &source, &sourceLeft, &target, &targetLeft) != size_t(-1) &&
                     ::iconv(converter, nullptr, nullptr, &target, &targetLeft) != size_t(-1);
    ::iconv_close(converter);
    if (!converted)
        return std::nullopt;
    out.truncate(target - out.data());
    return out;
}

QByteArray utf16(QStringView text, bool bigEndian)
{
    QByteArray bytes;
    for (QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// size bytes of ASCII letters in lines of 63 and CR LF, cut off in a line.
QByteArray lettersInLines(qsizetype size)
{
    return (QByteArray(63, 'a') + "\r\n").repeated(size / 65 + 1).left(size);
}

struct stat statOf(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        qFatal("cannot stat %s", qPrintable(path));
    return info;
}

} // namespace

void tst_Files::load_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("CR LF") << "a\r\nb\r\n"_ba << u"a\r\nb\r\n"_s;
    QTest::newRow("no final break") << "a\r\nb"_ba << u"a\r\nb\r\n"_s;
    QTest::newRow("only CR LF") << "\r\n"_ba << u"\r\n"_s;
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("CR") << "a\rb\r"_ba << u"a\r\nb\r\n"_s;
    // Once read as a single line that kept its LFs.
    QTest::newRow("LF") << "a\nb\n"_ba << u"a\r\nb\r\n"_s;
    QTest::newRow("LF, no final break") << "a\nb"_ba << u"a\r\nb\r\n"_s;
    QTest::newRow("mixed") << "a\rb\nc\r\nd"_ba << u"a\r\nb\r\nc\r\nd\r\n"_s;
    QTest::newRow("CR before CR LF is two breaks") << "a\r\r\nb"_ba << u"a\r\n\r\nb\r\n"_s;
    QTest::newRow("LF CR is two breaks") << "a\n\rb"_ba << u"a\r\n\r\nb\r\n"_s;
    QTest::newRow("blank lines") << "\n\n"_ba << u"\r\n\r\n"_s;

    QTest::newRow("UTF-8 Japanese") << "日本語の\r\nテキスト"_ba << u"日本語の\r\nテキスト\r\n"_s;
    QTest::newRow("UTF-8 byte-order mark dropped") << "\xEF\xBB\xBF"
                                                      "a\r\n"_ba
                                                   << u"a\r\n"_s;
    QTest::newRow("only a byte-order mark") << "\xEF\xBB\xBF"_ba << QString();
    QTest::newRow("a second byte-order mark is text") << "\xEF\xBB\xBF\xEF\xBB\xBF"
                                                         "a"_ba
                                                      << u"\uFEFFa\r\n"_s;
    // Escapes that are not ISO-2022-JP's leave UTF-8 as it is.
    QTest::newRow("UTF-8 with a terminal's escapes")
        << "\x1B[31m赤\x1B[0m"_ba << u"\x1B[31m赤\x1B[0m\r\n"_s;

    // What a Windows editor saves as "Unicode", and its big-endian twin.
    QTest::newRow("UTF-16 LE with a mark")
        << "\xFF\xFE"_ba + utf16(u"日本\r\na\nb", false) << u"日本\r\na\r\nb\r\n"_s;
    QTest::newRow("UTF-16 BE with a mark")
        << "\xFE\xFF"_ba + utf16(u"日本\ra", true) << u"日本\r\na\r\n"_s;
    QTest::newRow("UTF-16, a second mark is text") << "\xFF\xFE\xFF\xFE"
                                                      "a\0"_ba
                                                   << u"\uFEFFa\r\n"_s;
    QTest::newRow("UTF-16 cut off in a unit") << "\xFF\xFE"
                                                 "a\0b"_ba
                                              << u"a\uFFFD\r\n"_s;
    QTest::newRow("UTF-16, a lone surrogate") << "\xFF\xFE\x00\xD8"
                                                 "a\0"_ba
                                              << u"\uFFFDa\r\n"_s;
    QTest::newRow("UTF-16, an emoji") << "\xFE\xFF\xD8\x3D\xDE\x00"_ba << u"😀\r\n"_s;

    // 日本語, 表 and ソ (second bytes that are backslashes), half-width kana,
    // ① of the NEC extension and ～, which code page 932 maps to U+FF5E.
    QTest::newRow("code page 932 Japanese")
        << "\x93\xFA\x96\x7B\x8C\xEA\r\n\x95\x5C\x83\x5C\xB6\xC5\r\n\x87\x40\x81\x60"_ba
        << u"日本語\r\n表ソｶﾅ\r\n①\uFF5E\r\n"_s;
    QTest::newRow("code page 932, CR and LF") << "\x93\xFA\r\x96\x7B\n"_ba << u"日\r\n本\r\n"_s;
    QTest::newRow("code page 932, IBM extension") << "\xFA\x40\xED\x40"_ba << u"ⅰ纊\r\n"_s;

    // Words so short that the detector is not sure of them; they read as
    // EUC-JP too, some of them without an error, and stay code page 932.
    for (const QString &word : {u"テキスト"_s, u"ホームページ"_s, u"こんにちは"_s, u"ようこそ！"_s,
                                u"ｶﾀｶﾅ"_s, u"①②③"_s, u"日本"_s})
        QTest::addRow("short code page 932: %s", qPrintable(word))
            << encoded(JapaneseCodePage, word) << word + u"\r\n"_s;

    // A bad byte costs one character, and the rest is read as it was written.
    const QString sentence = u"今日はいい天気ですね。"_s;
    const QByteArray sjisSentence = encoded(JapaneseCodePage, sentence);
    QTest::newRow("code page 932, a stray 0xFF")
        << sjisSentence + "\xFF" + encoded(JapaneseCodePage, u"明日も"_s)
        << sentence + u"\uFFFD明日も\r\n"_s;
    // Characters of the Mac's Shift_JIS: a circled digit (0x8540) and the
    // single bytes of backslash (0x80), a no-break space (0xA0) and © (0xFD);
    // invalid bytes one after the other are one mark.
    QTest::newRow("code page 932, Mac-only characters")
        << sjisSentence + "\x85\x40"_ba + sjisSentence + "\x80\xA0\xFD"_ba
        << sentence + u"\uFFFD"_s + sentence + u"\uFFFD\r\n"_s;
    QTest::newRow("code page 932, a lead byte before a break")
        << "\x93\xFA\x81\r\n\x96\x7B"_ba << u"日\uFFFD\r\n本\r\n"_s;
    QTest::newRow("code page 932, a lead byte before a blank")
        << sjisSentence + "\x81 "_ba + sjisSentence
        << sentence + u"\uFFFD "_s + sentence + u"\r\n"_s;
    QTest::newRow("code page 932 cut off in the last character")
        << "\x93\xFA\x96"_ba << u"日\uFFFD\r\n"_s;
    QTest::newRow("code page 932 sentence cut off")
        << sjisSentence + "\x93"_ba << sentence + u"\uFFFD\r\n"_s;

    // A damaged byte costs one character, at the end of a line or of the
    // file too, and the rest reads in the encoding it was written in: once a
    // cut in code page 932 read as EUC-JP's control characters, one in EUC-JP
    // as half-width katakana, and UTF-8 with a bad byte as code page 932.
    QTest::newRow("code page 932 line cut in its last character")
        << "\x83\x7D\x83\x4E\x83\x8D\x82"_ba << u"マクロ\uFFFD\r\n"_s;
    QTest::newRow("code page 932 line cut before its break")
        << "\x83\x7D\x83\x4E\x83\x8D\x82\r\n\x83\x7D"_ba << u"マクロ\uFFFD\r\nマ\r\n"_s;
    QTest::newRow("code page 932, a second byte damaged")
        << sjisSentence.first(11) + "\xFF"_ba + sjisSentence.sliced(12)
        << u"今日はいい\uFFFD気ですね。\r\n"_s;
    const QByteArray eucSentence = encoded("EUC-JP", sentence);
    QTest::newRow("EUC-JP cut in its last character")
        << eucSentence.chopped(1) << u"今日はいい天気ですね\uFFFD\r\n"_s;
    QTest::newRow("EUC-JP word cut in its last character")
        << "\xA5\xC6\xA5\xB9\xA5"_ba << u"テス\uFFFD\r\n"_s;
    QTest::newRow("EUC-JP cut before a break")
        << "\xC6\xFC\xCB\xDC\xB8\r\n\xC6\xFC"_ba << u"日本\uFFFD\r\n日\r\n"_s;
    QTest::newRow("UTF-8, a byte within a character damaged")
        << "今日はいい\xE5\xFF\xA9気ですね。"_ba << u"今日はいい\uFFFD気ですね。\r\n"_s;
    QTest::newRow("UTF-8, the first byte of a character damaged")
        << "今日は\xFF\x81\x84い天気"_ba << u"今日は\uFFFDい天気\r\n"_s;
    QTest::newRow("UTF-8 word, a byte damaged") << "日\xE6\xFF\xAC語"_ba << u"日\uFFFD語\r\n"_s;

    // EUC-JP also reads as code page 932, as half-width katakana; the
    // detector tells a sentence, and a word that code page 932 lacks is EUC-JP.
    QTest::newRow("EUC-JP word that code page 932 cannot read")
        << "\xC6\xFC\xCB\xDC"_ba << u"日本\r\n"_s;
    for (const QString &text : {sentence, u"ホームページの文字に色のグラデーションを付けます。"_s,
                                u"私の名前は山田です。よろしくお願いします。"_s})
        QTest::addRow("EUC-JP: %s", qPrintable(text))
            << encoded("EUC-JP", text) << text + u"\r\n"_s;
    QTest::newRow("EUC-JP, a stray 0xFF")
        << encoded("EUC-JP", sentence) + "\xFF" + encoded("EUC-JP", sentence)
        << sentence + u"\uFFFD"_s + sentence + u"\r\n"_s;
    QTest::newRow("EUC-JP, a character of JIS X 0212")
        << encoded("EUC-JP", sentence) + "\x8F\xB0\xA1"_ba << sentence + u"丂\r\n"_s;

    // 7-bit, so it would be valid UTF-8; its escapes tell it.
    QTest::newRow("ISO-2022-JP") << "\x1B$BF|K\\8l\x1B(B\r\nabc"_ba << u"日本語\r\nabc\r\n"_s;
    // A line break is back in ASCII, as the standard has it.
    QTest::newRow("ISO-2022-JP, a line break ends the kanji")
        << "\x1B$BF|\r\nK\\"_ba << u"日\r\nK\\\r\n"_s;
    // Bytes 80 and above come in invalid pairs in ISO-2022-JP, fewer than in
    // the others. Half a character before a break once took the break along
    // and read the next line as kanji.
    QTest::newRow("ISO-2022-JP, half a character before a break")
        << "\x1B$B\xFF\xFF\xFF\xFF"
           "F\nabc"_ba
        << u"\uFFFD\r\nabc\r\n"_s;
    QTest::newRow("ISO-2022-JP, a stray byte")
        << "\x1B$BF|K\\8l\x1B(B abc \xFF"_ba << u"日本語 abc \uFFFD\r\n"_s;
    // A byte of 80 to FF put into the kanji once shifted every kanji after it
    // by a byte; read as UTF-8 or code page 932, the escapes showed.
    QTest::newRow("ISO-2022-JP, a byte put into a kanji")
        << "\x1B$BF\xC6|K\\8l\x1B(B"_ba << u"日\uFFFD本語\r\n"_s;
    QTest::newRow("ISO-2022-JP, a byte put between kanji")
        << "\x1B$BF|\xC6K\\8l\x1B(B\r\nabc"_ba << u"日\uFFFD本語\r\nabc\r\n"_s;
    QTest::newRow("ISO-2022-JP, a kanji's byte changed")
        << "\x1B$BF\xFCK\\8l\x1B(B"_ba << u"\uFFFD本語\r\n"_s;
    // Valid UTF-8 too, and once read so, escapes and all: a byte lost costs
    // a character and stays on its line.
    QTest::newRow("ISO-2022-JP, the last byte of a kanji lost")
        << "\x1B$BF|K\\8\x1B(B\r\nabc"_ba << u"日本\uFFFD\r\nabc\r\n"_s;
    QTest::newRow("ISO-2022-JP, a byte lost within")
        << "\x1B$BF|K8l\x1B(B abc\r\nd"_ba << u"日妨\uFFFD abc\r\nd\r\n"_s;
    // The JIS tables, as glibc's iconv has them, not ICU's full-width
    // look-alikes of IBM's; JIS X 0212's tilde and IBM's own not sign in
    // EUC-JP are those look-alikes.
    QTest::newRow("ISO-2022-JP, the JIS characters")
        << "\x1B$B!A!B!]!q!r\"L\x1B(B"_ba << u"\u301C\u2016\u2212\u00A2\u00A3\u00AC\r\n"_s;
    QTest::newRow("EUC-JP, the JIS characters")
        << "\xA1\xC1\xA1\xC2\xA1\xDD\xA1\xF1\xA1\xF2\xA2\xCC\x8F\xA2\xB7\xFC\xFB"_ba
        << u"\u301C\u2016\u2212\u00A2\u00A3\u00AC\uFF5E\uFFE2\r\n"_s;
    QTest::newRow("EUC-JP sentence with a wave dash")
        << *iconvEncoded("EUC-JP", u"今日は〜いい天気ですね。"_s)
        << u"今日は〜いい天気ですね。\r\n"_s;
    // Windows' mapping, as Japanese Windows users' files have it.
    QTest::newRow("code page 932 keeps Windows' characters")
        << "\x93\xFA\x81\x60\x81\x61\x81\x7C\x81\x91\x81\x92\x81\xCA"_ba
        << u"日\uFF5E\u2225\uFF0D\uFFE0\uFFE1\uFFE2\r\n"_s;
    // A single half-width katakana of EUC-JP (8E B6) is a kanji of code page
    // 932 too, and EUC-JP's half-width katakana are far the rarer.
    QTest::newRow("EUC-JP, one half-width katakana is a kanji of code page 932")
        << "\x8E\xB6"_ba << u"叱\r\n"_s;
    QTest::newRow("EUC-JP, half-width katakana that make no kanji words")
        << "\x8E\xC3\x8E\xB7\x8E\xBD\x8E\xC4"_ba << u"ﾃｷｽﾄ\r\n"_s;
    // Loanwords' small ｬ ｭ ｮ after ﾌ, ﾃﾞ and ｼﾞ, as only katakana has them.
    QTest::newRow("EUC-JP, half-width katakana of a loanword after ﾌ")
        << "\x8E\xCC\x8E\xAD\x8E\xB0\x8E\xBC\x8E\xDE\x8E\xAE\x8E\xDD"_ba
        << u"ﾌｭｰｼﾞｮﾝ\r\n"_s;
    QTest::newRow("EUC-JP, half-width katakana of a loanword after ﾃ")
        << "\x8E\xC3\x8E\xDE\x8E\xAD\x8E\xB4\x8E\xAF\x8E\xC4"_ba << u"ﾃﾞｭｴｯﾄ\r\n"_s;

    // UTF-8 with a fault competes like the others and stays UTF-8.
    QTest::newRow("UTF-8, a stray byte")
        << "今日はいい天気ですね。\xFF明日も"_ba << u"今日はいい天気ですね。\uFFFD明日も\r\n"_s;
    QTest::newRow("UTF-8, a Latin-1 byte") << "caf\xE9 au lait"_ba << u"caf\uFFFD au lait\r\n"_s;
    QTest::newRow("UTF-8 cut off in the last character") << "日本\xE6"_ba << u"日本\uFFFD\r\n"_s;
    QTest::newRow("UTF-8 cut off after a longer text")
        << "日本語のテキスト\xE3\x81"_ba << u"日本語のテキスト\uFFFD\r\n"_s;
    // Code page 932 reads it whole, as 貍｢蟄.
    QTest::newRow("UTF-8 漢字 less its last byte")
        << "\xE6\xBC\xA2\xE5\xAD"_ba << u"漢\uFFFD\r\n"_s;
    QTest::newRow("UTF-8 cut off after a line break")
        << "日本\r\n\xF0\x9F\x98"_ba << u"日本\r\n\uFFFD\r\n"_s;
    // Nothing but ASCII before: code page 932 reads a kanji there, and wins.
    QTest::newRow("ASCII, then bytes that begin UTF-8 and end code page 932")
        << "abc\xE6\x97"_ba << u"abc譌\r\n"_s;
    // Whole code page 932 too, as 譌･譛ｬ隱橸ｿｽ.
    QTest::newRow("UTF-8 with a replacement character of its own")
        << "日本語\xEF\xBF\xBD"_ba << u"日本語\uFFFD\r\n"_s;

    // The loader once read in pieces of 1 MiB and looked 64 KiB ahead to
    // tell UTF-8 from code page 932; the places where those met stay tried.
    // In lines, as the box takes no longer ones; both end in a letter.
    const QByteArray ascii = lettersInLines(64 * 1024 - 1);
    QTest::newRow("UTF-8 character across 64 KiB")
        << ascii + "\xE6\x97\xA5\r\n"_ba << QString::fromLatin1(ascii) + u"日\r\n"_s;
    QTest::newRow("code page 932 within the first 64 KiB")
        << "\x93\xFA\r\n"_ba + ascii << u"日\r\n"_s + QString::fromLatin1(ascii) + u"\r\n"_s;
    QTest::newRow("code page 932 after 64 KiB")
        << ascii + "\r\n\x93\xFA"_ba << QString::fromLatin1(ascii) + u"\r\n日\r\n"_s;
    const QByteArray mib = lettersInLines(1024 * 1024);
    const QString mibText = QString::fromLatin1(mib);
    QTest::newRow("UTF-8 character across 1 MiB")
        << mib.chopped(1) + "\xE6\x97\xA5"_ba << mibText.chopped(1) + u"日\r\n"_s;
    QTest::newRow("U+FEFF at 1 MiB is text") << mib + "\xEF\xBB\xBF"
                                                      "b"_ba
                                             << mibText + u"\uFEFFb\r\n"_s;
    QTest::newRow("code page 932 after 1 MiB") << mib + "\x93\xFA"_ba << mibText + u"日\r\n"_s;
    QTest::newRow("UTF-8 cut off after 1 MiB")
        << mib + "\r\n\xE6"_ba << mibText + u"\r\n\uFFFD\r\n"_s;
    QTest::newRow("byte-order mark, invalid byte after 1 MiB")
        << "\xEF\xBB\xBF"_ba + mib + "\x93\xFA"_ba << mibText + u"\uFFFD\r\n"_s;
    QTest::newRow("EUC-JP sentence after 1 MiB")
        << mib + encoded("EUC-JP", sentence) << mibText + sentence + u"\r\n"_s;

    QTest::newRow("invalid bytes") << "a\xFF\r\nb"_ba << u"a\uFFFD\r\nb\r\n"_s;
    // After a UTF-8 mark, the bytes that are not UTF-8 are one mark, as
    // they have no character between them.
    QTest::newRow("byte-order mark, then code page 932")
        << "\xEF\xBB\xBF\x93\xFA"_ba << u"\uFFFD\r\n"_s;
}

void tst_Files::load()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    if (!codePageIsUtf8(systemCodePage()))
        QSKIP("the rows are written for a system whose code page is UTF-8");

    const FileResult result = loadSourceFile(writeFile(path(u"source.txt"_s), bytes));
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.text, text);
    QVERIFY(result.error.isEmpty());
}

// The texts of a 200-unit tool are short: a character, a word, a home
// page's title, a line of ASCII with a few Japanese words. Each is read as
// it was written, in every encoding it can be written in, although a short
// EUC-JP text reads as code page 932 too (as half-width katakana and
// symbols) and short half-width katakana of code page 932 as EUC-JP.
void tst_Files::loadShortPhrases_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    const QList<std::pair<const char *, QStringList>> phrases{
        {"one character",
         {u"あ"_s, u"ア"_s, u"日"_s, u"本"_s, u"愛"_s, u"！"_s, u"「"_s, u"〜"_s, u"①"_s, u"ｶ"_s}},
        {"one word",
         {u"ようこそ"_s, u"ようこそ！"_s, u"テキスト"_s, u"ホームページ"_s, u"日本"_s, u"日本語"_s,
          u"こんにちは"_s, u"ありがとう"_s, u"東京"_s, u"山田"_s, u"掲示板"_s, u"更新履歴"_s,
          u"自己紹介"_s, u"リンク"_s, u"人目"_s, u"ﾃｷｽﾄ"_s, u"ｶﾀｶﾅ"_s, u"ﾎｰﾑﾍﾟｰｼﾞ"_s}},
        {"home-page title",
         {u"私のホームページへようこそ！"_s, u"山田太郎のホームページ"_s, u"日記と掲示板"_s,
          u"猫の写真館"_s, u"〜趣味の部屋〜"_s, u"★キリ番ゲット★"_s, u"【更新情報】"_s,
          u"ゲームの攻略ページ"_s, u"今日はいい天気ですね。"_s, u"リンク集・相互リンク募集中"_s}},
        {"mostly ASCII",
         {u"Welcome to 私のホームページ"_s, u"Last update: 2001年5月1日"_s,
          u"<b>NEW</b> 日記を更新しました"_s, u"Copyright (C) 2001 山田"_s, u"Link: リンク集"_s,
          u"Mail: yamada@example.jp (山田)"_s, u"BBS | 掲示板 | Diary"_s, u"Counter: 12345 人目"_s,
          u"HTML tips for beginners, 初心者向け"_s, u"ID: abc123 パスワード: xyz"_s}},
    };
    for (const auto &[kind, texts] : phrases) {
        for (const QString &text : texts) {
            // EUC-JP's half-width katakana, rare as they are, are left to
            // the rows of load(); ISO-2022-JP has none.
            const bool halfWidth = std::any_of(text.begin(), text.end(), [](QChar c) {
                return c.unicode() >= 0xFF61 && c.unicode() <= 0xFF9F;
            });
            // 〜 is ～ in code page 932, which has no wave dash.
            QStringEncoder codePage932(JapaneseCodePage);
            std::optional<QByteArray> inCodePage932 = codePage932.encode(text);
            if (codePage932.hasError())
                inCodePage932.reset();
            const QList<std::pair<const char *, std::optional<QByteArray>>> written{
                {"code page 932", inCodePage932},
                {"UTF-8", text.toUtf8()},
                {"EUC-JP", halfWidth ? std::nullopt : iconvEncoded("EUC-JP", text)},
                {"ISO-2022-JP", halfWidth ? std::nullopt : iconvEncoded("ISO-2022-JP", text)},
            };
            for (const auto &[encoding, bytes] : written) {
                if (!bytes)
                    continue;
                QTest::addRow("%s, %s: %s", kind, encoding, qPrintable(text))
                    << *bytes << text + u"\r\n"_s;
            }
        }
    }
    // Phrases that once read as other characters: EUC-JP as UTF-8 (多分 as
    // ¿ʬ) or as half-width katakana (見出し as ｸｫｽﾐ､ｷ), code page 932's
    // half-width katakana as EUC-JP (ﾒﾆｭｰ as 卞⑯) or, cut off in a character
    // as UTF-8 seemed to be, as UTF-8 (ﾎｰﾑ as ΰ�); each with and without a
    // last line break.
    const QList<std::pair<const char *, QString>> onceMisread{
        {"EUC-JP", u"多分"_s},      {"EUC-JP", u"見出し"_s},    {"EUC-JP", u"半分"_s},
        {"EUC-JP", u"道"_s},        {"EUC-JP", u"ﾃｽﾄです"_s},   {"CP932", u"ﾒﾆｭｰ"_s},
        {"CP932", u"ﾎｰﾑ"_s},        {"CP932", u"ﾋﾞｭｰ"_s},       {"CP932", u"ﾃｽﾄ"_s},
        {"CP932", u"ﾒｰﾙ"_s},
    };
    for (const auto &[encoding, text] : onceMisread) {
        const std::optional<QByteArray> bytes = iconvEncoded(encoding, text);
        QVERIFY(bytes);
        QTest::addRow("once misread, %s: %s", encoding, qPrintable(text))
            << *bytes << text + u"\r\n"_s;
        QTest::addRow("once misread, %s, a line break: %s", encoding, qPrintable(text))
            << *bytes + "\n" << text + u"\r\n"_s;
    }
}

void tst_Files::loadShortPhrases()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(decodeSourceText(bytes, "UTF-8"), text);
}

void tst_Files::loadOnCodePage932System_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("code page 932") << "\x93\xFA\x96\x7B\n"_ba << u"日本\r\n"_s;
    QTest::newRow("UTF-8 with byte-order mark") << "\xEF\xBB\xBF日本\n"_ba << u"日本\r\n"_s;
    QTest::newRow("UTF-16 with byte-order mark") << "\xFF\xFE\xE5\x65"_ba << u"日\r\n"_s;
    QTest::newRow("a stray byte") << "\x93\xFA\xFF\x96\x7B"_ba << u"日\uFFFD本\r\n"_s;
    // Valid UTF-8 as well, but the system's code page holds.
    QTest::newRow("UTF-8 without a mark") << "\xE6\x97\xA5"_ba << u"譌･\r\n"_s;
}

void tst_Files::loadOnCodePage932System()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(decodeSourceText(bytes, JapaneseCodePage), text);
}

// UTF-16 without a mark shows itself by its NUL bytes, the high bytes of
// ASCII; bytes that hold NUL but do not read so are no text to guess at.
void tst_Files::loadUnmarkedUtf16_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text"); // empty: refused

    const QString japanese = u"日本語のテキスト\r\nabc"_s;
    QTest::newRow("LE, Japanese and ASCII") << utf16(japanese, false) << japanese + u"\r\n"_s;
    QTest::newRow("BE, Japanese and ASCII") << utf16(japanese, true) << japanese + u"\r\n"_s;
    QTest::newRow("LE, ASCII") << utf16(u"Hello, world", false) << u"Hello, world\r\n"_s;
    QTest::newRow("BE, ASCII") << utf16(u"a", true) << u"a\r\n"_s;
    // U+3000 and 一 have a NUL byte of their own, at the other place.
    QTest::newRow("LE, characters with a NUL low byte")
        << utf16(u"一　二三\r\n四　五\r\n", false) << u"一　二三\r\n四　五\r\n"_s;
    QTest::newRow("LE, Japanese with one line break")
        << utf16(u"今日はいい天気ですね。\r\n明日も", false)
        << u"今日はいい天気ですね。\r\n明日も\r\n"_s;
    QTest::newRow("LE, cut off in its last unit")
        << utf16(u"日本\r\n", false) + "a" << u"日本\r\n\uFFFD\r\n"_s;

    QTest::newRow("a program") << "\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3E\0"_ba
                               << QString();
    QTest::newRow("NUL at both places") << "a\0\0b"_ba << QString();
    QTest::newRow("ASCII with one NUL") << "abc\0def"_ba << QString();
    QTest::newRow("UTF-32 LE") << "a\0\0\0b\0\0\0"_ba << QString();
    QTest::newRow("NUL alone") << "\0"_ba << QString();
}

void tst_Files::loadUnmarkedUtf16()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    for (const char *codePage : {"UTF-8", JapaneseCodePage}) {
        const FileResult result = loadSourceFile(writeFile(path(u"source.txt"_s), bytes), codePage);
        if (text.isEmpty()) {
            QVERIFY(!result.ok);
            QVERIFY2(result.error.contains(u"NUL"_s) &&
                         result.error.contains(u"「文字コードを指定して開き直す」"_s),
                     qPrintable(result.error));
            QCOMPARE(decodeSourceText(bytes, codePage), QString());
        } else {
            QVERIFY2(result.ok, qPrintable(result.error));
            QCOMPARE(result.text, text);
        }
    }
}

// What the encoding chosen reads the bytes as, and the encoding that the
// load reports: the one chosen, or the one found.
void tst_Files::loadInChosenEncoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("reported");

    const auto row = [](const char *name, const QByteArray &bytes, SourceEncoding encoding,
                        const QString &text, SourceEncoding reported) {
        QTest::newRow(name) << bytes << int(encoding) << text << int(reported);
    };
    const QByteArray eucJp = "\xC2\xBF\xCA\xAC"_ba; // 多分
    row("automatic, EUC-JP", eucJp, SourceEncoding::Automatic, u"多分\r\n"_s,
        SourceEncoding::EucJp);
    row("EUC-JP as code page 932", eucJp, SourceEncoding::ShiftJis, u"ﾂｿﾊｬ\r\n"_s,
        SourceEncoding::ShiftJis);
    row("EUC-JP as UTF-8", eucJp, SourceEncoding::Utf8, u"¿ʬ\r\n"_s, SourceEncoding::Utf8);
    row("EUC-JP as UTF-16 LE", eucJp, SourceEncoding::Utf16Le, u"\uBFC2\uACCA\r\n"_s,
        SourceEncoding::Utf16Le);
    row("UTF-8 as EUC-JP", "日本"_ba, SourceEncoding::EucJp,
        u"\uFFFD\u0097\u30E6\u009C\uFFFD\r\n"_s, SourceEncoding::EucJp);
    row("automatic, code page 932", "\x93\xFA\x96\x7B\x8C\xEA"_ba, SourceEncoding::Automatic,
        u"日本語\r\n"_s, SourceEncoding::ShiftJis);
    row("automatic, UTF-8", "日本語"_ba, SourceEncoding::Automatic, u"日本語\r\n"_s,
        SourceEncoding::Utf8);
    row("automatic, ISO-2022-JP", "\x1B$BF|K\\8l\x1B(B"_ba, SourceEncoding::Automatic,
        u"日本語\r\n"_s, SourceEncoding::Iso2022Jp);
    row("ISO-2022-JP chosen", "\x1B$BF|K\\8l\x1B(B"_ba, SourceEncoding::Iso2022Jp,
        u"日本語\r\n"_s, SourceEncoding::Iso2022Jp);
    row("automatic, UTF-16 BE with a mark", "\xFE\xFF\x65\xE5"_ba, SourceEncoding::Automatic,
        u"日\r\n"_s, SourceEncoding::Utf16Be);
    // A mark that says what is chosen is dropped; any other stays text.
    row("UTF-8 chosen, its mark", "\xEF\xBB\xBF日"_ba, SourceEncoding::Utf8, u"日\r\n"_s,
        SourceEncoding::Utf8);
    row("UTF-16 LE chosen, its mark", "\xFF\xFE\xE5\x65"_ba, SourceEncoding::Utf16Le,
        u"日\r\n"_s, SourceEncoding::Utf16Le);
    row("UTF-16 BE chosen, the other mark", "\xFF\xFE\xE5\x65"_ba, SourceEncoding::Utf16Be,
        u"\uFFFE\uE565\r\n"_s, SourceEncoding::Utf16Be);
    row("code page 932 chosen, a UTF-8 mark", "\xEF\xBB\xBF"_ba, SourceEncoding::ShiftJis,
        u"\uFFFDｿ\r\n"_s, SourceEncoding::ShiftJis);
    // Bytes refused when found out are read when chosen.
    row("UTF-8 chosen, NUL", "a\0b"_ba, SourceEncoding::Utf8, u"a\0b\r\n"_s,
        SourceEncoding::Utf8);
}

void tst_Files::loadInChosenEncoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, encoding);
    QFETCH(QString, text);
    QFETCH(int, reported);

    const SourceText decoded = decodeSource(bytes, SourceEncoding(encoding), "UTF-8");
    QCOMPARE(endLinesWithCrLf(decoded.text), text);
    QCOMPARE(int(decoded.encoding), reported);
    QVERIFY(decoded.refusal.isEmpty());
    const SourceFileResult loaded =
        loadSourceFile(writeFile(path(u"source.txt"_s), bytes), "UTF-8", {},
                       SourceEncoding(encoding));
    QVERIFY2(loaded.ok, qPrintable(loaded.error));
    QCOMPARE(loaded.text, text);
    QCOMPARE(int(loaded.encoding), reported);
}

void tst_Files::loadFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("asNobody");
    QTest::addColumn<QString>("reason");

    QTest::newRow("no name") << QString() << false << u"ファイル名がありません。"_s;
    QTest::newRow("missing file") << u"absent.txt"_s << false << u"ファイルが見つかりません。"_s;
    QTest::newRow("missing folder")
        << u"absent/source.txt"_s << false << u"フォルダーが見つかりません。"_s;
    QTest::newRow("folder as the name") << u"folder"_s << false << u"フォルダーです。"_s;
    QTest::newRow("just over the limit")
        << u"justOverLimit"_s << false << u"ファイルが大きすぎます（32 MiB まで）。"_s;
    QTest::newRow("65 MiB") << u"large65"_s << false
                            << u"ファイルが大きすぎます（32 MiB まで）。"_s;
    // Opening a pipe would wait for a writer; a device may never end.
    QTest::newRow("pipe") << u"pipe"_s << false << u"通常のファイルではありません。"_s;
    QTest::newRow("endless device")
        << u"/dev/zero"_s << false << u"通常のファイルではありません。"_s;
    // A regular file that opens but cannot be read at its start.
    QTest::newRow("read error") << u"/proc/self/mem"_s << false << u"読み取りに失敗しました（"_s;
    // Once all "file not found".
    QTest::newRow("symbolic link loop")
        << u"loop"_s << false << u"シンボリックリンクの階層が多すぎます。"_s;
    QTest::newRow("folder through a link loop")
        << u"loop/source.txt"_s << false << u"シンボリックリンクの階層が多すぎます。"_s;
    QTest::newRow("folder without search permission")
        << u"locked/source.txt"_s << true << u"フォルダーを開く権限がありません。"_s;
    QTest::newRow("no read permission")
        << u"unreadable.txt"_s << true << u"読み取りの権限がありません。"_s;
}

void tst_Files::loadFailures()
{
    QFETCH(QString, name);
    QFETCH(bool, asNobody);
    QFETCH(QString, reason);
    if (asNobody && !m_secondUser)
        QSKIP(SecondUserMissing);
    // Root's own: the second user may not enter the one nor read the other.
    QVERIFY(QDir(m_dir.path()).mkpath(u"locked"_s));
    QCOMPARE(::chmod(QFile::encodeName(path(u"locked"_s)).constData(), 0700), 0);
    writeFile(path(u"locked/source.txt"_s), "a"_ba);
    QCOMPARE(
        ::chmod(QFile::encodeName(writeFile(path(u"unreadable.txt"_s), "a"_ba)).constData(), 0600),
        0);

    const QString file = path(name);
    const FileResult result = asNobody
                                  ? tst_Files::asNobody([&file] { return loadSourceFile(file); })
                                  : loadSourceFile(file);
    QVERIFY(!result.ok);
    QVERIFY(result.text.isEmpty());
    QVERIFY2(result.error.contains(reason), qPrintable(result.error));
    if (!file.isEmpty())
        QVERIFY2(result.error.startsWith(u"ファイル「%1」を読み込めませんでした。\n"_s.arg(
                     QDir::toNativeSeparators(file))),
                 qPrintable(result.error));
}

void tst_Files::loadUpToTheLineLimits_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason"); // empty: loaded

    const auto grouped = [](qsizetype n) {
        return QLocale(QLocale::Japanese).toString(qlonglong(n));
    };
    const QString tooMany = u"行が多すぎます（%1 行まで）。"_s.arg(grouped(MaxTextLines));
    const QString tooLong =
        u"長すぎる行があります（1 行 %1 文字まで、半角英数字は %2 文字まで）。"_s.arg(
            grouped(MaxLineLength), grouped(2 * MaxLineLength));
    const QString tooLongCharacter =
        u"結合文字の多すぎる文字があります（1 文字に %1 個まで）。"_s.arg(
            grouped(MaxClusterLength));
    QCOMPARE(tooMany, u"行が多すぎます（500,000 行まで）。"_s);
    // An ASCII character counts half: a line of them alone may be twice as long.
    const QByteArray longest(2 * MaxLineLength, 'a');
    QTest::newRow("the most lines") << "\r\n"_ba.repeated(MaxTextLines) << QString();
    QTest::newRow("a line more") << "\r\n"_ba.repeated(MaxTextLines + 1) << tooMany;
    QTest::newRow("a last line without a break")
        << "\r\n"_ba.repeated(MaxTextLines) + "a"_ba << tooMany;
    QTest::newRow("lines ended by LF") << "\n"_ba.repeated(MaxTextLines + 1) << tooMany;
    QTest::newRow("lines ended by CR") << "\r"_ba.repeated(MaxTextLines + 1) << tooMany;
    QTest::newRow("the longest line") << "b\r\n"_ba + longest + "\r\nc"_ba << QString();
    QTest::newRow("a character longer") << "b\r\n"_ba + longest + "a\r\nc"_ba << tooLong;
    QTest::newRow("the last line longer") << "b\r\n"_ba + longest + "a"_ba << tooLong;
    QTest::newRow("the longest line among lines ended by LF")
        << "b\n"_ba + longest + "\nc\n"_ba << QString();
    QTest::newRow("a longer line among lines ended by CR")
        << "b\r"_ba + longest + "a\rc"_ba << tooLong;
    // Characters, not bytes: kana are three bytes each in UTF-8.
    QTest::newRow("the longest line in kana")
        << u"あ"_s.repeated(MaxLineLength).toUtf8() << QString();
    QTest::newRow("a kana longer") << u"あ"_s.repeated(MaxLineLength + 1).toUtf8() << tooLong;
    QTest::newRow("the longest line in kana and ASCII")
        << (u"あ"_s.repeated(MaxLineLength - 1) + u"ab"_s).toUtf8() << QString();
    QTest::newRow("an ASCII character longer")
        << (u"あ"_s.repeated(MaxLineLength - 1) + u"abc"_s).toUtf8() << tooLong;
    // Characters as the box shows them: an emoji is one, though two units.
    QTest::newRow("the longest line with an emoji")
        << (u"あ"_s.repeated(MaxLineLength - 1) + u"😀"_s).toUtf8() << QString();
    QTest::newRow("the longest line in emoji")
        << u"😀"_s.repeated(MaxLineLength).toUtf8() << QString();
    QTest::newRow("an emoji longer") << u"😀"_s.repeated(MaxLineLength + 1).toUtf8() << tooLong;

    // What a reader sees as one character is laid out as one piece, in a time
    // that grows with the square of its length.
    const auto marked = [](qsizetype marks) { return u'a' + QString(marks, QChar(0x0301)); };
    const QString man = u"\U0001F468"_s;
    const QString woman = u"\u200D\U0001F469"_s; // joined by ZWJ
    QTest::newRow("the longest character")
        << (u"b"_s + marked(MaxClusterLength - 1) + u"c"_s).toUtf8() << QString();
    QTest::newRow("a mark more") << (u"b"_s + marked(MaxClusterLength) + u"c"_s).toUtf8()
                                 << tooLongCharacter;
    QTest::newRow("the longest characters, a line of them")
        << marked(MaxClusterLength - 1).repeated(MaxLineLength / MaxClusterLength).toUtf8()
        << QString();
    QTest::newRow("an emoji sequence too long")
        << (man + woman.repeated(MaxClusterLength / 2)).toUtf8() << tooLongCharacter;
    QTest::newRow("Hangul jamo joined too long")
        << QString(MaxClusterLength + 1, QChar(0x1100)).toUtf8() << tooLongCharacter;
    // Half the limit of prepended signs before one letter and half of marks
    // after it, one character: no two units half the limit apart both join,
    // the letter between them, but two a quarter of the limit apart do.
    QTest::newRow("prepended signs and marks around one letter")
        << (QString(MaxClusterLength / 2, QChar(0x0600)) + u'a' +
            QString(MaxClusterLength / 2, QChar(0x0301)))
               .toUtf8()
        << tooLongCharacter;
    // Long runs of what may join that make short characters.
    QTest::newRow("a line of flags") << u"🇯🇵"_s.repeated(MaxLineLength / 2).toUtf8() << QString();
    QTest::newRow("a line of emoji with skin tones")
        << u"👍🏽"_s.repeated(MaxLineLength / 2).toUtf8() << QString();
    QTest::newRow("letters with two marks each")
        << marked(2).repeated(MaxLineLength / 3).toUtf8() << QString();
    // Beyond the limit on a character, as a paste once made them.
    QTest::newRow("a with 100,000 marks") << marked(100'000).toUtf8() << tooLongCharacter;
    QTest::newRow("a man with 10,000 women")
        << (man + woman.repeated(10'000)).toUtf8() << tooLongCharacter;
    // The largest file loads; a byte more is refused before it is read (setup).
    QTest::newRow("the largest file")
        << (QByteArray(1022, 'a') + "\r\n"_ba).repeated(MaxSourceFileSize / 1024) << QString();
}

void tst_Files::loadUpToTheLineLimits()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    if (!codePageIsUtf8(systemCodePage()))
        QSKIP("the rows are written for a system whose code page is UTF-8");

    const FileResult result = loadSourceFile(writeFile(path(u"source.txt"_s), bytes));
    QCOMPARE(result.ok, reason.isEmpty());
    if (result.ok) {
        QCOMPARE(result.text, endLinesWithCrLf(QString::fromUtf8(bytes)));
        // Lines all quick to type in: no notice (loadTellsOfSlowLines).
        QCOMPARE(result.notice, hasSlowLine(result.text) ? slowLineNotice() : QString());
    } else {
        QVERIFY(result.text.isEmpty());
        QVERIFY2(result.error.endsWith(u"\n"_s + reason), qPrintable(result.error));
    }
}

void tst_Files::loadTellsOfSlowLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("told");

    const QString kana(QuickLineLength, u'あ');
    QTest::newRow("a line quick to type in") << (u"a\r\n"_s + kana).toUtf8() << false;
    QTest::newRow("a kana longer") << (u"a\r\n"_s + kana + u'い').toUtf8() << true;
    QTest::newRow("ASCII, counting half")
        << "a\r\n"_ba + QByteArray(2 * QuickLineLength, 'b') + "\r\nc"_ba << false;
    QTest::newRow("ASCII, a letter longer")
        << "a\r\n"_ba + QByteArray(2 * QuickLineLength + 1, 'b') + "\r\nc"_ba << true;
    QTest::newRow("emoji, each once")
        << u"😀"_s.repeated(QuickLineLength).toUtf8() << false;
    QTest::newRow("a minified page of 87,516 characters")
        << QByteArray("<p>x</p>").repeated(87'516 / 8) << true;
    QTest::newRow("the longest line held")
        << QString(MaxLineLength, u'あ').toUtf8() << true;
}

void tst_Files::loadTellsOfSlowLines()
{
    // Beyond the length that stays quick to type in, a file still loads,
    // told that typing in its longest lines will be slow.
    QFETCH(QByteArray, bytes);
    QFETCH(bool, told);
    if (!codePageIsUtf8(systemCodePage()))
        QSKIP("the rows are written for a system whose code page is UTF-8");

    const FileResult result = loadSourceFile(writeFile(path(u"source.txt"_s), bytes));
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.text, endLinesWithCrLf(QString::fromUtf8(bytes)));
    QCOMPARE(result.notice, told ? slowLineNotice() : QString());
    QCOMPARE(slowLineNotice(), u"1 行が 30,000 文字（半角英数字は 60,000 文字）を超える行があります。"
                               u"その行では入力が遅くなります。"_s);
}

void tst_Files::loadTellsItsProgress()
{
    const QString file = writeFile(path(u"progress.txt"_s), "line\r\n"_ba.repeated(500'000));
    QList<qint64> told;
    qint64 total = 0;
    const FileResult loaded = loadSourceFile(file, "UTF-8", [&](qint64 done, qint64 of) {
        told << done;
        total = of;
        return true;
    });
    QVERIFY(loaded.ok);
    // Several times while it reads, rising to the end.
    QVERIFY2(told.size() > 3, qPrintable(QString::number(told.size())));
    QVERIFY(std::is_sorted(told.begin(), told.end()));
    QCOMPARE(told.last(), total);
    QVERIFY(told.first() < total / 2);

    // An answer of no stops it: no text, and an empty message.
    int asked = 0;
    const FileResult stopped = loadSourceFile(file, "UTF-8", [&](qint64, qint64) {
        ++asked;
        return false;
    });
    QCOMPARE(asked, 1);
    QVERIFY(!stopped.ok);
    QVERIFY(stopped.text.isEmpty());
    QCOMPARE(stopped.error, QString());
}

void tst_Files::loadShortOfMemory_data()
{
    QTest::addColumn<qint64>("extra"); // bytes the child may take beyond what it has
    QTest::addColumn<bool>("loaded");

    constexpr qint64 MiB = 1024 * 1024;
    // The file is 24 MiB of code page 932; its text takes twice that.
    QTest::newRow("short while reading") << 8 * MiB << false;
    QTest::newRow("short while decoding") << 40 * MiB << false;
    QTest::newRow("enough") << 1024 * MiB << true;
}

// A machine short of memory: loading fails with a message that says so, as
// any other failure does, and the program goes on.
void tst_Files::loadShortOfMemory()
{
    QFETCH(qint64, extra);
    QFETCH(bool, loaded);
    if (!memoryCanBeLimited())
        QSKIP("AddressSanitizer cannot run under a limit on memory");

    const QByteArray line = encoded(
        JapaneseCodePage, u"ホームページの文字に色のグラデーション"_s.repeated(5) + u"\r\n"_s);
    static const QString file =
        writeFile(path(u"large932.txt"_s), line.repeated(24 * 1024 * 1024 / line.size()));
    const FileResult result = inChild([extra] { return limitMemoryTo(extra); },
                                      [] { return loadSourceFile(file, "UTF-8"); });
    QVERIFY2(result.ok == loaded, qPrintable(result.error));
    if (!loaded) {
        QVERIFY2(result.error.endsWith(u"\nメモリが足りません。"_s), qPrintable(result.error));
        QVERIFY2(result.error.contains(QDir::toNativeSeparators(file)), qPrintable(result.error));
    }
}

void tst_Files::save_data()
{
    QTest::addColumn<QByteArray>("codePage"); // empty: the system's
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    // 6 + 2, 3 + 2, 7 + 2: 22 bytes.
    QTest::newRow("abc") << QByteArray() << u"abc"_s << "<html>\r\nabc\r\n</html>\r\n"_ba;
    QTest::newRow("several lines")
        << QByteArray() << u"a\r\n\r\nb"_s << "<html>\r\na\r\n\r\nb\r\n</html>\r\n"_ba;
    QTest::newRow("only a line break")
        << QByteArray() << u"\r\n"_s << "<html>\r\n\r\n\r\n</html>\r\n"_ba;
    QTest::newRow("blanks") << QByteArray() << u"  "_s << "<html>\r\n  \r\n</html>\r\n"_ba;
    QTest::newRow("UTF-8 system, no byte-order mark")
        << QByteArray() << u"日本"_s << "<html>\r\n日本\r\n</html>\r\n"_ba;
    // Once written as a reference: reading a piece back dropped a leading U+FEFF.
    QTest::newRow("UTF-8 system, U+FEFF first") << QByteArray() << u"\uFEFFa"_s
                                                << "<html>\r\n\xEF\xBB\xBF"
                                                   "a\r\n</html>\r\n"_ba;
    QTest::newRow("UTF-8 system, lone surrogate")
        << QByteArray() << QString(QChar(0xD800)) + u'a' << "<html>\r\n&#55296;a\r\n</html>\r\n"_ba;
    QTest::newRow("UTF-8 system, lone surrogates at both ends")
        << QByteArray() << QChar(0xDC00) + u"日"_s + QChar(0xD83D)
        << "<html>\r\n&#56320;日&#55357;\r\n</html>\r\n"_ba;
    // The text was once encoded in pieces of 64 Ki characters.
    const QString a64k(64 * 1024 - 1, u'a');
    QTest::newRow("UTF-8 system, pair across 64 Ki characters")
        << QByteArray() << a64k + u"😀"_s
        << "<html>\r\n" + a64k.toLatin1() + "\xF0\x9F\x98\x80\r\n</html>\r\n";
    QTest::newRow("UTF-8 system, lone surrogate past 64 Ki characters")
        << QByteArray() << a64k + a64k + QChar(0xDC00) + u"日"_s
        << "<html>\r\n" + (a64k + a64k).toLatin1() + "&#56320;日\r\n</html>\r\n";

    const QByteArray cp932(JapaneseCodePage);
    QTest::newRow("code page 932")
        << cp932 << u"日本語"_s << "<html>\r\n\x93\xFA\x96\x7B\x8C\xEA\r\n</html>\r\n"_ba;
    QTest::newRow("code page 932 has them")
        << cp932 << u"\uFF5E①ｶ\\"_s << "<html>\r\n\x81\x60\x87\x40\xB6\\\r\n</html>\r\n"_ba;
    // U+301C, the wave dash, would be read back as U+FF5E.
    QTest::newRow("code page 932 lacks them")
        << cp932 << u"é日😀¥\uFFFD\u301C"_s
        << "<html>\r\n&#233;\x93\xFA&#128512;&#165;&#65533;&#12316;\r\n</html>\r\n"_ba;
    QTest::newRow("code page 932, pairs side by side")
        << cp932 << u"a😀😀"_s << "<html>\r\na&#128512;&#128512;\r\n</html>\r\n"_ba;
    QTest::newRow("code page 932, one missing in a long text")
        << cp932 << QString(1000, u'a') + u'é' + QString(999, u'日')
        << "<html>\r\n" + QByteArray(1000, 'a') + "&#233;" + QByteArray("\x93\xFA").repeated(999) +
               "\r\n</html>\r\n";
    // Invisible by default, so ICU's own escape would drop them.
    QTest::newRow("code page 932, a mark and a joiner")
        << cp932 << u"\uFEFF👨\u200D👩"_s
        << "<html>\r\n&#65279;&#128104;&#8205;&#128105;\r\n</html>\r\n"_ba;
    // U+E000 is code page 932's first character of its own, U+F86F one that
    // ICU writes as № (0x8782).
    QTest::newRow("code page 932, private use")
        << cp932 << u"\uE000\uF86F\U000F0000"_s
        << "<html>\r\n&#57344;&#63599;&#983040;\r\n</html>\r\n"_ba;
    QTest::newRow("code page 932, lone surrogate")
        << cp932 << QString(QChar(0xD800)) + u"日"_s
        << "<html>\r\n&#55296;\x93\xFA\r\n</html>\r\n"_ba;
}

void tst_Files::save()
{
    QFETCH(QByteArray, codePage);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    if (codePage.isEmpty() && !codePageIsUtf8(systemCodePage()))
        QSKIP("the row is written for a system whose code page is UTF-8");

    const QString file = path(u"result.htm"_s);
    const FileResult result =
        saveHtmlFile(file, text, codePage.isEmpty() ? systemCodePage() : codePage.constData());
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(readFile(file), bytes);
}

void tst_Files::saveDeclaringTheCodePage_data()
{
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("UTF-8")
        << "UTF-8"_ba << u"日😀"_s
        << "<html>\r\n<meta charset=\"UTF-8\">\r\n\xE6\x97\xA5\xF0\x9F\x98\x80\r\n"
           "</html>\r\n"_ba;
    QTest::newRow("code page 932 is declared as Shift_JIS")
        << QByteArray(JapaneseCodePage) << u"日😀"_s
        << "<html>\r\n<meta charset=\"Shift_JIS\">\r\n\x93\xFA&#128512;\r\n</html>\r\n"_ba;
    QTest::newRow("an empty line is framed as ever")
        << "UTF-8"_ba << u"\r\n"_s
        << "<html>\r\n<meta charset=\"UTF-8\">\r\n\r\n\r\n</html>\r\n"_ba;
}

// The declaration is a line of its own after <html>; the rest of the file is
// as it is without one.
void tst_Files::saveDeclaringTheCodePage()
{
    QFETCH(QByteArray, codePage);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    const QString file = path(u"declared.htm"_s);
    const FileResult result = saveHtmlFile(file, text, codePage.constData(), true);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(readFile(file), bytes);
    QByteArray undeclared = bytes;
    undeclared.remove(8, undeclared.indexOf(">\r\n", 8) + 3 - 8);
    QCOMPARE(encodeHtmlFile(text, codePage.constData()).value(), undeclared);
}

void tst_Files::saveTextFile_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("abc, nothing added") << u"abc"_s << "abc"_ba;
    QTest::newRow("BBCode, its line breaks as they stand")
        << u"[color=#000000]日[/color]\r\n[color=#FFFFFF]😀[/color]"_s
        << "[color=#000000]\xE6\x97\xA5[/color]\r\n[color=#FFFFFF]\xF0\x9F\x98\x80[/color]"_ba;
    QTest::newRow("no references: a text file is not HTML") << u"é&"_s << "\xC3\xA9&"_ba;
    QTest::newRow("empty line") << u"\r\n"_s << "\r\n"_ba;
}

// The forms that are no HTML are saved as the text alone, in UTF-8 with no
// byte-order mark, through the same safe save.
void tst_Files::saveTextFile()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    const QString file = writeFile(path(u"result.txt"_s), "an older and longer content\r\n"_ba);
    const FileResult result = ::saveTextFile(file, text);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(readFile(file), bytes);
}

void tst_Files::saveReplacesExistingFile()
{
    const QString file = writeFile(path(u"existing.htm"_s), "an older and longer content\r\n"_ba);
    QVERIFY(saveHtmlFile(file, u"abc"_s).ok);
    const QByteArray saved = readFile(file);
    QCOMPARE(saved, "<html>\r\nabc\r\n</html>\r\n"_ba);
    QCOMPARE(saved.size(), 22);
}

void tst_Files::saveKeepsWhatTheFileIs_data()
{
    QTest::addColumn<uint>("owner");
    QTest::addColumn<uint>("group");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<bool>("secondLink");
    QTest::addColumn<bool>("inPlace");

    const uint root = ::geteuid();
    const uint nobody = 65534;
    // Replacing changes nothing here, and a failure would leave the old file.
    QTest::newRow("own file") << root << uint(::getegid()) << 0644u << false << false;
    QTest::newRow("own file, another group") << root << nobody << 0664u << false << false;
    QTest::newRow("own read-only file") << root << uint(::getegid()) << 0444u << false << false;
    QTest::newRow("own file with the set-group-id bit")
        << root << nobody << 02750u << false << false;
    // Another's file stays another's; both names of a file keep showing one file.
    QTest::newRow("another user's file") << nobody << nobody << 0640u << false << true;
    QTest::newRow("file with a second link") << root << uint(::getegid()) << 0644u << true << true;
}

void tst_Files::saveKeepsWhatTheFileIs()
{
    QFETCH(uint, owner);
    QFETCH(uint, group);
    QFETCH(uint, mode);
    QFETCH(bool, secondLink);
    QFETCH(bool, inPlace);
    if (::geteuid() != 0)
        QSKIP("giving files to another user needs root");

    QVERIFY(QDir(m_dir.path()).mkpath(u"kept"_s));
    const QString file =
        writeFile(path(u"kept/result.htm"_s), "an older and longer content\r\n"_ba);
    const QString link = path(u"kept/second.htm"_s);
    QFile::remove(link);
    const QByteArray name = QFile::encodeName(file);
    QCOMPARE(::chown(name.constData(), owner, group), 0);
    QCOMPARE(::chmod(name.constData(), mode), 0);
    if (secondLink)
        QCOMPARE(::link(name.constData(), QFile::encodeName(link).constData()), 0);
    const struct stat before = statOf(file);

    const FileResult result = saveHtmlFile(file, u"abc"_s);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(readFile(file), "<html>\r\nabc\r\n</html>\r\n"_ba);
    const struct stat after = statOf(file);
    QCOMPARE(after.st_mode & 07777, mode);
    QCOMPARE(after.st_uid, owner);
    QCOMPARE(after.st_gid, group);
    QCOMPARE(after.st_nlink, before.st_nlink);
    QCOMPARE(after.st_ino == before.st_ino, inPlace);
    if (secondLink)
        QCOMPARE(readFile(link), "<html>\r\nabc\r\n</html>\r\n"_ba);
    QCOMPARE(QDir(path(u"kept"_s)).entryList(QDir::Files).size(), secondLink ? 2 : 1);
}

void tst_Files::newFileHasTheUsualMode()
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const QString file = path(u"new.htm"_s);
    QFile::remove(file);
    QVERIFY(saveHtmlFile(file, u"abc"_s).ok);
    QCOMPARE(statOf(file).st_mode & 07777, 0666 & ~mask);
}

void tst_Files::saveAsAnotherUser_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason"); // empty: saved

    // nobody's own folder "free"; "fixed" is root's, open to read.
    // Written in place, it would have no copy of its old content beside it.
    QTest::newRow("writable file in a read-only folder")
        << u"fixed/nobody.htm"_s
        << u"元の内容の控え「%1」を作れないので、何も書き込んでいません。\nフォルダーに書き込む権限がありません。"_s;
    QTest::newRow("file of a group the user is not in") << u"free/root-group.htm"_s << QString();
    QTest::newRow("new file in a read-only folder")
        << u"fixed/new.htm"_s << u"フォルダーに書き込む権限がありません。"_s;
    QTest::newRow("another user's file")
        << u"fixed/root.htm"_s << u"書き込みの権限がありません。"_s;
    // A file the user owns but made read-only is not replaced behind its back.
    QTest::newRow("own read-only file")
        << u"free/read-only.htm"_s << u"書き込みの権限がありません。"_s;
    // Once "folder not found".
    QTest::newRow("folder without search permission")
        << u"locked/result.htm"_s << u"フォルダーを開く権限がありません。"_s;
}

void tst_Files::saveAsAnotherUser()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    if (!m_secondUser)
        QSKIP(SecondUserMissing);

    constexpr uid_t Nobody = 65534;
    const auto give = [](const QString &file, uid_t owner, gid_t group, mode_t mode) {
        const QByteArray native = QFile::encodeName(file);
        return ::chown(native.constData(), owner, group) == 0 &&
               ::chmod(native.constData(), mode) == 0;
    };
    const QByteArray old = "the old file\r\n"_ba;
    QVERIFY(QDir(m_dir.path()).mkpath(u"fixed"_s));
    QVERIFY(QDir(m_dir.path()).mkpath(u"free"_s));
    QVERIFY(QDir(m_dir.path()).mkpath(u"locked"_s));
    QFile::remove(path(u"fixed/new.htm"_s));
    QVERIFY(give(path(u"fixed"_s), 0, 0, 0755));
    QVERIFY(give(path(u"free"_s), Nobody, Nobody, 0755));
    QVERIFY(give(path(u"locked"_s), 0, 0, 0700));
    QVERIFY(give(writeFile(path(u"fixed/nobody.htm"_s), old), Nobody, Nobody, 0644));
    QVERIFY(give(writeFile(path(u"fixed/root.htm"_s), old), 0, 0, 0644));
    QVERIFY(give(writeFile(path(u"free/root-group.htm"_s), old), Nobody, 0, 0664));
    QVERIFY(give(writeFile(path(u"free/read-only.htm"_s), old), Nobody, Nobody, 0444));
    QVERIFY(give(writeFile(path(u"locked/result.htm"_s), old), 0, 0, 0644));

    const QString file = path(name);
    const bool existed = QFileInfo::exists(file);
    struct stat before {
    };
    if (existed)
        before = statOf(file);
    const FileResult result = asNobody([&file] { return saveHtmlFile(file, u"abc"_s); });
    if (reason.contains(u"%1"_s))
        reason = reason.arg(QDir::toNativeSeparators(path(u"fixed/.nobody.htm.quorvane-backup"_s)));
    if (reason.isEmpty()) {
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(readFile(file), "<html>\r\nabc\r\n</html>\r\n"_ba);
        const struct stat after = statOf(file);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_gid, before.st_gid);
        QCOMPARE(after.st_mode, before.st_mode);
    } else {
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(reason), qPrintable(result.error));
        QCOMPARE(QFileInfo::exists(file), existed);
        if (existed)
            QCOMPARE(readFile(file), old);
    }
    // Neither a new file nor a copy of the old content is left beside it.
    const QStringList beside = QFileInfo(file).dir().entryList(QDir::Files | QDir::Hidden);
    QVERIFY2(beside.filter(u".quorvane-"_s).isEmpty(), qPrintable(beside.join(u' ')));
}

void tst_Files::saveThroughSymlink_data()
{
    QTest::addColumn<uint>("folderMode");
    QTest::addColumn<uint>("folderOwner");
    QTest::addColumn<uint>("linkOwner");
    QTest::addColumn<QByteArray>("linkTarget"); // to the file "target.htm", beside the folder
    QTest::addColumn<bool>("followed");

    const uint me = ::geteuid();
    const uint nobody = 65534;
    QTest::newRow("link") << 0755u << me << me << "../target.htm"_ba << true;
    QTest::newRow("link by its full path") << 0755u << me << me << QByteArray() << true;
    QTest::newRow("link to a link") << 0755u << me << me << "second"_ba << true;
    QTest::newRow("link to a file not yet there")
        << 0755u << me << me << "../absent.htm"_ba << true;
    QTest::newRow("another's link in an ordinary folder")
        << 0755u << me << nobody << "../target.htm"_ba << true;
    // As in /tmp: followed only by its owner or where the folder's owner made it.
    QTest::newRow("another's link in a shared folder")
        << 01777u << me << nobody << "../target.htm"_ba << false;
    QTest::newRow("own link in a shared folder")
        << 01777u << me << me << "../target.htm"_ba << true;
    QTest::newRow("the folder owner's link in a shared folder")
        << 01777u << nobody << nobody << "../target.htm"_ba << true;
    QTest::newRow("another's link in a world-writable folder, not sticky")
        << 0777u << me << nobody << "../target.htm"_ba << true;
    QTest::newRow("another's link in a sticky folder, not world-writable")
        << 01775u << me << nobody << "../target.htm"_ba << true;
}

void tst_Files::saveThroughSymlink()
{
    QFETCH(uint, folderMode);
    QFETCH(uint, folderOwner);
    QFETCH(uint, linkOwner);
    QFETCH(QByteArray, linkTarget);
    QFETCH(bool, followed);
    if ((folderOwner != ::geteuid() || linkOwner != ::geteuid()) && ::geteuid() != 0)
        QSKIP("giving links to another user needs root");

    QDir(path(u"links"_s)).removeRecursively();
    QVERIFY(QDir(m_dir.path()).mkpath(u"links"_s));
    const QByteArray folder = QFile::encodeName(path(u"links"_s));
    const QString target = writeFile(path(u"target.htm"_s), "the old file\r\n"_ba);
    QFile::remove(path(u"absent.htm"_s));
    if (linkTarget.isEmpty())
        linkTarget = QFile::encodeName(target);
    const QByteArray link = folder + "/link.htm";
    QCOMPARE(::symlink(linkTarget.constData(), link.constData()), 0);
    QCOMPARE(::symlink("../target.htm", (folder + "/second").constData()), 0);
    QCOMPARE(::lchown(link.constData(), linkOwner, linkOwner), 0);
    QCOMPARE(::chown(folder.constData(), folderOwner, folderOwner), 0);
    QCOMPARE(::chmod(folder.constData(), folderMode), 0);

    const QString written = linkTarget.contains("absent") ? path(u"absent.htm"_s) : target;
    const FileResult result = saveHtmlFile(QFile::decodeName(link), u"abc"_s);
    QVERIFY(QFileInfo(QFile::decodeName(link)).isSymLink());
    if (followed) {
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(readFile(written), "<html>\r\nabc\r\n</html>\r\n"_ba);
    } else {
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(u"シンボリックリンク"_s), qPrintable(result.error));
        QCOMPARE(readFile(target), "the old file\r\n"_ba);
    }
    QCOMPARE(
        QDir(path(u"links"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
        (QStringList{u"link.htm"_s, u"second"_s}));
}

void tst_Files::fileNamesThatAreNotUtf8_data()
{
    QTest::addColumn<QByteArray>("name"); // in m_dir
    QTest::addColumn<QString>("shown");   // as a message shows it

    QTest::newRow("UTF-8") << "日本.txt"_ba << u"日本.txt"_s;
    QTest::newRow("a stray byte") << "a\xFF.txt"_ba << u"a\uFFFD.txt"_s;
    // A name written on Japanese Windows, from an archive: 日本 in code page 932.
    QTest::newRow("code page 932") << "\x93\xFA\x96\x7B.txt"_ba << u"\uFFFD\uFFFD\uFFFD{.txt"_s;
    QTest::newRow("UTF-8 cut off") << "\xE6\x97"_ba << u"\uFFFD\uFFFD"_s;
    QTest::newRow("an encoded surrogate") << "\xED\xB2\x80.txt"_ba << u"\uFFFD\uFFFD\uFFFD.txt"_s;
    QTest::newRow("UTF-8 and not") << "日本\x80語"_ba << u"日本\uFFFD語"_s;
}

// Bytes that are not UTF-8 come back from the name Qt holds, so such a file
// loads and is saved under its own name, and a message shows the bytes as
// U+FFFD, never as the lone surrogates that carry them.
void tst_Files::fileNamesThatAreNotUtf8()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    const QByteArray folder = QFile::encodeName(m_dir.path()) + "/names";
    QVERIFY(QDir().mkpath(QFile::decodeName(folder)));
    const QByteArray native = folder + '/' + name;
    const QString path = fileNameFromNative(native);
    QCOMPARE(nativeFileName(path), native);
    QCOMPARE(fileNameFromUrl(QUrl::fromEncoded("file://" + native.toPercentEncoding("/"))), path);

    const auto removed = qScopeGuard([&native] { ::unlink(native.constData()); });
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "a\n", 2), 2);
    ::close(fd);
    const FileResult loaded = loadSourceFile(path);
    QVERIFY2(loaded.ok, qPrintable(loaded.error));
    QCOMPARE(loaded.text, u"a\r\n"_s);
    const FileResult saved = saveHtmlFile(path, u"abc"_s);
    QVERIFY2(saved.ok, qPrintable(saved.error));
    struct stat info;
    QCOMPARE(::stat(native.constData(), &info), 0);
    QCOMPARE(info.st_size, 22);

    const QString missing = fileNameFromNative(native + "\xFF/x.txt");
    const FileResult failed = loadSourceFile(missing);
    QVERIFY(!failed.ok);
    const QString whole =
        QDir::toNativeSeparators(m_dir.path() + u"/names/"_s) + shown + u"\uFFFD/x.txt"_s;
    QVERIFY2(failed.error.startsWith(u"ファイル「%1」を読み込めませんでした。\n"_s.arg(whole)),
             qPrintable(failed.error));
    QVERIFY(std::none_of(failed.error.begin(), failed.error.end(),
                         [](QChar c) { return c.isSurrogate(); }));
    // Qt's own name for it would lose the bytes: another file, or none.
    if (!name.isValidUtf8())
        QVERIFY(QFile::encodeName(QFile::decodeName(native)) != native);
}

void tst_Files::saveFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");

    QTest::newRow("no name") << QString() << u"ファイル名がありません。"_s;
    QTest::newRow("missing folder") << u"absent/result.htm"_s << u"フォルダーが見つかりません。"_s;
    QTest::newRow("folder as the name") << u"folder"_s << u"同じ名前のフォルダーがあります。"_s;
    QTest::newRow("pipe") << u"pipe"_s << u"通常のファイルではありません。"_s;
    // Written in place, as a device cannot be replaced: a real full disk.
    QTest::newRow("disk full") << u"/dev/full"_s
                               << u"書き込みに失敗しました。ディスクに空きがありません。"_s;
    // Once "folder not found" or a replaced link.
    QTest::newRow("symbolic link loop") << u"loop"_s << u"シンボリックリンクの階層が多すぎます。"_s;
    QTest::newRow("folder through a link loop")
        << u"loop/result.htm"_s << u"シンボリックリンクの階層が多すぎます。"_s;
}

void tst_Files::saveFailures()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);

    const QStringList before =
        QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    const QString file = path(name);
    const FileResult result = saveHtmlFile(file, u"abc"_s);
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(reason), qPrintable(result.error));
    if (!file.isEmpty())
        QVERIFY2(result.error.startsWith(u"ファイル「%1」に保存できませんでした。\n"_s.arg(
                     QDir::toNativeSeparators(file))),
                 qPrintable(result.error));
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             before);
    QVERIFY(QFileInfo(path(u"folder"_s)).isDir());
    QVERIFY(QFileInfo(path(u"loop"_s)).isSymLink());
    QVERIFY(QFileInfo::exists(u"/dev/full"_s) && !QFileInfo(u"/dev/full"_s).isFile());
}

void tst_Files::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<bool>("secondLink");
    QTest::newRow("replaced") << false;
    // Written in place: the room is reserved before the old content is touched.
    QTest::newRow("written in place") << true;
}

void tst_Files::failedWriteKeepsOldFile()
{
    QFETCH(bool, secondLink);

    // A file size limit fails a write for root as for anyone.
    QDir(path(u"full"_s)).removeRecursively();
    QVERIFY(QDir(m_dir.path()).mkpath(u"full"_s));
    const QString file = writeFile(path(u"full/kept.htm"_s), "the old file\r\n"_ba);
    if (secondLink)
        QCOMPARE(::link(QFile::encodeName(file).constData(),
                        QFile::encodeName(path(u"full/second.htm"_s)).constData()),
                 0);
    rlimit previous{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 4096;
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const FileResult result = saveHtmlFile(file, QString(100000, u'x'));
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!result.ok);
    QVERIFY2(result.error.endsWith(u"書き込みに失敗しました。ファイルの大きさの上限を超えます。"_s),
             qPrintable(result.error));
    QCOMPARE(readFile(file), "the old file\r\n"_ba);
    // and no half-written new file beside it
    QCOMPARE(QDir(path(u"full"_s)).entryList(QDir::Files).size(), secondLink ? 2 : 1);
}

QTEST_GUILESS_MAIN(tst_Files)
#include "tst_files.moc"
