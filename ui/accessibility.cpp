#include "ui/accessibility.h"

#include "ui/clicklabel.h"
#include "ui/optiongroup.h"
#include "ui/statusline.h"
#include "ui/warningbox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMetaObject>

namespace {

// A clickable label as a button: its name is what it shows (see ClickLabel),
// and its press action clicks it. The click comes once the screen reader's
// call has returned, since it may open a modal chooser that waits for the user.
class ClickLabelAccessible : public QAccessibleWidget
{
public:
    explicit ClickLabelAccessible(ClickLabel *label)
        : QAccessibleWidget(label, QAccessible::Button)
    {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return label()->spokenName();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString &actionName) override
    {
        if (actionName != pressAction() || !widget()->isEnabled())
            return;
        ClickLabel *target = label();
        QMetaObject::invokeMethod(target, [target] { target->click(); }, Qt::QueuedConnection);
    }

private:
    ClickLabel *label() const { return static_cast<ClickLabel *>(widget()); }
};

// A warning read as the message it gives: Qt's account of a message box
// would read its text with the marks that only steer its line breaks.
class WarningBoxAccessible : public QAccessibleWidget
{
public:
    explicit WarningBoxAccessible(WarningBox *box)
        : QAccessibleWidget(box, QAccessible::AlertMessage)
    {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return static_cast<WarningBox *>(widget())->spokenText();
        return QAccessibleWidget::text(t);
    }
};

// A status line as a notification, which a screen reader speaks whenever it
// shows (StatusLine has it show anew at every change), named by its text
// unless it is given a name that says more.
class StatusLineAccessible : public QAccessibleWidget
{
public:
    explicit StatusLineAccessible(StatusLine *line)
        : QAccessibleWidget(line, QAccessible::Notification)
    {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<StatusLine *>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *programAccessible(const QString &className, QObject *object)
{
    // Asked once for each class of the object, the most derived first.
    if (!object || !object->isWidgetType() ||
        className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (auto *label = qobject_cast<ClickLabel *>(widget))
        return new ClickLabelAccessible(label);
    if (auto *box = qobject_cast<WarningBox *>(widget))
        return new WarningBoxAccessible(box);
    // A row of options, named as a frame is by its caption.
    if (auto *group = qobject_cast<OptionGroup *>(widget))
        return new QAccessibleWidget(group, QAccessible::Grouping);
    if (auto *line = qobject_cast<StatusLine *>(widget))
        return new StatusLineAccessible(line);
    // A window made straight from QWidget, as the help window is: Qt would
    // call it a client area, which a screen reader names a filler. Menus and
    // tool tips are windows of other types and keep Qt's account.
    if (widget->windowType() == Qt::Window &&
        object->metaObject()->superClass() == &QWidget::staticMetaObject)
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

} // namespace

void installAccessibility()
{
    QAccessible::installFactory(programAccessible);
}
