#include "files/codepage.h"

#include <QStringEncoder>

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <memory>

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
    qsizetype count = 0;
    qsizetype limit = 0;
};

// ICU's own substitute is U+001A for some code pages, which code page 932
// also reads the byte 7F as; U+FFFD says what it is.
void replaceInvalidSequence(const void *context, UConverterToUnicodeArgs *args, const char *,
                            int32_t, UConverterCallbackReason reason, UErrorCode *error)
{
    if (reason > UCNV_IRREGULAR) // the converter is reset, closed or cloned
        return;
    auto *replacements = static_cast<Replacements *>(const_cast<void *>(context));
    if (++replacements->count > replacements->limit)
        return; // the error stands and ends the decoding
    static constexpr UChar Replacement = 0xFFFD;
    *error = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &Replacement, 1, 0, error);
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

    // A character per byte is enough for every code page read here; the
    // buffer grows if one needs more.
    QString text(bytes.size() + 1, Qt::Uninitialized);
    UChar *target = reinterpret_cast<UChar *>(text.data());
    const char *source = bytes.data();
    const char *const end = bytes.data() + bytes.size();
    for (;;) {
        const char *pieceEnd = end;
        if (lineByLine) {
            pieceEnd = std::find_if(source, end, [](char c) { return c != '\r' && c != '\n'; });
            pieceEnd = std::find_if(pieceEnd, end, [](char c) { return c == '\r' || c == '\n'; });
        }
        for (;;) {
            error = U_ZERO_ERROR;
            UChar *const targetEnd = reinterpret_cast<UChar *>(text.data()) + text.size();
            ucnv_toUnicode(converter.get(), &target, targetEnd, &source, pieceEnd, nullptr, true,
                           &error);
            if (error != U_BUFFER_OVERFLOW_ERROR)
                break;
            const qsizetype done = target - reinterpret_cast<UChar *>(text.data());
            text.resize(2 * text.size());
            target = reinterpret_cast<UChar *>(text.data()) + done;
        }
        if (U_FAILURE(error))
            return std::nullopt;
        if (source == end)
            break;
        ucnv_resetToUnicode(converter.get());
    }
    text.truncate(target - reinterpret_cast<UChar *>(text.data()));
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
