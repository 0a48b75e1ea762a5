// The bare program that the start-up and memory benchmarks hold the main
// window to: one QMainWindow with one QPlainTextEdit, at the size given.
//
//     quorvane_bare WIDTH HEIGHT

#include <QApplication>
#include <QMainWindow>
#include <QPlainTextEdit>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    QMainWindow window;
    window.setCentralWidget(new QPlainTextEdit(&window));
    window.resize(arguments.value(1).toInt(), arguments.value(2).toInt());
    window.show();
    return QApplication::exec();
}
