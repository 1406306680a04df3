#pragma once

#include "formats/psd/OVGenericParser.h"
#include "formats/psd/OVLayer.h"

#include <vector>

// Reads the layer information of a PSD file (the bytes after its length): the
// layer count, every record, then every record's channel image data, which is
// decoded and handed to the record (and so to the callback) one record at a
// time, its channels unpacked and interleaved by bands of rows on the worker
// pool. A rectangle larger than the side limit (30000) or the storage manager's
// limits is refused before anything is allocated for it; a backwards one (as
// fill layers are written) is read as empty. A mask without pixels is its
// default colour everywhere: a white one masks nothing and is dropped. A
// white-default mask is widened with its default colour over the layer and
// the document. Damaged channel rows are filled, and the record says so.
class OVLayerAndMaskSectionParser : public OVGenericParser {
public:
    static constexpr int32_t MaximumSide = 30000;

    explicit OVLayerAndMaskSectionParser(std::shared_ptr<QIODevice> inputStream);

    uint16_t numberOfChannelsInImage = 0;
    uint32_t colorMode = 0;
    int32_t documentWidth = 0;
    int32_t documentHeight = 0;
    OVLayer::TempDataBlock tempDataBlock;

    // The records in file order (bottom-most first); parsed on the first call.
    const std::vector<OVLayer>& layers();
    bool shouldIncludeAlphaChannel() const { return shouldIncludeAlphaChannel_; }
    // Swaps in the buffers the parser reuses from record to record (a record's
    // channel bytes, its interleaved pixels), so that they outlive it.
    void exchangeBuffers(QByteArray& channelBytes, QByteArray& pixels) {
        channelBytes_.swap(channelBytes);
        pixels_.swap(pixels);
    }

    // Whether the rectangle is one the program can hold; the reason otherwise.
    [[nodiscard]] static bool rectangleIsAllowed(int32_t top, int32_t left, int32_t bottom, int32_t right,
                                                 QString* reason);

private:
    std::vector<OVLayer> parseLayersWithCount(uint32_t count);
    std::vector<OVLayerChannel> parseLayerChannelsInformationWithCount(uint32_t count);
    void parseChannelImageDataFor(OVLayer& layer);
    static void collapseBackwards(int32_t& top, int32_t& left, int32_t& bottom, int32_t& right);
    void extendMaskToItsDefaultColour(OVLayer& layer, QByteArray& plane) const;

    bool parsed_ = false;
    bool shouldIncludeAlphaChannel_ = false;
    std::vector<OVLayer> layers_;
    // Kept from record to record while nothing else holds them.
    QByteArray channelBytes_;
    QByteArray pixels_;
};
