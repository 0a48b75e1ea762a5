#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// How the bytes at the start of a text begin a UTF-8 character, as Unicode
// defines the well-formed ones (no overlong forms, no surrogates, nothing
// above U+10FFFF): the length of the character that the first byte starts,
// 0 where it starts none, and how many of the bytes there are, from the
// first, fit such a character. The character is there when both are equal.
struct Utf8Start {
    qsizetype length = 0;
    qsizetype fitting = 0;
};

inline Utf8Start utf8Start(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return {};
    const uchar lead = uchar(bytes[0]);
    const qsizetype length = lead < 0x80                   ? 1
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
    qsizetype fitting = length > 0 ? 1 : 0;
    while (fitting < length && fitting < bytes.size()) {
        const uchar byte = uchar(bytes[fitting]);
        // The second byte's range is narrower after some leads.
        const bool second = fitting == 1;
        const uchar low = !second ? 0x80 : lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
        const uchar high = !second ? 0xBF : lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
        if (byte < low || byte > high)
            break;
        ++fitting;
    }
    return {length, fitting};
}
