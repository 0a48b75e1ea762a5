// Makes the README's screenshots: the real main window with a conversion done,
// grabbed as the screen shows it, the saved result for a browser to render,
// and the gradient dialog with the rainbow chosen.
#include "app/form1.h"
#include "app/form5.h"
#include "app/startup.h"
#include "gradient/appstate.h"
#include "sample.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    installFontSubstitutions();
    if (argc != 4) {
        qWarning("usage: makescreenshot WINDOW.png RESULT.html GRADIENT.png");
        return 2;
    }
    const QString picture = QString::fromLocal8Bit(argv[1]);
    const QString html = QString::fromLocal8Bit(argv[2]);
    const QString gradient = QString::fromLocal8Bit(argv[3]);

    AppState state;
    Form1 form(state);
    form.show();
    convertSample(form);

    Form5 dialog(state, *form.CommonDialog1, *form.Text3, *form.Text4, &form);
    chooseRainbow(dialog);
    dialog.show();

    QTimer::singleShot(500, &form, [&] {
        dialog.grab().save(gradient);
        dialog.hide();
        form.grab().save(picture);
        QFile out(html);
        if (out.open(QIODevice::WriteOnly)) {
            out.write("<html>\r\n<meta charset=\"utf-8\">\r\n"
                      "<body style=\"font: 28px 'IPAPGothic', sans-serif; margin: 16px\">\r\n");
            out.write(boxText(form.Text2).toUtf8());
            out.write("\r\n</body>\r\n</html>\r\n");
        }
        QCoreApplication::exit(0);
    });
    return QApplication::exec();
}
