#include "files/codepage.h"
#include "files/htmlfile.h"
#include "files/sourcefile.h"
#include "fixturefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;

// Loading and saving on small files in a temporary folder. The failures are
// ones that really happen even to root, who may read and write anything that
// permission bits guard.
class tst_Files : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void load_data();
    void load();
    void loadOnCodePage932System_data();
    void loadOnCodePage932System();
    void loadFailures_data();
    void loadFailures();

    void save_data();
    void save();
    void saveReplacesExistingFile();
    void saveFailures_data();
    void saveFailures();
    void failedWriteKeepsOldFile();

private:
    QString path(const QString &name) const;

    QTemporaryDir m_dir;
};

void tst_Files::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkdir(u"folder"_s));
#ifdef Q_OS_UNIX
    QCOMPARE(::mkfifo(QFile::encodeName(path(u"pipe"_s)).constData(), 0600), 0);
#endif
    // Sparse: they take no room and are refused before a byte is read.
    for (const auto &[name, size] : {std::pair{u"large64"_s, MaxSourceFileSize + 1},
                                     std::pair{u"large65"_s, qint64(65) * 1024 * 1024}}) {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size));
    }
}

QString tst_Files::path(const QString &name) const
{
    if (name.isEmpty() || QFileInfo(name).isAbsolute())
        return name;
    return m_dir.filePath(name);
}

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

    // 日本語, 表 and ソ (second bytes that are backslashes), half-width kana,
    // ① of the NEC extension and ～, which code page 932 maps to U+FF5E.
    QTest::newRow("code page 932 Japanese")
        << "\x93\xFA\x96\x7B\x8C\xEA\r\n\x95\x5C\x83\x5C\xB6\xC5\r\n\x87\x40\x81\x60"_ba
        << u"日本語\r\n表ソｶﾅ\r\n①\uFF5E\r\n"_s;
    QTest::newRow("code page 932, CR and LF") << "\x93\xFA\r\x96\x7B\n"_ba << u"日\r\n本\r\n"_s;

    // Past the first 64 KiB, which tell UTF-8 from code page 932 before the
    // whole is decoded.
    const QByteArray ascii(64 * 1024 - 1, 'a');
    QTest::newRow("UTF-8 character across 64 KiB")
        << ascii + "\xE6\x97\xA5\r\n"_ba << QString::fromLatin1(ascii) + u"日\r\n"_s;
    QTest::newRow("code page 932 within the first 64 KiB")
        << "\x93\xFA\r\n"_ba + ascii << u"日\r\n"_s + QString::fromLatin1(ascii) + u"\r\n"_s;
    QTest::newRow("code page 932 after 64 KiB")
        << ascii + "\r\n\x93\xFA"_ba << QString::fromLatin1(ascii) + u"\r\n日\r\n"_s;
    // Whole code page 932 too, as 譌･譛ｬ隱橸ｿｽ.
    QTest::newRow("UTF-8 with a replacement character of its own")
        << "日本語\xEF\xBF\xBD"_ba << u"日本語\uFFFD\r\n"_s;

    // UTF-8 is decoded as it is read, in pieces of 1 MiB; what turns out
    // otherwise is read again whole.
    const QByteArray mib(1024 * 1024, 'a');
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
        << "\xEF\xBB\xBF"_ba + mib + "\x93\xFA"_ba << mibText + u"\uFFFD\uFFFD\r\n"_s;

    // Neither UTF-8 nor code page 932: every bad byte is marked.
    QTest::newRow("invalid bytes") << "a\xFF\r\nb"_ba << u"a\uFFFD\r\nb\r\n"_s;
    QTest::newRow("UTF-8 cut off in the last character") << "日本\xE6"_ba << u"日本\uFFFD\r\n"_s;
    // 日 whole, then the first byte of 本: not read as code page 932 short of a character.
    QTest::newRow("code page 932 cut off in the last character")
        << "\x93\xFA\x96"_ba << u"\uFFFD\uFFFD\uFFFD\r\n"_s;
    QTest::newRow("byte-order mark, then code page 932")
        << "\xEF\xBB\xBF\x93\xFA"_ba << u"\uFFFD\uFFFD\r\n"_s;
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

void tst_Files::loadOnCodePage932System_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("code page 932") << "\x93\xFA\x96\x7B\n"_ba << u"日本\r\n"_s;
    QTest::newRow("UTF-8 with byte-order mark") << "\xEF\xBB\xBF日本\n"_ba << u"日本\r\n"_s;
}

void tst_Files::loadOnCodePage932System()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(decodeSourceText(bytes, JapaneseCodePage), text);
}

void tst_Files::loadFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");

    QTest::newRow("no name") << QString() << u"ファイル名がありません。"_s;
    QTest::newRow("missing file") << u"absent.txt"_s << u"ファイルが見つかりません。"_s;
    QTest::newRow("missing folder") << u"absent/source.txt"_s << u"フォルダーが見つかりません。"_s;
    QTest::newRow("folder as the name") << u"folder"_s << u"フォルダーです。"_s;
    QTest::newRow("just over the limit")
        << u"large64"_s << u"ファイルが大きすぎます（64 MiB まで）。"_s;
    QTest::newRow("65 MiB") << u"large65"_s << u"ファイルが大きすぎます（64 MiB まで）。"_s;
#ifdef Q_OS_UNIX
    // Opening a pipe would wait for a writer; a device may never end.
    QTest::newRow("pipe") << u"pipe"_s << u"通常のファイルではありません。"_s;
    QTest::newRow("endless device") << u"/dev/zero"_s << u"通常のファイルではありません。"_s;
#endif
#ifdef Q_OS_LINUX
    // A regular file that opens but cannot be read at its start.
    QTest::newRow("read error") << u"/proc/self/mem"_s << u"読み取りに失敗しました（"_s;
#endif
}

void tst_Files::loadFailures()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);

    const QString file = path(name);
    const FileResult result = loadSourceFile(file);
    QVERIFY(!result.ok);
    QVERIFY(result.text.isEmpty());
    QVERIFY2(result.error.contains(reason), qPrintable(result.error));
    if (!file.isEmpty())
        QVERIFY2(result.error.startsWith(u"ファイル「%1」を読み込めませんでした。\n"_s.arg(
                     QDir::toNativeSeparators(file))),
                 qPrintable(result.error));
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
    // The text is encoded in pieces of 64 Ki characters.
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
    QTest::newRow("code page 932 lacks them")
        << cp932 << u"é日😀¥\uFFFD"_s
        << "<html>\r\n&#233;\x93\xFA&#128512;&#165;&#65533;\r\n</html>\r\n"_ba;
    QTest::newRow("code page 932, pairs side by side")
        << cp932 << u"a😀😀"_s << "<html>\r\na&#128512;&#128512;\r\n</html>\r\n"_ba;
    QTest::newRow("code page 932, one missing in a long text")
        << cp932 << QString(1000, u'a') + u'é' + QString(999, u'日')
        << "<html>\r\n" + QByteArray(1000, 'a') + "&#233;" + QByteArray("\x93\xFA").repeated(999) +
               "\r\n</html>\r\n";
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

void tst_Files::saveReplacesExistingFile()
{
    const QString file = writeFile(path(u"existing.htm"_s), "an older and longer content\r\n"_ba);
    QVERIFY(saveHtmlFile(file, u"abc"_s).ok);
    const QByteArray saved = readFile(file);
    QCOMPARE(saved, "<html>\r\nabc\r\n</html>\r\n"_ba);
    QCOMPARE(saved.size(), 22);
}

void tst_Files::saveFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");

    QTest::newRow("no name") << QString() << u"ファイル名がありません。"_s;
    QTest::newRow("missing folder") << u"absent/result.htm"_s << u"フォルダーが見つかりません。"_s;
    QTest::newRow("folder as the name") << u"folder"_s << u"同じ名前のフォルダーがあります。"_s;
#ifdef Q_OS_UNIX
    QTest::newRow("pipe") << u"pipe"_s << u"通常のファイルではありません。"_s;
#endif
#ifdef Q_OS_LINUX
    // Written in place, as a device cannot be replaced: a real full disk.
    QTest::newRow("disk full") << u"/dev/full"_s
                               << u"書き込みに失敗しました。ディスクに空きがありません。"_s;
#endif
}

void tst_Files::saveFailures()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);

    const QStringList before =
        QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const QString file = path(name);
    const FileResult result = saveHtmlFile(file, u"abc"_s);
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(reason), qPrintable(result.error));
    if (!file.isEmpty())
        QVERIFY2(result.error.startsWith(u"ファイル「%1」に保存できませんでした。\n"_s.arg(
                     QDir::toNativeSeparators(file))),
                 qPrintable(result.error));
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QVERIFY(QFileInfo(path(u"folder"_s)).isDir());
#ifdef Q_OS_LINUX
    QVERIFY(QFileInfo::exists(u"/dev/full"_s) && !QFileInfo(u"/dev/full"_s).isFile());
#endif
}

void tst_Files::failedWriteKeepsOldFile()
{
#ifdef Q_OS_UNIX
    // A file size limit fails a write for root as for anyone.
    const QString file = writeFile(path(u"kept.htm"_s), "the old file\r\n"_ba);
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
    QVERIFY2(result.error.contains(u"書き込みに失敗しました（"_s), qPrintable(result.error));
    QCOMPARE(readFile(file), "the old file\r\n"_ba);
    // and no half-written new file beside it
    QCOMPARE(QDir(m_dir.path()).entryList({u"kept.htm*"_s}, QDir::Files),
             QStringList{u"kept.htm"_s});
#else
    QSKIP("needs a file size limit");
#endif
}

QTEST_GUILESS_MAIN(tst_Files)
#include "tst_files.moc"
