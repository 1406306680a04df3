#pragma once

#include "formats/adobe/OVAdobeStreamParser.h"

#include <QVariantMap>

#include <memory>

// Reads an ABR brush file. Versions 1 and 2 hold sampled tips only; versions
// 6, 7, 9 and 10 hold a samples section, a patterns section (brush textures,
// "forBrush" YES) and a description (every brush's settings, keys named by
// "OVDescriptionKeyMap", blend modes numbered by "OVBlendingModeEnumMap"). The
// result has "samples" (the tips in file order, then the patterns; absent when
// none) and "description" (absent for the old layout); other versions give an
// empty dictionary. A damaged file gives what was read before the damage.
class AbrReader : public OVAdobeStreamParser {
public:
    explicit AbrReader(const QString& path);
    explicit AbrReader(std::shared_ptr<QIODevice> inputStream) : OVAdobeStreamParser(std::move(inputStream)) {}

    void setTempDataBlock(TempDataBlock block) { tempDataBlock_ = std::move(block); }
    // Parses on the first call; the same dictionary afterwards.
    const QVariantMap& brushes();

private:
    TempDataBlock tempDataBlock_;
    bool parsed_ = false;
    QVariantMap brushes_;
};
