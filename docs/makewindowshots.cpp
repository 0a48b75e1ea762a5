// Makes the README's pictures of the windows beyond the design, the preview,
// 保存形式 and グラデーション, as the screen shows them under the desktop's scale and theme
// (scripts/screenshots.sh runs it at twice the scale and under a dark theme):
// the real windows after a conversion, each grabbed once it is drawn.
#include "app/form1.h"
#include "app/form5.h"
#include "app/startup.h"
#include "colour/colourfield.h"
#include "dialogs/form4.h"
#include "gradient/appstate.h"
#include "preview/previewwindow.h"
#include "ui/boxtext.h"
#include "ui/pushbutton.h"

#include <QAction>
#include <QApplication>
#include <QPixmap>
#include <QRadioButton>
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
    setBoxText(form.Text1, QStringLiteral("Quorvane へようこそ！\r\n"
                                          "文字に虹のような色をつけて、\r\n"
                                          "ホームページを楽しく飾りましょう。"));
    form.Text3->setText(QStringLiteral("FF0066"));
    form.Text4->setText(QStringLiteral("3300FF"));
    form.Command1->click();
    form.preview->trigger();
    Form4 format(state, &form);
    // As the user leaves it before 変更する: OKLCH, the rainbow.
    Form5 gradient(state, *form.CommonDialog1, *form.Text3, *form.Text4, &form);
    gradient.Option3->click();
    gradient.Command5.front()->click();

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
