// A plain look-alike of the main window, written as a Qt programmer would
// write it at first: the same controls, captions, places, colours, menus,
// boxes' face and icon, and nothing behind them. The start-up benchmark holds
// the real program to it, so that what the program does beyond its looks is
// measured.

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The parent owns the box, as it does the widgets of the helpers below, so nothing here is deleted
// by hand.
QPlainTextEdit *textBox(QWidget *parent, QRect place)
{
    auto *box = new QPlainTextEdit(parent);
    // The boxes' Japanese face, which draws their markup in one face.
    box->setFont(QFont(QStringLiteral("IPAPGothic")));
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    // With both bars always on, the area for text keeps its size whatever the box holds.
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setGeometry(place);
    return box;
}

QLabel *label(QWidget *parent, const QString &caption, QRect place)
{
    auto *l = new QLabel(caption, parent);
    l->setGeometry(place);
    return l;
}

QLabel *swatch(QWidget *parent, QRect place, const QColor &colour)
{
    auto *l = new QLabel(parent);
    l->setGeometry(place);
    l->setFrameStyle(QFrame::Box | QFrame::Plain);
    // A label does not fill its background by itself, so without this the colour set below would
    // not show.
    l->setAutoFillBackground(true);
    // palette() gives a read-only reference, so a copy is changed and set back.
    QPalette palette = l->palette();
    palette.setColor(QPalette::Window, colour);
    l->setPalette(palette);
    return l;
}

QLineEdit *field(QWidget *parent, const QString &text, QRect place)
{
    auto *f = new QLineEdit(text, parent);
    f->setGeometry(place);
    f->setAlignment(Qt::AlignCenter);
    return f;
}

// An entry that is not enabled is greyed, and its shortcut does nothing either.
void addItem(QMenu *menu, const QString &caption, const QKeySequence &shortcut, bool enabled)
{
    QAction *action = menu->addAction(caption);
    action->setShortcut(shortcut);
    action->setEnabled(enabled);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quorvane"));
    QIcon icon;
    // The empty suffix names quorvane.png itself and "-48" names quorvane-48.png. QIcon then picks
    // the file that fits the size asked for.
    for (const char *size : {"", "-48", "-64", "-128", "-256"})
        icon.addFile(QStringLiteral(":/assets/quorvane%1.png").arg(QLatin1String(size)));
    window.setWindowIcon(icon);

    auto *client = new QWidget(&window);
    client->setAutoFillBackground(true);
    QPalette palette = client->palette();
    palette.setColor(QPalette::Window, QColor(255, 255, 192));
    client->setPalette(palette);
    // The window takes ownership of the client and fits it into the space under the menu bar. The
    // controls have no layout, so their places count from the client's top left corner and stay
    // put when the window is resized.
    window.setCentralWidget(client);

    // The order of creation is also the order in which the keyboard focus moves: source box,
    // result box, button, then the two colour fields. Moving these lines changes it.
    label(client, QStringLiteral("■ 元文字列"), QRect(14, 21, 89, 17));
    // The window is not shown yet; the box receives the focus once the window becomes active.
    textBox(client, QRect(14, 39, 462, 140))->setFocus();
    textBox(client, QRect(14, 205, 462, 153));
    label(client, QStringLiteral("■ 変換文字列"), QRect(14, 190, 89, 17));
    auto *execute = new QPushButton(QStringLiteral("実行"), client);
    execute->setGeometry(202, 367, 86, 22);
    field(client, QStringLiteral("000000"), QRect(184, 8, 73, 18));
    label(client, QStringLiteral("色１"), QRect(144, 10, 43, 17));
    field(client, QStringLiteral("FFFFFF"), QRect(347, 8, 73, 18));
    label(client, QStringLiteral("色２"), QRect(315, 10, 33, 17));
    swatch(client, QRect(266, 7, 25, 17), Qt::black);
    swatch(client, QRect(427, 8, 25, 17), Qt::white);

    // The letter after & opens the menu with Alt, here Alt+F. Whether an entry is enabled is fixed
    // when it is added, as nothing here changes it later.
    QMenu *file = window.menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    addItem(file, QStringLiteral("読み込み(&R)"), Qt::CTRL | Qt::Key_R, true);
    addItem(file, QStringLiteral("名前をつけて保存(&S)"), Qt::CTRL | Qt::Key_S, true);
    file->addSeparator();
    addItem(file, QStringLiteral("プレヴュー(&P)"), Qt::CTRL | Qt::Key_V, false);
    file->addSeparator();
    addItem(file, QStringLiteral("終了(&Q)"), Qt::CTRL | Qt::Key_Q, true);
    QMenu *edit = window.menuBar()->addMenu(QStringLiteral("編集(&E)"));
    addItem(edit, QStringLiteral("貼り付け(&P)"), Qt::CTRL | Qt::Key_P, false);
    addItem(edit, QStringLiteral("全てを選択(&A)"), Qt::CTRL | Qt::Key_A, false);
    addItem(edit, QStringLiteral("コピー(&C)"), Qt::CTRL | Qt::Key_C, false);
    QMenu *settings = window.menuBar()->addMenu(QStringLiteral("設定(&S)"));
    addItem(settings, QStringLiteral("変換モード(&M)"), Qt::CTRL | Qt::Key_M, true);
    addItem(settings, QStringLiteral("保存形式(&T)"), Qt::CTRL | Qt::Key_T, false);
    QMenu *help = window.menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
    addItem(help, QStringLiteral("使い方(&U)"), Qt::CTRL | Qt::Key_U, true);
    addItem(help, QStringLiteral("このソフトについて(&G)"), Qt::CTRL | Qt::Key_G, true);

    window.move(68, 109);
    // The bar has no final height before the window is shown, so its size hint is used, and only
    // after the menus are filled, since it depends on them. With a hint of 22 the window is 422
    // high, which leaves the client 490 by 400.
    window.resize(490, 400 + window.menuBar()->sizeHint().height());
    window.show();
    return QApplication::exec();
}
