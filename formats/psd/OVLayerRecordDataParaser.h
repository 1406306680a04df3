#pragma once

#include "formats/psd/OVGenericParser.h"
#include "formats/psd/OVLayerMask.h"

#include <optional>

// Reads the extra data of one layer record at once: the mask record (any
// size, skipped by its own length), the blending ranges, the name, and the
// additional information blocks "lsct" (section type and group blend key),
// "lspf" (locks), "lyid" (identifier) and "luni" (the name in UTF-16, taken
// when the name bytes are not UTF-8). Other blocks are skipped by their length.
class OVLayerRecordDataParaser : public OVGenericParser {
public:
    explicit OVLayerRecordDataParaser(std::shared_ptr<QIODevice> inputStream);

    std::optional<OVLayerMask> layerMask;
    QString layerName;
    uint32_t layerType = 0;
    QString groupBlendModeKey;
    int32_t protectionSettings = 0;
    uint32_t layerIdentifier = 0;

    // Zero bytes after a name of n bytes up to a multiple of 4 counted from the length byte.
    static uint32_t calculatePaddingForLayerNameWithGivenLength(uint32_t n);

private:
    void parseData();
    std::optional<OVLayerMask> parseLayerMask();
    void skipLayerBlendingRanges();
    QString readPaddedLayerName();
    void readAdditionalLayerInformation();

    bool nameIsNotUTF8_ = false;
};
