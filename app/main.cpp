/*
 * Sets up the application, then runs the main window until the event loop exits.
 */
#include "app/form1.h"
#include "app/startup.h"
#include "ui/appstate.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    watchForDisplay();
    QApplication app(argc, argv);
    endDisplayWatch();
    setUpApplication();

    // Declared before the form, which keeps a reference to it, so destroyed after it.
    AppState state;
    Form1 form(state);
    form.show();
    return QApplication::exec();
}
