#include "files/codepage.h"

#include <QStringEncoder>

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

struct ConverterClose {
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

Converter openConverter(const char *codePage)
{
    UErrorCode error = U_ZERO_ERROR;
    Converter converter(ucnv_open(codePage, &error));
    if (U_FAILURE(error))
        return nullptr;
    return converter;
}

struct Replacements {
    qsizetype count = 0; // invalid sequences
    qsizetype limit = 0;
    const UChar *markEnd = nullptr; // just after the last U+FFFD written
};

// ICU's own substitute is U+001A for some code pages, which code page 932
// also reads the byte 7F as; U+FFFD says what it is. ICU finds one invalid
// sequence in each part of a damaged character that could begin one (the
// three bytes of a UTF-8 character whose middle byte is damaged are three,
// a lead byte of code page 932 and a damaged second byte two); one U+FFFD
// stands for all that follow each other with no character between them, so
// that a damaged byte costs one character.
void replaceInvalidSequence(const void *context, UConverterToUnicodeArgs *args, const char *,
                            int32_t, UConverterCallbackReason reason, UErrorCode *error)
{
    if (reason > UCNV_IRREGULAR) // the converter is reset, closed or cloned
        return;
    auto *replacements = static_cast<Replacements *>(const_cast<void *>(context));
    if (++replacements->count > replacements->limit)
        return; // the error stands and ends the decoding
    if (args->target == replacements->markEnd) {
        *error = U_ZERO_ERROR;
        return;
    }
    static constexpr UChar Replacement = 0xFFFD;
    *error = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &Replacement, 1, 0, error);
    replacements->markEnd = args->target;
}

// ICU's own escape would drop a character that is invisible by default, such
// as U+FEFF or the joiner U+200D of an emoji sequence.
void writeReference(const void *, UConverterFromUnicodeArgs *args, const UChar *, int32_t,
                    UChar32 codePoint, UConverterCallbackReason reason, UErrorCode *error)
{
    if (reason > UCNV_IRREGULAR) // the converter is reset, closed or cloned
        return;
    const QString reference = QStringLiteral("&#%1;").arg(codePoint);
    *error = U_ZERO_ERROR;
    const UChar *source = reinterpret_cast<const UChar *>(reference.utf16());
    ucnv_cbFromUWriteUChars(args, &source, source + reference.size(), 0, error);
}

// ICU reads six characters of EUC-JP and ISO-2022-JP as IBM's table has
// them, as their full-width look-alikes. The JIS tables of the encodings'
// standards, and glibc's iconv with them, have these: the wave dash, the
// double vertical line, the minus sign, cent, pound and not.
enum class JisVariant { None, EucJp, Iso2022Jp };

struct JisCharacter {
    char16_t ibm;
    quint16 jisCode; // row and cell, each plus 0x20, as ISO-2022-JP writes them
    char16_t jis;
};
constexpr JisCharacter JisCharacters[] = {
    {0xFF5E, 0x2141, 0x301C}, {0x2225, 0x2142, 0x2016}, {0xFF0D, 0x215D, 0x2212},
    {0xFFE0, 0x2171, 0x00A2}, {0xFFE1, 0x2172, 0x00A3}, {0xFFE2, 0x224C, 0x00AC},
};

JisVariant jisVariant(UConverter *converter)
{
    UErrorCode error = U_ZERO_ERROR;
    const QByteArrayView name(ucnv_getName(converter, &error));
    if (U_FAILURE(error))
        return JisVariant::None;
    if (name == "euc-jp-2007")
        return JisVariant::EucJp;
    if (ucnv_getType(converter) == UCNV_ISO_2022 && name.contains("locale=ja"))
        return JisVariant::Iso2022Jp;
    return JisVariant::None;
}

// Puts the JIS character in place of IBM's where the bytes are the JIS code
// (in EUC-JP the same code has its high bits set); the same look-alikes read
// from other codes, such as JIS X 0212's tilde in EUC-JP, stay.
void mapAsJis(JisVariant variant, UChar *units, qsizetype count, const int32_t *offsets,
              const char *source, const char *sourceEnd)
{
    const quint16 mask = variant == JisVariant::EucJp ? 0x8080 : 0;
    for (qsizetype i = 0; i < count; ++i) {
        for (const JisCharacter &c : JisCharacters) {
            if (units[i] != c.ibm || offsets[i] < 0 || sourceEnd - source < offsets[i] + 2)
                continue;
            const char *at = source + offsets[i];
            const quint16 code = quint16(uchar(at[0]) << 8 | uchar(at[1]));
            if (code == (c.jisCode | mask))
                units[i] = c.jis;
        }
    }
}

// A byte of 80 to FF within ISO-2022-JP's kanji, where the 7-bit bytes
// around it still pair up, was put in among them: read with them, it would
// shift every kanji after it by a byte. Such bytes are taken out of the line,
// and each is marked at the end of the character it fell within, or between
// the two characters it fell between. Where the 7-bit bytes do not pair up,
// the byte stands for one of them, and ICU reads that character as one
// invalid sequence.
struct StrayBytes {
    QByteArray line;               // the line without the bytes put in
    std::vector<qsizetype> marks;  // where in it each was
};

StrayBytes strayBytes(QByteArrayView line)
{
    StrayBytes stray;
    if (std::all_of(line.begin(), line.end(), [](char c) { return uchar(c) < 0x80; }))
        return stray;
    bool kanji = false;
    for (qsizetype i = 0; i < line.size();) {
        // A stretch between escapes.
        qsizetype end = i;
        while (end < line.size() && line[end] != '\x1B')
            ++end;
        const QByteArrayView stretch = line.sliced(i, end - i);
        const qsizetype high =
            std::count_if(stretch.begin(), stretch.end(), [](char c) { return uchar(c) >= 0x80; });
        if (kanji && high > 0 && (stretch.size() - high) % 2 == 0) {
            qsizetype sevenBit = 0;
            for (char c : stretch) {
                if (uchar(c) >= 0x80) {
                    stray.marks.push_back(stray.line.size() + (sevenBit % 2));
                } else {
                    stray.line += c;
                    ++sevenBit;
                }
            }
        } else {
            stray.line += stretch;
        }
        if (end == line.size())
            break;
        // The escape, which says what the next stretch is: ESC $ and a final
        // byte, or ESC $ ( and one, go to a set of two bytes a character.
        qsizetype escapeEnd = end + 1;
        while (escapeEnd < line.size() && uchar(line[escapeEnd]) >= 0x20 &&
               uchar(line[escapeEnd]) <= 0x2F)
            ++escapeEnd;
        escapeEnd = std::min(escapeEnd + 1, line.size());
        const QByteArrayView escape = line.sliced(end, escapeEnd - end);
        kanji = escape.size() >= 3 && escape[1] == '$';
        stray.line += escape;
        i = escapeEnd;
    }
    if (stray.marks.empty())
        stray.line.clear();
    return stray;
}

} // namespace

const char *systemCodePage()
{
    // Qt calls the system's code page "Locale", a name that ICU does not
    // know; ICU's own name for it is the one to use where it is not UTF-8.
    if (codePageIsUtf8(QStringConverter::nameForEncoding(QStringConverter::System)))
        return "UTF-8";
    return ucnv_getDefaultName();
}

bool codePageIsUtf8(const char *codePage)
{
    QStringEncoder encoder(codePage, QStringConverter::Flag::Stateless);
    if (!encoder.isValid())
        return false;
    const QByteArray bytes = encoder.encode(u"\u00E9\u65E5");
    return !encoder.hasError() && bytes == QByteArrayView("\xC3\xA9\xE6\x97\xA5");
}

std::optional<DecodedText> decodeCodePage(QByteArrayView bytes, const char *codePage,
                                          qsizetype maxInvalid)
{
    const Converter converter = openConverter(codePage);
    if (!converter)
        return std::nullopt;
    Replacements replacements{0, maxInvalid};
    UErrorCode error = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter.get(), replaceInvalidSequence, &replacements, nullptr, nullptr,
                        &error);
    // ISO-2022-JP is back in ASCII at every line break, and ICU knows it after
    // a whole character; after half of one it would take the break into the
    // invalid sequence and read the next line as kanji. Read line by line,
    // each in a fresh state, a fault stays on its line.
    const bool lineByLine = ucnv_getType(converter.get()) == UCNV_ISO_2022;
    const JisVariant jis = jisVariant(converter.get());

    // A character per byte is enough for every code page read here; the
    // buffer grows if one needs more. ICU writes at most a window at a time,
    // so that the offsets that the JIS mapping needs take little room.
    constexpr qsizetype Window = 64 * 1024;
    QString text(bytes.size() + 1, Qt::Uninitialized);
    std::vector<int32_t> offsets(jis != JisVariant::None ? Window : 0);
    qsizetype done = 0;
    const auto convert = [&](const char *source, const char *end, bool flush) {
        do {
            if (text.size() - done < Window)
                text.resize(std::max(2 * text.size(), done + Window));
            UChar *const start = reinterpret_cast<UChar *>(text.data()) + done;
            UChar *target = start;
            const char *const callSource = source;
            error = U_ZERO_ERROR;
            ucnv_toUnicode(converter.get(), &target, start + Window, &source, end,
                           offsets.empty() ? nullptr : offsets.data(), flush, &error);
            if (jis != JisVariant::None)
                mapAsJis(jis, start, target - start, offsets.data(), callSource, end);
            done = target - reinterpret_cast<UChar *>(text.data());
        } while (error == U_BUFFER_OVERFLOW_ERROR);
        return U_SUCCESS(error);
    };

    const char *source = bytes.data();
    const char *const end = bytes.data() + bytes.size();
    if (!lineByLine) {
        if (!convert(source, end, true))
            return std::nullopt;
    }
    while (lineByLine && source != end) {
        const char *lineEnd = std::find_if(source, end, [](char c) { return c != '\r' && c != '\n'; });
        lineEnd = std::find_if(lineEnd, end, [](char c) { return c == '\r' || c == '\n'; });
        const StrayBytes stray =
            jis == JisVariant::Iso2022Jp ? strayBytes(QByteArrayView(source, lineEnd)) : StrayBytes{};
        if (stray.marks.empty()) {
            if (!convert(source, lineEnd, true))
                return std::nullopt;
        } else {
            // The line without the bytes put into its kanji, each marked
            // where it stood, between two characters.
            const char *from = stray.line.constData();
            const char *const lineStop = from + stray.line.size();
            for (qsizetype mark : stray.marks) {
                if (!convert(from, stray.line.constData() + mark, false))
                    return std::nullopt;
                from = stray.line.constData() + mark;
                if (++replacements.count > replacements.limit)
                    return std::nullopt;
                if (text.size() - done < 1)
                    text.resize(2 * text.size());
                text[done++] = QChar::ReplacementCharacter;
            }
            if (!convert(from, lineStop, true))
                return std::nullopt;
        }
        source = lineEnd;
        ucnv_resetToUnicode(converter.get());
    }
    text.truncate(done);
    return DecodedText{std::move(text), replacements.count};
}

std::optional<QByteArray> encodeWithReferences(QStringView text, const char *codePage)
{
    const Converter converter = openConverter(codePage);
    if (!converter)
        return std::nullopt;
    UErrorCode error = U_ZERO_ERROR;
    ucnv_setFromUCallBack(converter.get(), writeReference, nullptr, nullptr, nullptr, &error);

    // Markup is mostly ASCII, a byte per character; the buffer grows if it
    // needs more.
    QByteArray bytes(text.size() + 16, Qt::Uninitialized);
    char *target = bytes.data();
    const auto convert = [&](QStringView piece, bool last) {
        const UChar *source = reinterpret_cast<const UChar *>(piece.utf16());
        const UChar *const end = source + piece.size();
        for (;;) {
            error = U_ZERO_ERROR;
            ucnv_fromUnicode(converter.get(), &target, bytes.data() + bytes.size(), &source, end,
                             nullptr, last, &error);
            if (error != U_BUFFER_OVERFLOW_ERROR)
                return U_SUCCESS(error);
            const qsizetype done = target - bytes.data();
            bytes.resize(2 * bytes.size());
            target = bytes.data() + done;
        }
    };

    bool converted = true;
    if (codePageIsUtf8(codePage)) {
        converted = convert(text, true);
    } else {
        // Even with its fallbacks off, ICU writes some private-use characters
        // as the bytes of other ones (U+F86F as № in code page 932); what
        // they mean is their writer's own, and a reference keeps it.
        qsizetype start = 0;
        for (qsizetype i = 0; converted && i < text.size();) {
            const bool pair =
                text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
            const char32_t code =
                pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : char32_t(text[i].unicode());
            const qsizetype length = pair ? 2 : 1;
            if (QChar::category(code) == QChar::Other_PrivateUse) {
                converted = convert(text.sliced(start, i - start), false) &&
                            convert(QStringLiteral("&#%1;").arg(quint32(code)), false);
                start = i + length;
            }
            i += length;
        }
        converted = converted && convert(text.sliced(start), true);
    }
    if (!converted)
        return std::nullopt;
    bytes.truncate(target - bytes.data());
    return bytes;
}
