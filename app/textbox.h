#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QStringView>

#include <functional>

class QTextCursor;

// Why inserting text in place of the cursor's selection would take the box's
// text beyond what a load may bring into it (files/textlimits.h), in the
// load's words; empty when it would not.
QString refusedInsertion(const QTextCursor &cursor, QStringView text);

// The source and the result box: a multi-line box without wrapping in which a
// paste or a dropped text is held to the limits of a load. One that would go
// beyond them is refused with the load's reason, and the box is unchanged.
class TextBox : public QPlainTextEdit
{
public:
    using Refusal = std::function<void(const QString &message)>;

    TextBox(Refusal refused, QWidget *parent);

protected:
    void insertFromMimeData(const QMimeData *source) override;

private:
    Refusal m_refused;
};
