#include "ui/markupface.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QWidget>

namespace {

// Japanese faces with Latin letters of their own, the better first; IPA P
// Gothic comes with the program's package.
const char *const JapaneseFaces[] = {"Noto Sans CJK JP", "Source Han Sans JP", "IPAexGothic",
                                     "IPAPGothic",       "VL PGothic",         "TakaoPGothic"};

bool holdsKanaAndLatin(const QString &family)
{
    const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(family);
    return systems.contains(QFontDatabase::Japanese) && systems.contains(QFontDatabase::Latin);
}

// Lives on the box and gives it the face again when the desktop's changes.
class MarkupFace : public QObject
{
public:
    explicit MarkupFace(QWidget *box)
        : QObject(box)
    {
        box->installEventFilter(this);
        apply(box);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange)
            apply(static_cast<QWidget *>(watched));
        return false;
    }

private:
    static void apply(QWidget *box)
    {
        const QString family = markupFamily(QFontInfo(QApplication::font()).family());
        if (box->font().families() == QStringList{family})
            return;
        // The family alone: the size still comes from the desktop.
        QFont face;
        face.setFamilies({family});
        box->setFont(face);
    }
};

} // namespace

QString markupFamily(const QString &desktop)
{
    if (holdsKanaAndLatin(desktop))
        return desktop;
    const QStringList installed = QFontDatabase::families(QFontDatabase::Japanese);
    for (const char *face : JapaneseFaces) {
        const QString family = QString::fromLatin1(face);
        if (installed.contains(family) && holdsKanaAndLatin(family))
            return family;
    }
    for (const QString &family : installed) {
        if (holdsKanaAndLatin(family) && !QFontDatabase::isFixedPitch(family))
            return family;
    }
    return desktop;
}

void useOneFaceForMarkup(QWidget *box)
{
    new MarkupFace(box);
}
