#pragma once

#include "engine/storage/OVLayerBuilderProtocol.h"
#include "formats/psd/OVMaskBuilder.h"
#include "formats/psd/OVRLEOptimizedLayer.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// One exported layer, group or group end, as the document describes it, and
// the records it becomes. The record lists exactly the channels that are
// written: transparency (−1), the colour channels 0, 1, 2… and the mask (−2)
// with a mask builder. Each channel is packed or stored raw, whichever is
// smaller; its row table is computed here, one channel in memory at a time,
// so that the writer knows every length before it fetches the pixels again.
class OVLayerBuilder {
public:
    OVLayerBuilder() = default;
    // Blend keys of the PSD format to the engine's blend-mode numbers.
    explicit OVLayerBuilder(QHash<QString, int> blendingModeMap) : blendingModeMap(std::move(blendingModeMap)) {}

    QHash<QString, int> blendingModeMap;
    uint32_t colorMode = 3;
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
    int64_t blendingMode = 1;
    uint8_t opacity = 255;
    uint8_t clipping = 0;
    QString name;
    uint32_t identifier = 0;
    bool selected = false;
    bool isVisible = true;
    bool isTransparencyLocked = false;
    bool isPixelDataLocked = false;
    bool isPositionLocked = false;
    bool isNestingLocked = false;
    bool areAllSettingsLocked = false;
    bool containsAlpha = true;
    uint64_t numberOfColorChannels = 3;
    // RGBA pixels of the rectangle's size (channel 3 is the transparency).
    std::shared_ptr<OVLayerBuilderProtocol> layerGenerator;
    std::shared_ptr<OVMaskBuilder> maskBuilder;

    // Makes the builder a group: its children top-most first, the group's end last.
    void setLayerBuilders(std::vector<std::shared_ptr<OVLayerBuilder>> builders, bool closedFolder);
    // Pixels given as bytes, one plane of the rectangle's size per channel.
    void setColorChannels(const QList<QByteArray>& colors, const QByteArray& alpha);

    // The records of this builder (and of its children for a group), top-most first.
    std::vector<OVRLEOptimizedLayer> createLayers() const;
    // The first blend key that maps to `blendingMode`, "norm" when none does.
    QString blendModeKey() const;
    int32_t protectionSettings() const;

private:
    void generateChannelsInformation(OVRLEOptimizedLayer& record) const;
    // A channel of `rows` rows of `rowLength` bytes, packed when that is smaller.
    static void addChannel(OVRLEOptimizedLayer& record, int16_t identifier, const QByteArray& data, int64_t rows,
                           int64_t rowLength);

    std::vector<std::shared_ptr<OVLayerBuilder>> layerBuilders_;
    bool isGroup_ = false;
    bool isClosedFolder_ = false;
    QList<QByteArray> colorsChannels_;
    QByteArray alphaChannel_;
};
