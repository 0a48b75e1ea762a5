#pragma once

// The rules of the colour fields' text in one table each, read by the
// window-free test of the rules and by the test of the fields that apply
// them through their real key events.

// A character typed into a colour field, and whether the key filter admits
// it: hexadecimal digits of either case and backspace, nothing else.
struct TypedCharacterRow {
    const char *name;
    char16_t typed;
    bool admitted;
};

inline constexpr TypedCharacterRow TypedCharacterRows[] = {
    {"backspace", u'\b', true},
    {"0", u'0', true},
    {"9", u'9', true},
    {"A", u'A', true},
    {"F", u'F', true},
    {"a", u'a', true},
    {"f", u'f', true},
    // The neighbours of every admitted range.
    {"/ refused", u'/', false},
    {": refused", u':', false},
    {"@ refused", u'@', false},
    {"G refused", u'G', false},
    {"` refused", u'`', false},
    {"g refused", u'g', false},
    {"z refused", u'z', false},
    {"blank refused", u' ', false},
    {"# refused", u'#', false},
    {"! refused", u'!', false},
    {"- refused", u'-', false},
    {". refused", u'.', false},
    {", refused", u',', false},
    {"enter", u'\r', false},
    {"tab", u'\t', false},
    {"escape", u'\x1b', false},
    {"DEL", u'\x7f', false},
    {"full-width one", u'１', false},
    {"full-width A", u'Ａ', false},
    {"hiragana", u'あ', false},
};

// A field's text, and what the clean-up makes of it when the field loses
// the focus: a colour text of six upper-case digits.
struct CleanUpRow {
    const char *name;
    const char16_t *text;
    const char *cleaned;
};

inline constexpr CleanUpRow CleanUpRows[] = {
    {"lower case is raised", u"ff8000", "FF8000"},
    {"upper case stays", u"ABCDEF", "ABCDEF"},
    {"short run gets zeros on the right", u"12", "120000"},
    {"empty becomes black", u"", "000000"},
    {"seventh digit is cut", u"1234567", "123456"},
    {"number sign dropped", u"#FF8000", "FF8000"},
    {"blanks dropped", u"12 34 56", "123456"},
    {"no digit at all", u"GHIJKL", "000000"},
    {"letter inside a pair", u"1G0000", "100000"},
    {"prefix letters dropped", u"0x1f", "01F000"},
    {"surplus after dropping", u"a-b-c-d-e-f-0-1", "ABCDEF"},
    {"full-width digits are not digits", u"ＦＦ１２", "000000"},
    {"tabs and line breaks", u"\t1\r\n2\n", "120000"},
    // Full case mapping would raise ﬀ to FF and ﬃ to FFI: only ASCII letters
    // are raised.
    {"ligature ff is not two digits", u"\uFB0000000", "000000"},
    {"ligature ffi is not two digits", u"\uFB03123", "123000"},
    {"full-width a is not a digit", u"ａ1", "100000"},
};
