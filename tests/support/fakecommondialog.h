#pragma once

#include "ui/commondialog.h"

#include <QColor>
#include <QList>
#include <QQueue>

// The dialog component with its dialogs replaced by answers from a queue.
// Every dialog shown is recorded with what it was asked with (for a file
// dialog the question's filter, start and extension, for the chooser its
// first colour) and the component's properties as they stood, so a test can
// check what a command set before it asked.
class FakeCommonDialog : public CommonDialog
{
public:
    enum class Kind { Open, Save, Color, Help };

    struct Shown {
        Kind kind;
        QString FileName;
        QString Filter;
        int FilterIndex;
        qint32 Flags;
        qint32 Color;
        QString HelpFile;
        qint16 HelpCommand;
        QStringList nameFilters; // as handed to the dialog
        int selectedFilter;
        QColor initialColour;
        QString DefaultExt;
        QString DialogTitle;
        QWidget *window; // the window the dialog was shown over

        // What a file dialog was asked, to compare whole.
        FileQuestion question() const
        {
            return {Filter, FilterIndex, FileName, DefaultExt, DialogTitle};
        }
    };

    // The kinds of the dialogs shown, in order.
    QList<Kind> kinds() const;

    void answerFile(const QString &path) { m_answers.enqueue({false, path, {}}); }
    void answerColor(const QColor &colour) { m_answers.enqueue({false, {}, colour}); }
    void answerCancel() { m_answers.enqueue({true, {}, {}}); }

    QList<Shown> shown;
    int unanswered = 0; // dialogs shown with no answer queued (answered as a cancel)
    bool hasAnswers() const { return !m_answers.isEmpty(); }

protected:
    std::optional<QString> askOpenFileName(const FileQuestion &question, QWidget *window) override;
    std::optional<QString> askSaveFileName(const FileQuestion &question, QWidget *window) override;
    std::optional<qint32> askColor(qint32 initial, QWidget *window) override;
    void showHelpContents(const QString &helpFile) override;

private:
    struct Answer {
        bool cancel;
        QString path;
        QColor colour;
    };
    // A file dialog with its question; the chooser and the help with none.
    void record(Kind kind, const FileQuestion *question, QWidget *window,
                const QColor &initial = {});
    std::optional<Answer> next();

    QQueue<Answer> m_answers;
};

// Found by QCOMPARE for what a file dialog was asked.
char *toString(const CommonDialog::FileQuestion &question);
