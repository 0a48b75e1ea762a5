#include "ui/filewarning.h"

#include <QDir>
#include <QMessageBox>
#include <QTextBoundaryFinder>
#include <QWidget>

namespace {

// A path as a message shows it: a line may break after a separator and
// nowhere else. A name too long for a line is still broken where it must be.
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

void showFileWarning(QWidget *over, const QString &message, const QString &path)
{
    QString shown = message;
    if (!path.isEmpty()) {
        const QString named = QDir::toNativeSeparators(path);
        shown.replace(named, breakableAtSeparators(named));
    }
    QMessageBox::warning(over, over->windowTitle(), shown);
}
