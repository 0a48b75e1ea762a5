#pragma once

#include "gradient/gradient.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// What every writer of the runs shares: the two options that the user sets
// for the form, and the walk over the runs that opens, fills and closes one
// element per unit, or per group of neighbouring units of one colour. Each
// form says only how its elements, its text and its line breaks are written
// (outputform.h lists the forms).

struct MarkupOptions {
    // The characters that the form would read as markup are written so that
    // they show as text; how, each form's header says.
    bool escape = false;
    // Neighbouring units of the same colour share one element: units with
    // nothing but line breaks between them are neighbours, and the breaks
    // between them go inside the element, those after its last unit after it.
    // Merging never changes what the markup shows: without escaping, a unit
    // that holds a character the form reads as markup keeps its own element,
    // as it has without merging, so that no markup is made of characters
    // that its neighbours' elements kept apart.
    bool mergeSameColours = false;
    // 短い色コード: a colour whose digits pair up is written in three, #F00
    // for #FF0000, as every form's readers take it.
    bool shortColours = false;
    friend bool operator==(const MarkupOptions &, const MarkupOptions &) = default;
};

// A unit's characters or a line break inside one element, as the walk
// hands them to the form.
struct ElementPiece {
    QStringView text;
    bool lineBreak = false;
};

// How one form writes its pieces; out is the markup written so far.
class MarkupSyntax
{
public:
    explicit MarkupSyntax(bool shortColours = false)
        : m_shortColours(shortColours)
    {}
    virtual ~MarkupSyntax() = default;

    // One element of the colour with its units' characters and the line
    // breaks between them: opened, each piece appended, closed.
    virtual void writeElement(QString &out, const ColourComponents &colour,
                              const QList<ElementPiece> &pieces, bool escape) const;
    // Whether the characters hold any that the form reads as markup.
    virtual bool holdsMarkup(QStringView text) const = 0;

    virtual void openElement(QString &out, const ColourComponents &colour) const = 0;
    virtual void closeElement(QString &out) const = 0;
    // A unit's characters inside the open element of that colour.
    virtual void appendText(QString &out, QStringView text, const ColourComponents &colour,
                            bool escape) const = 0;
    // A line break, with its characters as the run holds them.
    virtual void appendLineBreak(QString &out, QStringView characters) const = 0;

    // Whether a unit without characters (an empty line) still gets its
    // element; the design's form keeps it, the others leave it out.
    virtual bool keepsEmptyUnits() const { return false; }
    // Room for one element's tags beyond its characters, and for one line
    // break, to reserve the markup's size at once.
    virtual qsizetype elementSize() const = 0;
    virtual qsizetype lineBreakSize() const = 0;

protected:
    // The digits of an element's colour: RRGGBB, or RGB where the short
    // colours are asked for and the colour has them.
    QString colourText(const ColourComponents &colour) const;

private:
    bool m_shortColours;
};

// The runs written in the syntax with the options. A blank goes between the
// elements as it stands, or inside the one it stands in when merging.
QString writeWithSyntax(const QList<GradientRun> &runs, const MarkupOptions &options,
                        const MarkupSyntax &syntax);

// HTML's three characters of markup in text, & < >, as the references
// &amp; &lt; &gt;; every other character as it stands.
QString escapeHtmlText(QStringView text);

// Whether the text holds any of HTML's three characters of markup.
bool holdsHtmlMarkup(QStringView text);

// A unit's characters in an HTML form: escaped, or as they stand.
void appendHtmlText(QString &out, QStringView text, bool escape);

// How the destination draws characters beside their colour.
struct MarkupStyle {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    friend bool operator==(const MarkupStyle &, const MarkupStyle &) = default;
};

// A piece of markup read back (readBBCode, readMfm): characters as they
// show, in the colour of the element around them or, outside any, in none of
// their own, and in their style; or a line break with its characters.
// Neighbouring characters of one colour and style come as one piece.
struct MarkupPiece {
    QString text;
    std::optional<ColourComponents> colour;
    bool lineBreak = false;
    MarkupStyle style;
    friend bool operator==(const MarkupPiece &, const MarkupPiece &) = default;
};

// Adds characters in a colour and style to the pieces, to the last piece when
// it is of the same; CR LF, CR and LF among them become line breaks.
void appendPieceText(QList<MarkupPiece> &pieces, QStringView text,
                     const std::optional<ColourComponents> &colour, const MarkupStyle &style = {});

// A line break among the pieces, where the last piece does not already end a
// line: what a block of the destination's (a quote, a centred line) begins
// and ends with.
void endPieceLine(QList<MarkupPiece> &pieces);

// The colour of a CSS colour value as a browser takes it for text: #RGB,
// #RGBA, #RRGGBB and #RRGGBBAA (the alpha left out) or one of CSS's named
// colours, in either case; nothing for any other value.
std::optional<ColourComponents> readCssColour(QStringView value);

// The colour of a text of three or six hexadecimal digits, #RGB read as
// #RRGGBB; nothing for any other text.
std::optional<ColourComponents> readHexColour(QStringView digits);
