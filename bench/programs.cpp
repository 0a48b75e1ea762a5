/*
 * Builds the command line and environment of each program that the benchmarks start, and measures
 * the real main window so that the others can be given its sizes and font. Programs started
 * without a font share one temporary home for the whole process; those given a font get a home per
 * font, emptied and refilled before each start. The sizes come from a Form1 built once, on the
 * first call that asks for them, which needs a QApplication to exist by then.
 */
#include "programs.h"

#include "app/form1.h"
#include "gradient/appstate.h"

#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QTemporaryDir>

#include <map>
#include <memory>

std::vector<std::string> benchEnvironment()
{
    // Static, so that the folder outlives every program started in it and is removed when the
    // benchmark process exits.
    static QTemporaryDir home;
    static const std::string path = home.path().toStdString();
    for (const char *folder : {".config", ".local/share", ".cache", "runtime"})
        QDir(home.path()).mkpath(QString::fromLatin1(folder));
    // The XDG specification wants the runtime folder open to its owner alone.
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // GTK programs keep their settings in memory, and blink no cursor that
    // would count as a paint.
    QDir(home.path()).mkpath(QStringLiteral(".config/gtk-3.0"));
    QFile settings(home.filePath(QStringLiteral(".config/gtk-3.0/settings.ini")));
    if (settings.open(QIODevice::WriteOnly))
        settings.write("[Settings]\ngtk-cursor-blink=false\n");
    // The entries replace inherited variables of the same name in XDriver::start. The xcb platform
    // makes Qt programs open X windows, the only kind that the driver can watch.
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
    // The order is the one that bare.cpp reads: mode, width, height, file. Without a mode, as in
    // bareWindowProgram, the width comes first.
    return {{QUORVANE_BARE_PROGRAM, mode, std::to_string(size.width()),
             std::to_string(size.height()), file.toStdString()},
            benchEnvironment()};
}

namespace {

// A home of its own in which featherpad (its QSettings file) and mousepad
// (GSettings, from a key file instead of memory) show their text in the font;
// made anew for each start, so that nothing a run leaves (mousepad keeps its
// window's state in the key file) changes the next.
std::vector<std::string> environmentWithFont(const QFont &font)
{
    // Keyed by the font's full description, so each font keeps one home path for the whole run.
    static std::map<QString, std::unique_ptr<QTemporaryDir>> homes;
    std::unique_ptr<QTemporaryDir> &home = homes[font.toString()];
    if (!home)
        home = std::make_unique<QTemporaryDir>();
    QDir dir(home->path());
    // Deletes the folder itself as well; the mkpath calls below make it again at the same path. A
    // program still running in this home would lose its files, so the last one must have been
    // stopped.
    dir.removeRecursively();
    for (const char *folder : {".config/featherpad", ".config/glib-2.0/settings", ".config/gtk-3.0",
                               ".local/share", ".cache", "runtime"})
        dir.mkpath(QString::fromLatin1(folder));
    QFile::setPermissions(home->filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    auto write = [&](const char *name, const QString &text) {
        QFile file(home->filePath(QString::fromLatin1(name)));
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
            qFatal("cannot write %s", name);
    };
    const QString family = font.family();
    const double points = font.pointSizeF();
    // featherpad is a Qt 5 program: its font as Qt 5 writes one.
    write(".config/featherpad/fp.conf",
          QStringLiteral("[text]\nfont=\"%1,%2,-1,5,50,0,0,0,0,0\"\n").arg(family).arg(points));
    write(".config/glib-2.0/settings/keyfile",
          QStringLiteral("[org/xfce/mousepad/preferences/view]\n"
                         "use-default-monospace-font=false\nfont-name='%1 %2'\n")
              .arg(family)
              .arg(points));
    write(".config/gtk-3.0/settings.ini", QStringLiteral("[Settings]\ngtk-cursor-blink=false\n"));
    std::vector<std::string> environment;
    for (const std::string &variable : benchEnvironment()) {
        if (variable.rfind("GSETTINGS_BACKEND=", 0) != 0)
            environment.push_back(variable);
    }
    const std::string path = home->path().toStdString();
    for (const std::string &variable :
         {"HOME=" + path, "XDG_CONFIG_HOME=" + path + "/.config",
          "XDG_DATA_HOME=" + path + "/.local/share", "XDG_CACHE_HOME=" + path + "/.cache",
          "XDG_RUNTIME_DIR=" + path + "/runtime", std::string("GSETTINGS_BACKEND=keyfile")}) {
        // Keeps the equals sign, so that HOME= matches that variable alone and not a longer name
        // that begins the same way.
        const std::string name = variable.substr(0, variable.find('=') + 1);
        // The shared home's entry goes before the new one is added, so each name stands once in
        // the list and it is clear which value counts.
        std::erase_if(environment, [&](const std::string &v) { return v.rfind(name, 0) == 0; });
        environment.push_back(variable);
    }
    return environment;
}

std::optional<XDriver::Program> installed(const char *path, const std::optional<QFont> &font)
{
    // A missing program gives nothing instead of an error, and ready() then skips its benchmark as
    // not installed.
    if (!QFileInfo(QString::fromLatin1(path)).isExecutable())
        return std::nullopt;
    return XDriver::Program{{path}, font ? environmentWithFont(*font) : benchEnvironment()};
}

} // namespace

std::optional<XDriver::Program> featherpadProgram(const std::optional<QFont> &font)
{
    return installed("/usr/bin/featherpad", font);
}

std::optional<XDriver::Program> mousepadProgram(const std::optional<QFont> &font)
{
    return installed("/usr/bin/mousepad", font);
}

namespace {

struct Sizes {
    QSize window, source, result;
    QFont sourceFont;
};

const Sizes &sizes()
{
    // Measured once and kept, since building and showing the form is costly. The form is gone
    // afterwards; only its figures remain.
    static const Sizes measured = [] {
        AppState state;
        Form1 form(state);
        form.show(); // laid out for its client area
        form.hide();
        // QFontInfo tells the face that is really used, which can differ from the one asked for.
        // The other programs are given that face by name.
        const QFontInfo face(form.Text1->font());
        QFont font(face.family());
        font.setPointSizeF(face.pointSizeF());
        return Sizes{form.size(), form.Text1->size(), form.Text2->size(), font};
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

QFont sourceBoxFont()
{
    return sizes().sourceFont;
}
