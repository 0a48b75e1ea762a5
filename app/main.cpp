#include "app/appstate.h"
#include "app/fonts.h"
#include "app/form1.h"
#include "app/translations.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setApplicationVersion(QStringLiteral("2.05"));
    installFontSubstitutions();
    installQtTranslations();

    AppState state;
    Form1 form(state);
    form.show();
    return QApplication::exec();
}
