#pragma once

#include "ui/helpviewer.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

// The one dialog component of the main window: the open and save dialogs,
// the colour chooser and the help viewer. Like the control the windows were
// designed around, it keeps every property from one command to the next, so
// the open dialog starts on the last path and the chooser on the last colour.
//
// The Show* methods return true when the user confirmed and false on a
// cancel; a caller that gets false ends its command with no effect. The file
// dialogs tell a file's type by its name alone: they read no file.
//
// A window other than the main one (the preview) asks its own question with
// askSave and askColour: it gives all that its dialog needs, and no property
// changes, so the main window's commands find the component as they left it.
// Tests replace the ask* hooks with answers from a queue.
class CommonDialog
{
public:
    explicit CommonDialog(QWidget *owner = nullptr);
    virtual ~CommonDialog();
    CommonDialog(const CommonDialog &) = delete;
    CommonDialog &operator=(const CommonDialog &) = delete;

    void setOwner(QWidget *owner);

    // The flag of Flags that opens the chooser on Color.
    static constexpr qint32 StartOnColor = 1;
    // The HelpCommand that shows the help file at its contents.
    static constexpr qint16 ShowContents = 3;

    QString FileName;
    QString Filter;      // description|pattern|description|pattern...
    int FilterIndex = 0; // counted from 1
    QString DefaultExt;  // added to a saved name that has no extension; none when empty
    // The title of the open and save dialogs, the command's name; when empty,
    // Qt's own for opening or saving. A desktop's chooser shows no title of
    // its own, so every file dialog is given one.
    QString DialogTitle;
    qint32 Flags = 0;
    qint32 Color = 0; // red + 256 * green + 65536 * blue
    QString HelpFile;
    qint16 HelpCommand = 0;

    bool ShowOpen();
    bool ShowSave();
    bool ShowColor();
    void ShowHelp();

    // What a file dialog is asked with: the properties of the same names.
    struct FileQuestion {
        QString Filter;
        int FilterIndex = 0;
        QString FileName; // the file it starts on
        QString DefaultExt;
        QString DialogTitle;
        friend bool operator==(const FileQuestion &, const FileQuestion &) = default;
    };
    // The save dialog over window, asked with question alone: the name to
    // write, with question.DefaultExt added as ShowSave adds it, or nothing
    // on a cancel.
    std::optional<QString> askSave(const FileQuestion &question, QWidget *window);
    // The colour chooser over window, opened on the colour value initial:
    // the value confirmed, or nothing on a cancel.
    std::optional<qint32> askColour(qint32 initial, QWidget *window);

    // A name chosen in the save dialog as the file to write: with
    // ".DefaultExt" added when its last part has no extension of its own.
    static QString withDefaultExt(const QString &name, const QString &extension);
    // "All Files (*.*)|*.*" as name filters of a Qt file dialog.
    static QStringList nameFilters(const QString &filter);
    // Where a help file named without a folder is looked for, in order, for
    // a program that runs from programFolder.
    static QStringList helpFolders(const QString &programFolder);

    HelpViewer *helpViewer() const;

protected:
    // The platform's dialogs over window: the name chosen as the dialog gives
    // it (DefaultExt is added by the caller), or nothing on a cancel.
    virtual std::optional<QString> askOpenFileName(const FileQuestion &question, QWidget *window);
    virtual std::optional<QString> askSaveFileName(const FileQuestion &question, QWidget *window);
    // Qt's colour dialog, opened on the colour value initial; the value
    // confirmed, or nothing on a cancel.
    virtual std::optional<qint32> askColor(qint32 initial, QWidget *window);
    virtual void showHelpContents(const QString &helpFile);

    QWidget *owner() const { return m_owner; }

private:
    std::optional<QString> askFileName(bool save, const FileQuestion &question, QWidget *window);
    FileQuestion properties() const;

    QPointer<QWidget> m_owner;
    QPointer<HelpViewer> m_viewer;
};
