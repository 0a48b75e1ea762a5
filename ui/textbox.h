#pragma once

#include "ui/linesinview.h"

#include <QPlainTextEdit>
#include <QString>
#include <QVariant>
#include <QStringView>

#include <functional>
#include <memory>

class QTextCursor;
class QTextDocument;

// Why inserting text in place of the cursor's selection would take the box's
// text beyond what a load may bring into it (files/textlimits.h), in the
// load's words; empty when it would not.
QString refusedInsertion(const QTextCursor &cursor, QStringView text);

// The source and the result box: a multi-line box in which a paste or a
// dropped text is held to the limits of a load, and whose whole text a load
// or a conversion replaces as one step of Ctrl+Z. A paste or a drop asks the
// clipboard or the drag for its text once and inserts the box's own copy
// (ui/owncopy.h); where nothing offered is text, the box stays as it was.
class TextBox : public QPlainTextEdit
{
    Q_OBJECT
public:
    using Refusal = std::function<void(const QString &message)>;

    explicit TextBox(QWidget *parent = nullptr);
    ~TextBox() override;

    // Where the box tells why it refused a paste that would go beyond the
    // limits, or a paste, a copy or an undo across a replace for want of
    // memory; the box is unchanged either way.
    void setRefusal(Refusal refused) { m_refused = std::move(refused); }

    // Shows the document, made apart from the box (on any thread, without a
    // layout: textDocument in ui/boxtext.h), in place of the box's own, at
    // once and with the cursor at the start. The box keeps the text it showed
    // before, for Ctrl+Z past the first step of the new document, and drops
    // the rest of the old document and its steps: it holds no more than two
    // texts, and no replace has to copy the old text into the new document.
    // meaning is what the new text is, as the one who replaces it knows it
    // (the result box: the form it was written in); see meaning().
    void replaceDocument(std::unique_ptr<QTextDocument> document, QVariant meaning = {});

    // What the text shown is, as its last replace said: an edit within the
    // document keeps it, and Ctrl+Z or Ctrl+Y across the replace brings back
    // the other text's with that text. Empty for a text no replace described.
    const QVariant &meaning() const { return m_meaning; }

    // Ctrl+Z and Ctrl+Y, and the context menu's undo and redo: within the
    // box's document, and across the last replace. (QPlainTextEdit's own
    // undo() and redo() stay within the document.)
    void undoStep();
    void redoStep();

signals:
    // The box's text changed: within its document, or by a replace, which
    // puts another document in its place.
    void contentsChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    // The selection for a copy or a drag: where memory runs short for it, the
    // box tells why and gives nothing, and the box is unchanged.
    QMimeData *createMimeDataFromSelection() const final;
    // What the selection gives; a box of another kind may offer more.
    virtual QMimeData *selectionMimeData() const;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Shows the document in place of the box's own, which is deleted.
    void show(std::unique_ptr<QTextDocument> document);
    // Goes across the last replace, back or forward: the text on the other
    // side is shown, and the one shown is kept instead.
    void cross();
    void dropNewer();
    bool canUndo() const;
    bool canRedo() const;

    Refusal m_refused;
    // The text before the last replace, as the document gives it (toRawText);
    // once Ctrl+Z has gone back to it, the one after, for Ctrl+Y.
    QString m_other;
    bool m_hasOther = false;
    bool m_otherIsNewer = false;
    QVariant m_meaning;
    QVariant m_otherMeaning;
    LinesInView m_linesInView;
};

// Replaces the whole text as one step that Ctrl+Z undoes (replaceDocument),
// and leaves the cursor at the start, where the view shows the text from its
// first line.
void setBoxText(TextBox *box, const QString &text);
