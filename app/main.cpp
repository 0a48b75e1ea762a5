#include "app/form1.h"
#include "app/startup.h"
#include "core/backgroundjob.h"
#include "gradient/appstate.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char *argv[])
{
    watchForDisplay();
    QApplication app(argc, argv);
    endDisplayWatch();
    setUpApplication();

    AppState state;
    auto form = std::make_unique<Form1>(state);
    form->show();
    const int status = QApplication::exec();
    if (BackgroundJob::unfinishedWorks() > 0) {
        // A job's work may be a read or a write that a share holds, which
        // nothing can stop and nothing may wait for: the windows go, then the
        // program, without the clean-up that would wait for it. A save cut
        // short leaves the old file as it was.
        form.reset();
        QCoreApplication::processEvents();
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
