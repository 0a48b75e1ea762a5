#include "app/startup.h"

#include "core/backgroundjob.h"
#include "ui/accessibility.h"
#include "ui/version.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QSettings>
#include <QStringList>
#include <QTranslator>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

void setUpApplication()
{
#ifdef __GLIBC__
    // A load or a conversion takes and gives back tens of megabytes at a time.
    // glibc would raise its threshold for mapping an allocation apart to the
    // size of the largest one given back, and keep the texts of earlier loads
    // in its heaps afterwards, so that every load took more memory; a fixed
    // threshold gives every large buffer back to the system.
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
#endif
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setApplicationVersion(ProgramVersion);
    // Lets a Wayland dock match the window to the installed desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.quorvane.quorvane"));
    // Ignored, so that a write beyond the file-size limit (ulimit -f) fails
    // with EFBIG, which the save reports; the signal would end the program,
    // and the two boxes' texts with it.
    std::signal(SIGXFSZ, SIG_IGN);
    installFontSubstitutions();
    installQtTranslations();
    installAccessibility();
    BackgroundJob::prepareThreads();

    // Qt's own dialogs remember things in QtProject.conf in the user's
    // settings folder (the colour chooser its custom colours, the file dialog
    // its last folder and history) and read them back in the next run. The
    // program saves nothing: Qt is told to keep that file below /dev/null,
    // where no folder can ever be made, so it is neither read nor written.
    // Within a run the dialogs still remember.
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
}

void installFontSubstitutions()
{
    // IPA P Gothic is drawn to the proportional metrics of the design's face.
    QFont::insertSubstitutions(
        QStringLiteral("ＭＳ Ｐゴシック"),
        QStringList{QStringLiteral("IPAPGothic"), QStringLiteral("IPAPゴシック")});
    QFont::insertSubstitutions(QStringLiteral("Comic Sans MS"),
                               QStringList{QStringLiteral("Comic Neue")});
}

namespace {

// Qt 6 asks for the file types of its file dialog ("Folder", "%1 File") under
// the name of a class that Qt's Japanese translation does not know yet; the
// translation holds the same words under the file dialog's own name.
class MovedWords : public QTranslator
{
public:
    MovedWords(const QTranslator *qt, QObject *parent)
        : QTranslator(parent)
        , m_qt(qt)
    {}

    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *source, const char *disambiguation,
                      int n) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return QString();
        return m_qt->translate("QFileDialog", source, disambiguation, n);
    }

private:
    const QTranslator *m_qt;
};

} // namespace

bool installQtTranslations()
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_ja"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    if (!QCoreApplication::installTranslator(translator))
        return false;
    // Asked before the translation itself, and silent on every other word.
    return QCoreApplication::installTranslator(
        new MovedWords(translator, QCoreApplication::instance()));
}

const char *const NoDisplayMessage =
    "画面に接続できません。Quorvane はデスクトップ (X11 か Wayland) の中で起動してください。";

namespace {

// What the platform said while the application object was made.
QtMessageHandler passedOn = nullptr;
QList<std::pair<QtMsgType, QString>> *held = nullptr;

void watchDisplayMessages(QtMsgType type, const QMessageLogContext &context,
                          const QString &message)
{
    if (type != QtFatalMsg) {
        const QString category = QString::fromLatin1(context.category ? context.category : "");
        const bool named = !category.isEmpty() && category != QLatin1String("default");
        held->append({type, named ? category + QLatin1String(": ") + message : message});
        return;
    }
    // Qt gives up on the platform: its reasons are the warnings it gave.
    QStringList reasons;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        reasons << QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
    for (const auto &warning : std::as_const(*held))
        reasons << warning.second.trimmed();
    if (reasons.isEmpty())
        reasons << message.trimmed();
    std::fprintf(stderr, "%s\nquorvane: cannot connect to a display: %s\n", NoDisplayMessage,
                 qPrintable(reasons.join(QLatin1String("; "))));
    std::fflush(stderr);
    // Now, before Qt's abort: there is nothing yet to close or save.
    std::_Exit(1);
}

} // namespace

void watchForDisplay()
{
    held = new QList<std::pair<QtMsgType, QString>>;
    passedOn = qInstallMessageHandler(watchDisplayMessages);
}

void endDisplayWatch()
{
    qInstallMessageHandler(passedOn);
    // A display was found: what the platform said is told as usual.
    for (const auto &warning : std::as_const(*held))
        qt_message_output(warning.first, QMessageLogContext(), warning.second);
    delete held;
    held = nullptr;
}
