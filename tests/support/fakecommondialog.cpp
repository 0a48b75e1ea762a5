/*
 * Stands in for the user at the file, colour and help dialogs. The ask functions first record the
 * request and the component's properties, then take the next queued answer and turn it into a path
 * or colour value, or into nothing for a cancel. One queue serves file and colour dialogs alike
 * and the kind is not checked, so a test must queue its answers in the order the dialogs will ask.
 * Help is recorded but uses up no answer.
 */
#include "fakecommondialog.h"

#include "core/colourtext.h"
#include "ui/design.h"

#include <QTest>

void FakeCommonDialog::record(Kind kind, const FileQuestion *question, QWidget *window,
                              const QColor &initial)
{
    // A file dialog's texts come from the question, not from the component's properties, and its
    // filter index fills both FilterIndex and selectedFilter.
    if (question)
        shown.append({kind, question->FileName, question->Filter, question->FilterIndex, Flags,
                      Color, HelpFile, HelpCommand, nameFilters(question->Filter),
                      question->FilterIndex, initial, question->DefaultExt,
                      question->DialogTitle, window});
    else
        shown.append({kind, FileName, Filter, FilterIndex, Flags, Color, HelpFile, HelpCommand, {},
                      0, initial, DefaultExt, DialogTitle, window});
}

QList<FakeCommonDialog::Kind> FakeCommonDialog::kinds() const
{
    QList<Kind> out;
    for (const Shown &dialog : shown)
        out << dialog.kind;
    return out;
}

char *toString(const CommonDialog::FileQuestion &question)
{
    return QTest::toString(QStringLiteral("Filter \"%1\", FilterIndex %2, FileName \"%3\", "
                                          "DefaultExt \"%4\", DialogTitle \"%5\"")
                               .arg(question.Filter)
                               .arg(question.FilterIndex)
                               .arg(question.FileName, question.DefaultExt,
                                    question.DialogTitle));
}

std::optional<FakeCommonDialog::Answer> FakeCommonDialog::next()
{
    // A queued cancel gives the same empty result but is not counted, so a test can tell a
    // forgotten answer from a meant one.
    if (m_answers.isEmpty()) {
        ++unanswered;
        return std::nullopt;
    }
    const Answer answer = m_answers.dequeue();
    if (answer.cancel)
        return std::nullopt;
    return answer;
}

std::optional<QString> FakeCommonDialog::askOpenFileName(const FileQuestion &question,
                                                         QWidget *window)
{
    record(Kind::Open, &question, window);
    const auto answer = next();
    return answer ? std::optional<QString>(answer->path) : std::nullopt;
}

std::optional<QString> FakeCommonDialog::askSaveFileName(const FileQuestion &question,
                                                         QWidget *window)
{
    record(Kind::Save, &question, window);
    const auto answer = next();
    return answer ? std::optional<QString>(answer->path) : std::nullopt;
}

std::optional<qint32> FakeCommonDialog::askColor(qint32 initial, QWidget *window)
{
    record(Kind::Color, nullptr, window, toQColor(splitColourValue(initial)));
    const auto answer = next();
    return answer ? std::optional<qint32>(colourValue(fromQColor(answer->colour))) : std::nullopt;
}

void FakeCommonDialog::showHelpContents(const QString &)
{
    record(Kind::Help, nullptr, nullptr);
}
