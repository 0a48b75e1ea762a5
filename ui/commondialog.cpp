#include "ui/commondialog.h"

#include "core/colourtext.h"
#include "files/filename.h"
#include "ui/design.h"
#include "ui/helpviewer.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

CommonDialog::CommonDialog(QWidget *owner)
    : m_owner(owner)
{}

CommonDialog::~CommonDialog()
{
    delete m_viewer;
}

void CommonDialog::setOwner(QWidget *owner)
{
    m_owner = owner;
}

QStringList CommonDialog::nameFilters(const QString &filter)
{
    // Qt reads a filter's patterns from its last parentheses, and the
    // descriptions carry their own "(*.txt)" already: append the pattern once
    // more and let the dialog hide that copy. "*.*" means every file here, as
    // it does for the users who wrote these filters; on Linux it would miss
    // names without a dot.
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts.at(i + 1);
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        if (pattern == QLatin1String("*.*"))
            pattern = QStringLiteral("*");
        out << parts.at(i) + QLatin1String(" (") + pattern + QLatin1Char(')');
    }
    return out;
}

bool CommonDialog::ShowOpen()
{
    const std::optional<QString> name = askOpenFileName(nameFilters(Filter), FilterIndex, FileName);
    if (!name)
        return false;
    FileName = *name;
    return true;
}

bool CommonDialog::ShowSave()
{
    const std::optional<QString> name = askSaveFileName(nameFilters(Filter), FilterIndex, FileName);
    if (!name)
        return false;
    FileName = withDefaultExt(*name, DefaultExt);
    return true;
}

QString CommonDialog::withDefaultExt(const QString &name, const QString &extension)
{
    if (extension.isEmpty() || name.isEmpty() || QFileInfo(name).fileName().contains(u'.'))
        return name;
    return name + u'.' + extension;
}

bool CommonDialog::ShowColor()
{
    const std::optional<qint32> chosen = askColor((Flags & StartOnColor) ? Color : 0); // 0 is black
    if (!chosen)
        return false;
    Color = *chosen;
    return true;
}

void CommonDialog::ShowHelp()
{
    if (HelpCommand == ShowContents)
        showHelpContents(HelpFile);
}

QStringList CommonDialog::helpFolders(const QString &programFolder)
{
    // Beside the program while it runs from its build folder, then the data
    // folder of the prefix it was installed under.
    QStringList folders{programFolder,
                        QDir::cleanPath(programFolder + QLatin1String("/../share/quorvane"))};
    for (const QString &data :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders << data + QLatin1String("/quorvane");
    folders.removeDuplicates();
    return folders;
}

void CommonDialog::showHelpContents(const QString &helpFile)
{
    QString path;
    if (QFileInfo(helpFile).isAbsolute()) {
        path = helpFile;
    } else {
        for (const QString &folder : helpFolders(QCoreApplication::applicationDirPath())) {
            const QString candidate = folder + QLatin1Char('/') + helpFile;
            if (QFileInfo(candidate).isFile()) {
                path = candidate;
                break;
            }
        }
    }
    if (!m_viewer)
        m_viewer = new HelpViewer(m_owner);
    m_viewer->showHelpFile(helpFile, path);
}

HelpViewer *CommonDialog::helpViewer() const
{
    return m_viewer;
}

std::optional<QString> CommonDialog::askFileName(bool save, const QStringList &filters,
                                                 int selected, const QString &start)
{
    // The desktop's own file chooser where its platform theme offers one.
    QFileDialog dialog(m_owner);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    dialog.setNameFilters(filters);
    if (selected >= 1 && selected <= filters.size())
        dialog.selectNameFilter(filters.at(selected - 1));
    if (!start.isEmpty())
        dialog.selectFile(start);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return std::nullopt;
    // A desktop's chooser hands over addresses, which keep a byte of the
    // name that is not UTF-8 as %FF; Qt's names of them have U+FFFD there.
    if (files.first().contains(QChar::ReplacementCharacter)) {
        const QList<QUrl> urls = dialog.selectedUrls();
        if (!urls.isEmpty() && !fileNameFromUrl(urls.first()).isEmpty())
            return fileNameFromUrl(urls.first());
    }
    return files.first();
}

std::optional<QString> CommonDialog::askOpenFileName(const QStringList &filters, int selected,
                                                     const QString &start)
{
    return askFileName(false, filters, selected, start);
}

std::optional<QString> CommonDialog::askSaveFileName(const QStringList &filters, int selected,
                                                     const QString &start)
{
    return askFileName(true, filters, selected, start);
}

std::optional<qint32> CommonDialog::askColor(qint32 initial)
{
    QColorDialog dialog(toQColor(splitColourValue(initial)), m_owner);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return colourValue(fromQColor(dialog.selectedColor()));
}
