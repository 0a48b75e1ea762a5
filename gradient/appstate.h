#pragma once

#include "gradient/colourmix.h"
#include "gradient/gradient.h"
#include "gradient/outputform.h"

#include <QList>
#include <QtGlobal>

// The code page in which the HTML forms are saved.
enum class SaveEncoding {
    Utf8,     // UTF-8, the system's on Linux
    ShiftJis, // code page 932, with numeric references for what it lacks
};

// What 保存形式 sets: the form that 実行 writes and how the result is saved.
// Its defaults are the design's: the font form, nothing escaped or merged,
// the frame without a declaration.
struct SaveFormat {
    OutputForm Form = OutputForm::FontTags;
    bool EscapeMarks = false;  // 記号をエスケープする
    bool MergeColours = false; // 同じ色をまとめる
    SaveEncoding Encoding = SaveEncoding::Utf8;
    bool DeclareEncoding = false; // 文字コードを宣言する
    bool ShortColours = false;    // 短い色コード

    MarkupOptions markupOptions() const { return {EscapeMarks, MergeColours, ShortColours}; }
    friend bool operator==(const SaveFormat &, const SaveFormat &) = default;
};

// What グラデーション sets: the space in which colour 1 and colour 2 mix, the
// colours between them, and whether blanks take a colour. Its defaults are
// the design's: the two colours alone, mixed in sRGB, every character
// coloured.
struct GradientMix {
    MixSpace Space = MixSpace::Srgb; // 補間
    HueArc Hue = HueArc::Shorter;    // OKLCH's way round the hue
    QList<ColourStop> Stops;         // 中間色, in order of place, at most MaxStops
    bool BlanksUncoloured = false;   // 空白に色を付けない

    friend bool operator==(const GradientMix &, const GradientMix &) = default;
};

// The values that the windows share for one run of the program: the two
// colours, the conversion settings and the About box's counter game, and
// beside them the save format and the gradient's mix. Created once by main
// and handed to every window; nothing of it is ever saved. Plain values with
// no window code, it stands here below the windows, beside the generator
// whose settings and forms it holds.
struct AppState {
    qint16 Color1Red = 0;
    qint16 Color1Green = 0;
    qint16 Color1Blue = 0;
    qint16 Color2Red = 0;
    qint16 Color2Green = 0;
    qint16 Color2Blue = 0;
    qint16 FoldBack = 0;        // 0 off, 1 on (a check box's value)
    qint16 StepCount = 0;       // 2 or more fixes the steps; below 2 is automatic
    qint16 PerLine = 0;         // 0 per character, -1 per line
    qint16 SecretDirection = 0; // 0 up, -1 down
    qint16 SecretCount = 0;

    SaveFormat Format; // 保存形式
    GradientMix Mix;   // グラデーション

    // What 実行 converts with: the design's nine values, and the mix that
    // グラデーション set beside them.
    GradientSettings conversionSettings() const
    {
        GradientSettings settings{{Color1Red, Color1Green, Color1Blue},
                                  {Color2Red, Color2Green, Color2Blue},
                                  FoldBack,
                                  StepCount,
                                  PerLine};
        settings.space = Mix.Space;
        settings.hue = Mix.Hue;
        settings.stops = Mix.Stops;
        settings.blanksUncoloured = Mix.BlanksUncoloured;
        return settings;
    }
};
