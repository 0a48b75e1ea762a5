#pragma once

// Text files are in the system's narrow code page, as Qt's System converter
// has it: the locale's code page on Windows, UTF-8 on Linux. The file
// functions take the code page by the name Qt's converters know it under, so
// a test can play a system with another one. Each function builds its own
// converters where it uses them: an ICU converter that has been moved loses
// its error reports.

// The name of the system's code page for QStringEncoder and QStringDecoder.
const char *systemCodePage();

// Whether the code page is UTF-8, judged by what it makes of a few characters.
bool codePageIsUtf8(const char *codePage);

// Code page 932, in which the texts of Japanese home pages were written.
inline constexpr char JapaneseCodePage[] = "windows-31j";
