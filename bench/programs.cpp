#include "programs.h"

#include "app/form1.h"
#include "gradient/appstate.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

std::vector<std::string> benchEnvironment()
{
    static QTemporaryDir home;
    static const std::string path = home.path().toStdString();
    for (const char *folder : {".config", ".local/share", ".cache", "runtime"})
        QDir(home.path()).mkpath(QString::fromLatin1(folder));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // GTK programs keep their settings in memory, and blink no cursor that
    // would count as a paint.
    QDir(home.path()).mkpath(QStringLiteral(".config/gtk-3.0"));
    QFile settings(home.filePath(QStringLiteral(".config/gtk-3.0/settings.ini")));
    if (settings.open(QIODevice::WriteOnly))
        settings.write("[Settings]\ngtk-cursor-blink=false\n");
    return {"HOME=" + path,
            "XDG_CONFIG_HOME=" + path + "/.config",
            "XDG_DATA_HOME=" + path + "/.local/share",
            "XDG_CACHE_HOME=" + path + "/.cache",
            "XDG_RUNTIME_DIR=" + path + "/runtime",
            "GSETTINGS_BACKEND=memory",
            "NO_AT_BRIDGE=1",
            "QT_QPA_PLATFORM=xcb"};
}

XDriver::Program quorvaneProgram()
{
    // Another build of the program, an earlier one for instance, when named.
    const QString program =
        qEnvironmentVariable("QUORVANE_BENCH_PROGRAM", QStringLiteral(QUORVANE_PROGRAM));
    return {{program.toStdString()}, benchEnvironment()};
}

XDriver::Program lookalikeProgram()
{
    return {{QUORVANE_LOOKALIKE_PROGRAM}, benchEnvironment()};
}

XDriver::Program bareWindowProgram(QSize size)
{
    return {{QUORVANE_BARE_PROGRAM, std::to_string(size.width()), std::to_string(size.height())},
            benchEnvironment()};
}

XDriver::Program bareBoxProgram(const char *mode, QSize size, const QString &file)
{
    return {{QUORVANE_BARE_PROGRAM, mode, std::to_string(size.width()),
             std::to_string(size.height()), file.toStdString()},
            benchEnvironment()};
}

namespace {

std::optional<XDriver::Program> installed(const char *path)
{
    if (!QFileInfo(QString::fromLatin1(path)).isExecutable())
        return std::nullopt;
    return XDriver::Program{{path}, benchEnvironment()};
}

} // namespace

std::optional<XDriver::Program> featherpadProgram()
{
    return installed("/usr/bin/featherpad");
}

std::optional<XDriver::Program> mousepadProgram()
{
    return installed("/usr/bin/mousepad");
}

namespace {

struct Sizes {
    QSize window, source, result;
};

const Sizes &sizes()
{
    static const Sizes measured = [] {
        AppState state;
        Form1 form(state);
        form.show(); // laid out for its client area
        form.hide();
        return Sizes{form.size(), form.Text1->size(), form.Text2->size()};
    }();
    return measured;
}

} // namespace

QSize mainWindowSize()
{
    return sizes().window;
}

QSize sourceBoxSize()
{
    return sizes().source;
}

QSize resultBoxSize()
{
    return sizes().result;
}
