#include "ui/warningbox.h"

#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QTextBoundaryFinder>

namespace {

// A path as a message shows it: a line may break after a separator and
// nowhere else, where the text would allow it inside a name ("ホームページ",
// "my-pages"). A name too long for a line is still broken where it must be.
QString breakableAtSeparators(const QString &path)
{
    const QChar breakHere(0x200B); // zero-width space
    const QChar joinHere(0x2060);  // word joiner
    QString out;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, path);
    qsizetype start = 0;
    for (qsizetype end = characters.toNextBoundary(); end > 0; end = characters.toNextBoundary()) {
        // Qt's finder can end a character inside a surrogate pair after some
        // scripts; nothing goes between the two halves.
        if (start > 0 && !path.at(start).isLowSurrogate())
            out += path.at(start - 1) == QDir::separator() ? breakHere : joinHere;
        out += QStringView(path).sliced(start, end - start);
        start = end;
    }
    return out;
}

} // namespace

WarningBox::WarningBox(QWidget *parent, const QString &title, const QString &message,
                       const QString &path)
    : QMessageBox(QMessageBox::Warning, title, message, QMessageBox::Ok, parent)
    , m_spoken(message)
{
    if (!path.isEmpty())
        setText(QString(message).replace(path, breakableAtSeparators(path)));
    setAccessibleDescription(message);
    if (auto *label = findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
        label->setAccessibleName(message);
}

void showWarning(QWidget *parent, const QString &title, const QString &message,
                 const QString &path)
{
    WarningBox box(parent, title, message, path);
    box.exec();
}
