#pragma once

#include "formats/adobe/OVAdobeStreamParser.h"
#include "formats/adobe/OVColorStop.h"
#include "formats/adobe/OVGradientParsingProtocol.h"
#include "formats/adobe/OVTransparencyStop.h"

// Reads the body of a version 3 GRD file from the reader's stream: a gradient
// count, then per gradient a one-byte-length name, colour stops of 20 bytes,
// transparency stops of 10 bytes and 6 reserved bytes. Components become 0 to
// 255 and opacities percents. The counts are trusted only as far as the data
// goes: reading ends at the first gradient that is cut short, with those
// before it.
class OVGradientVersion3Parser : public OVAdobeStreamParser, public OVGradientParsingProtocol {
public:
    explicit OVGradientVersion3Parser(std::shared_ptr<QIODevice> inputStream)
        : OVAdobeStreamParser(std::move(inputStream)) {}

    std::optional<QVariantList> gradients() override;
    // 0 to 65535 to 0 to 255, cut toward zero.
    static uint16_t normalizeColorCoordinate(uint16_t value);
    // 0 to 255 to percent, cut toward zero.
    static uint16_t normalizeOpacity(uint16_t value);

private:
    QVariantList parseGradients();
    // The name as UTF-8, or byte for byte when it is not UTF-8.
    QString readName();
    OVColorStop readColorStop();
    OVTransparencyStop readTransparencyStop();

    bool parsed_ = false;
    QVariantList gradients_;
};
