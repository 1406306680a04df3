#pragma once

#include <QString>

#include <cstdint>

// What the font file itself says about one face: its names, weight, outline
// format and style traits, and where it lives (file and face index).
struct KivFontFace {
    QString postscriptName;
    QString fullName;
    QString familyName;
    QString styleName;
    QString file;
    int index = 0;
    int format = 0;           // the record's format number (see KivFontManager::formatNameForFormat)
    std::uint32_t traits = 0;  // the symbolic-traits word
    float weight = 0.0f;      // normalised: 0 regular, negative lighter, positive heavier
};
