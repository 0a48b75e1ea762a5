#include "app/startup.h"

#include "ui/version.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QSettings>
#include <QStringList>
#include <QTranslator>

#include <csignal>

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

bool installQtTranslations()
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_ja"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
