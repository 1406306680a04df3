#pragma once

#include "formats/adobe/OVColorSwatch.h"

// A colour of an ACO file: a colour space number and four unsigned 16-bit
// values exactly as stored ("valueType" "Int16").
class OVACOColorSwatch : public OVColorSwatch {
public:
    explicit OVACOColorSwatch(int colorModel) : colorModel_(colorModel) {}

    int colorModel() const { return colorModel_; }
    QVariantMap toDictionary() const override;
    // The components the colour space uses: three for RGB (0), HSB (1) and Lab
    // (7), four for CMYK (2), the first as "z" for grey (8), none otherwise.
    QVariantMap coordinatesDictionary() const;

private:
    int colorModel_;
};
