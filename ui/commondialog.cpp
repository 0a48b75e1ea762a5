#include "ui/commondialog.h"

#include "core/colourtext.h"
#include "files/filename.h"
#include "ui/design.h"
#include "ui/helpviewer.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMimeDatabase>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <QStandardPaths>

#include <algorithm>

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

CommonDialog::FileQuestion CommonDialog::properties() const
{
    return {Filter, FilterIndex, FileName, DefaultExt, DialogTitle};
}

bool CommonDialog::ShowOpen()
{
    const std::optional<QString> name = askOpenFileName(properties(), m_owner);
    if (!name)
        return false;
    FileName = *name;
    return true;
}

bool CommonDialog::ShowSave()
{
    const std::optional<QString> name = askSave(properties(), m_owner);
    if (!name)
        return false;
    FileName = *name;
    return true;
}

std::optional<QString> CommonDialog::askSave(const FileQuestion &question, QWidget *window)
{
    const std::optional<QString> name = askSaveFileName(question, window);
    if (!name)
        return std::nullopt;
    return withDefaultExt(*name, question.DefaultExt);
}

QString CommonDialog::withDefaultExt(const QString &name, const QString &extension)
{
    if (extension.isEmpty() || name.isEmpty() || QFileInfo(name).fileName().contains(u'.'))
        return name;
    return name + u'.' + extension;
}

bool CommonDialog::ShowColor()
{
    const std::optional<qint32> chosen =
        askColor((Flags & StartOnColor) ? Color : 0, m_owner); // 0 is black
    if (!chosen)
        return false;
    Color = *chosen;
    return true;
}

std::optional<qint32> CommonDialog::askColour(qint32 initial, QWidget *window)
{
    return askColor(initial, window);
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

namespace {

// The types and icons of Qt's own file dialog, told by the names alone. Qt's
// own provider reads the first bytes of a file whose name does not say its
// type, for each file the dialog lists and, on the window's thread, for the
// file it starts on or is given: a file on a share that has stopped
// answering would hold the window for good.
class NameOnlyIconProvider : public QFileIconProvider
{
public:
    using QFileIconProvider::icon;

    QIcon icon(const QFileInfo &info) const override
    {
        if (info.isDir())
            return QFileIconProvider::icon(QAbstractFileIconProvider::Folder);
        const QMimeType type = mimeType(info);
        const QIcon fallback = QFileIconProvider::icon(QAbstractFileIconProvider::File);
        return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), fallback));
    }

    QString type(const QFileInfo &info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::type(info); // a drive, a folder: no content is read
        const QMimeType type = mimeType(info);
        return type.comment().isEmpty() ? type.name() : type.comment();
    }

    // Used by the dialogs' reading threads as well; the database is safe there.
    static NameOnlyIconProvider &instance()
    {
        static NameOnlyIconProvider provider;
        return provider;
    }

private:
    QMimeType mimeType(const QFileInfo &info) const
    {
        return m_types.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    }

    QMimeDatabase m_types;
};

// Qt's own file dialog, where the desktop offers none, opened wide enough to
// show its columns: size, type and date whole, and the name as wide as its
// names need, up to 40 average characters. Fitted again whenever its rows
// change (a folder read, the types found for its files); it grows within its
// screen, never shrinks.
class FileDialogFit : public QObject
{
public:
    explicit FileDialogFit(QFileDialog *dialog)
        : QObject(dialog)
        , m_dialog(dialog)
    {
        dialog->installEventFilter(this);
        // Once for a burst of changes: the rows come in pieces from a thread.
        m_refit.setSingleShot(true);
        m_refit.setInterval(30);
        connect(&m_refit, &QTimer::timeout, this, &FileDialogFit::fit);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        // Its widgets exist once it is shown, and only if it is Qt's own.
        if (event->type() == QEvent::Show && !m_view) {
            m_view = m_dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
            if (auto *model = m_dialog->findChild<QFileSystemModel *>()) {
                auto refit = [this] { m_refit.start(); };
                connect(model, &QFileSystemModel::directoryLoaded, this, refit);
                connect(model, &QAbstractItemModel::rowsInserted, this, refit);
                connect(model, &QAbstractItemModel::dataChanged, this, refit);
                connect(model, &QAbstractItemModel::layoutChanged, this, refit);
            }
            m_refit.start();
        }
        return false;
    }

private:
    void fit()
    {
        if (!m_view)
            return;
        QHeaderView *header = m_view->header();
        // The widest of what the rows read shows (public on the base class).
        const QAbstractItemView *rows = m_view;
        const int columns = header->count();
        QList<int> widths(columns);
        for (int i = 0; i < columns; ++i)
            widths[i] = std::max(header->sectionSizeHint(i), rows->sizeHintForColumn(i));
        const int longestName = 40 * m_view->fontMetrics().averageCharWidth();
        widths[0] = std::max(header->sectionSizeHint(0), std::min(widths[0], longestName));
        int total = 0;
        for (int width : widths)
            total += width;
        const int room = m_view->viewport()->width();
        if (total > room) {
            const QRect screen = m_dialog->screen()->availableGeometry();
            const int wider = std::min(m_dialog->width() + total - room, screen.width());
            m_dialog->resize(wider, m_dialog->height());
        }
        // The name takes what the others leave.
        widths[0] += std::max(0, m_view->viewport()->width() - total);
        for (int i = 0; i < columns; ++i) {
            header->setSectionResizeMode(i, QHeaderView::Interactive);
            header->resizeSection(i, widths[i]);
        }
    }

    QFileDialog *m_dialog;
    QPointer<QTreeView> m_view;
    QTimer m_refit;
};

} // namespace

std::optional<QString> CommonDialog::askFileName(bool save, const FileQuestion &question,
                                                 QWidget *window)
{
    const QStringList filters = nameFilters(question.Filter);
    const int selected = question.FilterIndex;
    // The desktop's own file chooser where its platform theme offers one.
    QFileDialog dialog(window);
    dialog.setWindowTitle(!question.DialogTitle.isEmpty() ? question.DialogTitle
                          : save                          ? QFileDialog::tr("Save As")
                                                          : QFileDialog::tr("Open"));
    dialog.setIconProvider(&NameOnlyIconProvider::instance());
    new FileDialogFit(&dialog);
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
    if (!question.FileName.isEmpty())
        dialog.selectFile(question.FileName);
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

std::optional<QString> CommonDialog::askOpenFileName(const FileQuestion &question, QWidget *window)
{
    return askFileName(false, question, window);
}

std::optional<QString> CommonDialog::askSaveFileName(const FileQuestion &question, QWidget *window)
{
    return askFileName(true, question, window);
}

std::optional<qint32> CommonDialog::askColor(qint32 initial, QWidget *window)
{
    QColorDialog dialog(toQColor(splitColourValue(initial)), window);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return colourValue(fromQColor(dialog.selectedColor()));
}
