#include "app/form5.h"
#include "colour/colourfield.h"
#include "dialogs/form2.h"
#include "dialogs/form3.h"
#include "dialogs/form4.h"
#include "guitest.h"
#include "modaldialog.h"
#include "preview/previewwindow.h"
#include "ui/boxtext.h"
#include "ui/clicklabel.h"
#include "ui/helpviewer.h"
#include "ui/pushbutton.h"
#include "ui/statusline.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

// What a screen reader learns of each window, read from the accessible tree
// that Qt hands to it: every control is in the tree under its window, named,
// and does what its actions say.

namespace {

QAccessibleInterface *accessibleOf(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// Every interface below root, root included, depth first.
void walk(QAccessibleInterface *root, const std::function<void(QAccessibleInterface *)> &visit)
{
    visit(root);
    for (int i = 0; i < root->childCount(); ++i) {
        if (QAccessibleInterface *child = root->child(i))
            walk(child, visit);
    }
}

QString describe(QAccessibleInterface *node)
{
    const QObject *object = node->object();
    return QStringLiteral("%1 \"%2\" (role %3)")
        .arg(object ? object->objectName() : QString(), node->text(QAccessible::Name))
        .arg(int(node->role()));
}

QStringList actionsOf(QAccessibleInterface *node)
{
    QAccessibleActionInterface *actions = node->actionInterface();
    return actions ? actions->actionNames() : QStringList();
}

// The controls that a window shows, the ones a reader must find in its tree:
// every shown widget of the window that has a name of the design's own.
QList<QWidget *> namedControls(QWidget *window)
{
    QList<QWidget *> controls;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isWindow() && w->isVisibleTo(window) && !w->objectName().isEmpty() &&
            !w->objectName().startsWith(u"qt_"_s) && w->objectName() != u"client"_s)
            controls << w;
    }
    return controls;
}

} // namespace

class tst_Accessibility : public MainWindowTest
{
    Q_OBJECT

private slots:
    void init() { openMainWindow(); }
    void cleanup();

    void everyWindowIsAWindowWithItsControlsNamed_data();
    void everyWindowIsAWindowWithItsControlsNamed();
    void swatchesArePressableButtonsOutOfTheTabOrder_data();
    void swatchesArePressableButtonsOutOfTheTabOrder();
    void colourFieldsNameTheKeyOfTheChooser();
    void aboutBoxSaysItsVersionAndCount();
    void modeDialogControlsAreInTheirGroups_data();
    void modeDialogControlsAreInTheirGroups();
    void previewOptionsAreInTheirGroupAndSayTheirColour();
    void previewCountIsAnnouncedAndReachedByTab();
    void previewFocusGoesToTheCheckedOption();
    void warningsAreReadWithoutTheMarks();
    void menusAreNamedWithoutTheirAccessKeys();

private:
    QWidget *openWindow(const QString &name);

    std::unique_ptr<QWidget> m_window;
};

void tst_Accessibility::cleanup()
{
    m_window.reset(); // before the main window that owns it
    closeMainWindow();
}

// A window of the program, opened beside the main window as its command
// would open it, but not modal, so that the test can read it.
QWidget *tst_Accessibility::openWindow(const QString &name)
{
    if (name == u"Form1"_s)
        return m_form.get();
    if (name == u"Form2"_s)
        m_window = std::make_unique<Form2>(*m_state, m_form.get());
    else if (name == u"Form3"_s)
        m_window = std::make_unique<Form3>(*m_state, m_form.get());
    else if (name == u"Form4"_s)
        m_window = std::make_unique<Form4>(*m_state, m_form.get());
    else if (name == u"Form5"_s) {
        // With a colour between the two, so that a row of the list shows.
        m_state->Mix.Stops = {{{0x33, 0x99, 0xFF}, 50}};
        m_window = std::make_unique<Form5>(*m_state, m_form->dialog(), *m_form->Text3,
                                           *m_form->Text4, m_form.get());
    } else if (name == u"PreviewWindow"_s)
        m_window = std::make_unique<PreviewWindow>(
            m_form->dialog(), [] { return PreviewResult(); }, m_form.get());
    else if (name == u"HelpViewer"_s) {
        auto viewer = std::make_unique<HelpViewer>(m_form.get());
        viewer->showHelpFile(u"Quorvane.hlp"_s, QString());
        m_window = std::move(viewer);
    }
    m_window->show();
    return QTest::qWaitForWindowExposed(m_window.get()) ? m_window.get() : nullptr;
}

void tst_Accessibility::everyWindowIsAWindowWithItsControlsNamed_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::newRow("Form1") << u"Form1"_s << int(QAccessible::Window) << u"Quorvane"_s;
    QTest::newRow("Form2") << u"Form2"_s << int(QAccessible::Dialog) << u"Quorvaneについて"_s;
    QTest::newRow("Form3") << u"Form3"_s << int(QAccessible::Dialog) << u"変換モード設定画面"_s;
    QTest::newRow("Form4") << u"Form4"_s << int(QAccessible::Dialog) << u"保存形式"_s;
    QTest::newRow("Form5") << u"Form5"_s << int(QAccessible::Dialog) << u"グラデーション"_s;
    QTest::newRow("HelpViewer") << u"HelpViewer"_s << int(QAccessible::Window)
                                << u"Quorvane ヘルプ - エラー"_s;
    QTest::newRow("PreviewWindow")
        << u"PreviewWindow"_s << int(QAccessible::Window) << u"Quorvane プレヴュー"_s;
}

void tst_Accessibility::everyWindowIsAWindowWithItsControlsNamed()
{
    QFETCH(QString, window);
    QFETCH(int, role);
    QFETCH(QString, name);

    QWidget *top = openWindow(window);
    QVERIFY(top);
    QAccessibleInterface *root = accessibleOf(top);
    QVERIFY(root);
    QCOMPARE(int(root->role()), role);
    QCOMPARE(root->text(QAccessible::Name), name);
    QCOMPARE(root->parent(), accessibleOf(qApp));

    QSet<QObject *> inTree;
    walk(root, [&](QAccessibleInterface *node) {
        if (node->object())
            inTree.insert(node->object());
        // Whatever takes the focus says what it is; a control not shown
        // takes none.
        if (node->state().focusable && !node->state().invisible &&
            node->role() != QAccessible::ScrollBar)
            QVERIFY2(!node->text(QAccessible::Name).isEmpty(), qPrintable(describe(node)));
        // A window's content is grouped under the window, never as a filler
        // of its own that a reader would announce.
        if (node != root && node->role() == QAccessible::Window)
            QFAIL(qPrintable(describe(node)));
    });
    for (QWidget *control : namedControls(top)) {
        QVERIFY2(inTree.contains(control), qPrintable(control->objectName()));
        QAccessibleInterface *node = accessibleOf(control);
        QVERIFY2(!node->text(QAccessible::Name).trimmed().isEmpty(),
                 qPrintable(control->objectName()));
    }
}

void tst_Accessibility::swatchesArePressableButtonsOutOfTheTabOrder_data()
{
    QTest::addColumn<QString>("swatch");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("name");
    QTest::newRow("Label5") << u"Label5"_s << u"Text3"_s << u"色１の色見本"_s;
    QTest::newRow("Label6") << u"Label6"_s << u"Text4"_s << u"色２の色見本"_s;
}

void tst_Accessibility::swatchesArePressableButtonsOutOfTheTabOrder()
{
    QFETCH(QString, swatch);
    QFETCH(QString, field);
    QFETCH(QString, name);

    auto *label = m_form->findChild<ClickLabel *>(swatch);
    auto *edit = m_form->findChild<QLineEdit *>(field);
    QVERIFY(label && edit);
    QAccessibleInterface *node = accessibleOf(label);
    QCOMPARE(node->role(), QAccessible::Button);
    QCOMPARE(node->text(QAccessible::Name), name);
    QVERIFY(node->text(QAccessible::Description).contains(u"Alt+下矢印キー"_s));
    QVERIFY(!node->state().focusable);
    QCOMPARE(label->focusPolicy(), Qt::NoFocus);
    QCOMPARE(actionsOf(node), QStringList{QAccessibleActionInterface::pressAction()});

    // Pressed by a screen reader, it opens the chooser and the field takes
    // the colour chosen, as a click does; the focus stays where it was.
    m_form->Text1->setFocus();
    m_form->dialog().answerColor(QColor(0xFF, 0x80, 0x00));
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(edit->text(), u"FF8000"_s);
    QCOMPARE(m_form->dialog().kinds(), QList{FakeCommonDialog::Kind::Color});
    QCOMPARE(QApplication::focusWidget(), m_form->Text1);
}

void tst_Accessibility::colourFieldsNameTheKeyOfTheChooser()
{
    for (QLineEdit *field : {static_cast<QLineEdit *>(m_form->Text3),
                             static_cast<QLineEdit *>(m_form->Text4)}) {
        QAccessibleInterface *node = accessibleOf(field);
        QCOMPARE(node->role(), QAccessible::EditableText);
        QVERIFY(node->state().focusable);
        QVERIFY2(node->text(QAccessible::Description).contains(u"Alt+下矢印キー"_s),
                 qPrintable(node->text(QAccessible::Description)));
        QVERIFY(node->text(QAccessible::Name).contains(u"RRGGBB"_s));
    }
}

void tst_Accessibility::aboutBoxSaysItsVersionAndCount()
{
    m_state->SecretCount = 42;
    auto *box = static_cast<Form2 *>(openWindow(u"Form2"_s));
    QVERIFY(box);
    QAccessibleInterface *version = accessibleOf(box->Label2);
    QCOMPARE(version->role(), QAccessible::StaticText);
    QCOMPARE(version->text(QAccessible::Name), u"バージョン 2.05"_s);
    QVERIFY(version->text(QAccessible::Name).contains(box->Label2->text()));

    // The counter, once the hidden button shows it, says its number; a
    // reader presses it as the mouse clicks it, and the version comes back.
    box->Command3->show();
    box->Command3->click();
    QAccessibleInterface *counter = accessibleOf(box->Label1);
    QVERIFY(!counter->state().invisible);
    QCOMPARE(counter->text(QAccessible::Name), u"カウンター 42"_s);
    QCOMPARE(counter->role(), QAccessible::Button);
    QCOMPARE(actionsOf(counter), QStringList{QAccessibleActionInterface::pressAction()});
    counter->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(box->Label1->isHidden());
    QVERIFY(box->Label2->isVisible());
    QVERIFY(accessibleOf(box->Label1)->state().invisible);
}

void tst_Accessibility::modeDialogControlsAreInTheirGroups_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QRect>("place"); // on the dialog, in pixels
    QTest::newRow("Option1") << u"Option1"_s << u"変換単位"_s << QRect(35, 35, 71, 22);
    QTest::newRow("Option2") << u"Option2"_s << u"変換単位"_s << QRect(35, 56, 71, 22);
    QTest::newRow("Check1") << u"Check1"_s << u"その他"_s << QRect(35, 126, 190, 29);
    QTest::newRow("Text1") << u"Text1"_s << u"階調"_s << QRect(189, 42, 50, 22);
}

void tst_Accessibility::modeDialogControlsAreInTheirGroups()
{
    QFETCH(QString, control);
    QFETCH(QString, group);
    QFETCH(QRect, place);

    QWidget *dialog = openWindow(u"Form3"_s);
    QVERIFY(dialog);
    auto *widget = dialog->findChild<QWidget *>(control);
    QVERIFY(widget);
    QAccessibleInterface *parent = accessibleOf(widget)->parent();
    QVERIFY(parent);
    QCOMPARE(parent->role(), QAccessible::Grouping);
    QCOMPARE(parent->text(QAccessible::Name), group);
    QCOMPARE(parent->parent(), accessibleOf(dialog));

    // Where the design puts it on the dialog, and drawn there, above its frame.
    const QRect shown(widget->mapTo(dialog, QPoint(0, 0)), widget->size());
    QCOMPARE(shown.topLeft(), place.topLeft());
    QVERIFY(shown.width() >= place.width());
    QCOMPARE(shown.height(), place.height());
    QCOMPARE(dialog->childAt(shown.center()), widget);
}

namespace {

// The preview of the main window, opened by its command after 実行 on あいう
// (black to white per character: the white one is hard to read on white).
PreviewWindow *openPreviewOf(TestForm1 &form)
{
    setBoxText(form.Text1, u"あいう"_s);
    QTest::mouseClick(form.Command1, Qt::LeftButton);
    form.preview->trigger();
    PreviewWindow *preview = form.previewWindow();
    if (!preview || !QTest::qWaitForWindowActive(preview) ||
        !QTest::qWaitFor([preview] { return preview->isUpToDate(); }))
        return nullptr;
    return preview;
}

} // namespace

// The three backgrounds and their chooser are one group, 背景, which a
// reader names on entering it; the chosen colour's option says its colour.
void tst_Accessibility::previewOptionsAreInTheirGroupAndSayTheirColour()
{
    PreviewWindow *preview = openPreviewOf(*m_form);
    QVERIFY(preview);
    for (QWidget *member : std::initializer_list<QWidget *>{
             preview->white(), preview->black(), preview->chosen(), preview->chooseColour()}) {
        QAccessibleInterface *parent = accessibleOf(member)->parent();
        QVERIFY(parent);
        QCOMPARE(parent->role(), QAccessible::Grouping);
        QCOMPARE(parent->text(QAccessible::Name), u"背景"_s);
    }
    QCOMPARE(accessibleOf(preview->white())->text(QAccessible::Name), u"白(W)"_s);
    QCOMPARE(accessibleOf(preview->black())->text(QAccessible::Name), u"黒(K)"_s);

    m_form->dialog().answerColor(QColor(0x40, 0x80, 0xC0));
    preview->chooseColour()->click();
    QTRY_VERIFY(preview->chosen()->isChecked());
    QCOMPARE(accessibleOf(preview->chosen())->text(QAccessible::Name), u"選んだ色(O) 4080C0"_s);
    QVERIFY(accessibleOf(preview->chosen())->state().checked);
}

// The count under the page is a notification that the keyboard reaches,
// named by what it says, and a new count leaves the window's size as it was.
void tst_Accessibility::previewCountIsAnnouncedAndReachedByTab()
{
    PreviewWindow *preview = openPreviewOf(*m_form);
    QVERIFY(preview);
    StatusLine *count = preview->hardToReadLabel();
    QAccessibleInterface *node = accessibleOf(count);
    QCOMPARE(node->role(), QAccessible::Notification);
    QCOMPARE(node->text(QAccessible::Name), u"背景に対して読みにくい文字: 1"_s);
    QVERIFY(node->state().focusable);
    // From the page Tab goes down the window: 入力に追従, the length, the count.
    preview->page()->setFocus();
    QTRY_VERIFY(preview->page()->hasFocus());
    QTest::keyClick(preview->page(), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), preview->followInput());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), preview->lengthLabel());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), count);

    // On a dark grey both ends are hard to read: the new count, in a window
    // of the same size. That a reader hears it, wherever the focus is, the
    // AT-SPI test (tests/e2e/screen_reader.py) reads from outside.
    const QSize size = preview->size();
    m_form->dialog().answerColor(QColor(0x40, 0x40, 0x40));
    preview->chooseColour()->click();
    QTRY_COMPARE(node->text(QAccessible::Name), u"背景に対して読みにくい文字: 2"_s);
    QCOMPARE(preview->size(), size);
}

// Tab enters the backgrounds at the checked one, and when a command checks
// another while the focus is in the group (the chooser, opened by its access
// key from 白), the focus goes with it.
void tst_Accessibility::previewFocusGoesToTheCheckedOption()
{
    PreviewWindow *preview = openPreviewOf(*m_form);
    QVERIFY(preview);
    QTRY_COMPARE(QApplication::focusWidget(), preview->white());
    m_form->dialog().answerColor(QColor(0x40, 0x80, 0xC0));
    QTest::keyClick(preview->white(), Qt::Key_C, Qt::AltModifier);
    QTRY_VERIFY(preview->chosen()->isChecked());
    QTRY_COMPARE(QApplication::focusWidget(), preview->chosen());

    // Back into the group from the page: the checked option, 黒 now.
    preview->black()->setChecked(true);
    preview->page()->setFocus();
    QTRY_VERIFY(preview->page()->hasFocus());
    QTest::keyClick(preview->page(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_COMPARE(QApplication::focusWidget(), preview->chooseColour());
    QTest::keyClick(preview->chooseColour(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_COMPARE(QApplication::focusWidget(), preview->black());
    QTest::keyClick(preview->black(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_VERIFY(QApplication::focusWidget() != preview->white());
}

void tst_Accessibility::warningsAreReadWithoutTheMarks()
{
    m_form->realErrorBoxes = true;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString missing = dir.filePath(u"ホームページ/very-long-name-of-a-folder/テキスト.txt"_s);
    m_form->dialog().answerFile(missing);

    QStringList texts;
    QString label;
    QAccessible::Role role = QAccessible::NoRole;
    QString value;
    QString description;
    QVERIFY(actOnModalDialog<QMessageBox>(
        [&] {
            m_form->FileRead->trigger();
            m_form->waitForCommand();
        },
        [&](QMessageBox *box) {
            QAccessibleInterface *alert = accessibleOf(box);
            role = alert->role();
            value = alert->text(QAccessible::Value);
            description = alert->text(QAccessible::Description);
            walk(alert, [&](QAccessibleInterface *node) {
                for (QAccessible::Text t :
                     {QAccessible::Name, QAccessible::Description, QAccessible::Value})
                    texts << node->text(t);
            });
            if (auto *text = box->findChild<QLabel *>(u"qt_msgbox_label"_s))
                label = accessibleOf(text)->text(QAccessible::Name);
            box->button(QMessageBox::Ok)->click();
        }));
    QCOMPARE(m_form->errors.size(), 1);
    // The alert and its label read the message as the command wrote it,
    // path and all.
    QCOMPARE(role, QAccessible::AlertMessage);
    QCOMPARE(value, m_form->errors.at(0));
    QCOMPARE(description, m_form->errors.at(0));
    QCOMPARE(label, m_form->errors.at(0));
    QVERIFY(label.contains(QDir::toNativeSeparators(missing)));
    for (const QString &text : std::as_const(texts)) {
        QVERIFY2(!text.contains(QChar(0x200B)) && !text.contains(QChar(0x2060)),
                 qPrintable(text));
    }
}

// An open menu is announced by its caption alone, not "ファイル(&F)".
void tst_Accessibility::menusAreNamedWithoutTheirAccessKeys()
{
    QStringList names;
    for (QMenu *menu : {m_form->FileMenu, m_form->MenuEdit, m_form->MenuSet, m_form->MenuHelp})
        names << QAccessible::queryAccessibleInterface(menu)->text(QAccessible::Name);
    QCOMPARE(names, (QStringList{u"ファイル"_s, u"編集"_s, u"設定"_s, u"ヘルプ"_s}));
}

QUORVANE_GUI_TEST_MAIN(tst_Accessibility)

#include "tst_accessibility.moc"

