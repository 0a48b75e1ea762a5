#include "fakecommondialog.h"

#include "core/colourtext.h"
#include "ui/design.h"

void FakeCommonDialog::record(Kind kind, const QStringList &filters, int selected,
                              const QColor &initial)
{
    shown.append({kind, FileName, Filter, FilterIndex, Flags, Color, HelpFile, HelpCommand, filters,
                  selected, initial, DefaultExt, owner()});
}

std::optional<FakeCommonDialog::Answer> FakeCommonDialog::next()
{
    if (m_answers.isEmpty()) {
        ++unanswered;
        return std::nullopt;
    }
    const Answer answer = m_answers.dequeue();
    if (answer.cancel)
        return std::nullopt;
    return answer;
}

std::optional<QString> FakeCommonDialog::askOpenFileName(const QStringList &filters, int selected,
                                                         const QString &)
{
    record(Kind::Open, filters, selected);
    const auto answer = next();
    return answer ? std::optional<QString>(answer->path) : std::nullopt;
}

std::optional<QString> FakeCommonDialog::askSaveFileName(const QStringList &filters, int selected,
                                                         const QString &)
{
    record(Kind::Save, filters, selected);
    const auto answer = next();
    return answer ? std::optional<QString>(answer->path) : std::nullopt;
}

std::optional<qint32> FakeCommonDialog::askColor(qint32 initial)
{
    record(Kind::Color, {}, 0, toQColor(splitColourValue(initial)));
    const auto answer = next();
    return answer ? std::optional<qint32>(colourValue(fromQColor(answer->colour))) : std::nullopt;
}

void FakeCommonDialog::showHelpContents(const QString &)
{
    record(Kind::Help);
}
