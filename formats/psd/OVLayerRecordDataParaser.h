#pragma once

#include "formats/psd/OVGenericParser.h"
#include "formats/psd/OVLayerMask.h"

#include <QStringList>

#include <optional>

// Reads the extra data of one layer record at once: the mask record (any
// size, skipped by its own length), the blending ranges, the name, and the
// additional information blocks "lsct" (section type and group blend key),
// "lspf" (locks), "lyid" (identifier) and "luni" (the whole name in UTF-16,
// taken over the short name, which is cut to 31 bytes and decoded as UTF-8
// when it is valid UTF-8 and as Mac Roman otherwise). Other blocks are skipped
// by their length; those that change how the layer looks are named in
// `unreadFeatures`.
class OVLayerRecordDataParaser : public OVGenericParser {
public:
    explicit OVLayerRecordDataParaser(std::shared_ptr<QIODevice> inputStream);

    std::optional<OVLayerMask> layerMask;
    QString layerName;
    uint32_t layerType = 0;
    QString groupBlendModeKey;
    int32_t protectionSettings = 0;
    uint32_t layerIdentifier = 0;
    // What the blocks hold that changes the layer's look and is not read: "an
    // adjustment", "a fill", "layer effects", "a vector mask", "a shape", "fill opacity".
    QStringList unreadFeatures;

    // Zero bytes after a name of n bytes up to a multiple of 4 counted from the length byte.
    static uint32_t calculatePaddingForLayerNameWithGivenLength(uint32_t n);

private:
    void parseData();
    std::optional<OVLayerMask> parseLayerMask();
    void skipLayerBlendingRanges();
    QString readPaddedLayerName();
    void readAdditionalLayerInformation();
};
