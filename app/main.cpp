#include "app/form1.h"
#include "ui/appstate.h"
#include "ui/fonts.h"
#include "ui/translations.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setApplicationVersion(QStringLiteral("2.05"));
    // Lets a Wayland dock match the window to the installed desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.quorvane.quorvane"));
    installFontSubstitutions();
    installQtTranslations();

    AppState state;
    Form1 form(state);
    form.show();
    return QApplication::exec();
}
