// The bare programs that the benchmarks hold the main window to, each run as
// a process of its own:
//
//     quorvane_bare WIDTH HEIGHT
//         one QMainWindow with one QPlainTextEdit, at the size given: the
//         start-up and its memory;
//     quorvane_bare load WIDTH HEIGHT FILE
//         a no-wrap QPlainTextEdit of the size given which, at Return, reads
//         the UTF-8 file, decodes it and sets it with one setPlainText: the
//         least that loading a file into a box takes;
//     quorvane_bare set WIDTH HEIGHT FILE
//         the same with the file read before, so that Return only sets its
//         text: the least that showing a conversion's result takes.
//
// Once the text is set, the box has the focus and takes keys as any box does.

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPlainTextEdit>

namespace {

class Box : public QPlainTextEdit
{
public:
    Box(const QString &path, bool readFirst)
        : m_path(path)
    {
        setLineWrapMode(NoWrap);
        if (readFirst)
            m_text = read();
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() != Qt::Key_Return || m_done) {
            QPlainTextEdit::keyPressEvent(event);
            return;
        }
        m_done = true;
        setPlainText(m_text.isNull() ? read() : m_text);
        m_text = QString();
    }

private:
    QString read() const
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(m_path));
        return QString::fromUtf8(file.readAll());
    }

    QString m_path;
    QString m_text;
    bool m_done = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString mode = arguments.value(1);
    if (mode == QLatin1String("load") || mode == QLatin1String("set")) {
        Box box(arguments.value(4), mode == QLatin1String("set"));
        box.resize(arguments.value(2).toInt(), arguments.value(3).toInt());
        box.show();
        return QApplication::exec();
    }
    QMainWindow window;
    window.setCentralWidget(new QPlainTextEdit(&window));
    window.resize(arguments.value(1).toInt(), arguments.value(2).toInt());
    window.show();
    return QApplication::exec();
}
