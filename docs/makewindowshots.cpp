// Makes the README's pictures of the windows beyond the design, the preview,
// 保存形式 and グラデーション, as the screen shows them under the desktop's scale and theme
// (scripts/screenshots.sh runs it at twice the scale and under a dark theme):
// the real windows after a conversion, each grabbed once it is drawn.
#include "app/form1.h"
#include "app/form5.h"
#include "app/startup.h"
#include "dialogs/form4.h"
#include "gradient/appstate.h"
#include "preview/previewwindow.h"
#include "sample.h"

#include <QAction>
#include <QApplication>
#include <QPixmap>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    setUpApplication();
    if (argc != 3) {
        qWarning("usage: makewindowshots FOLDER SUFFIX");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString suffix = QString::fromLocal8Bit(argv[2]);
    auto save = [&](QWidget *window, const char *name) {
        return window->grab().save(folder + QLatin1Char('/') + QLatin1String(name) +
                                   QLatin1Char('-') + suffix + QLatin1String(".png"));
    };

    AppState state;
    Form1 form(state);
    form.show();
    convertSample(form);
    form.preview->trigger();
    Form4 format(state, &form);
    Form5 gradient(state, *form.CommonDialog1, *form.Text3, *form.Text4, &form);
    chooseRainbow(gradient);

    int status = 0;
    QTimer::singleShot(1500, &form, [&] {
        if (!save(&form, "main-window") || !save(form.previewWindow(), "preview"))
            status = 1;
        format.show();
        QTimer::singleShot(500, &form, [&] {
            if (!save(&format, "format"))
                status = 1;
            format.hide();
            gradient.show();
            QTimer::singleShot(500, &form, [&] {
                if (!save(&gradient, "gradient"))
                    status = 1;
                QCoreApplication::exit(status);
            });
        });
    });
    return QApplication::exec();
}
