/*
 * Serves planes from memory through the interface by which the writer asks for pixels. Row lengths
 * are computed by the RLE encoder from the same bytes that the data methods return, so the two
 * agree.
 */
#pragma once

#include "engine/storage/OVLayerBuilderProtocol.h"
#include "formats/psd/OVHorizontalLineRLEEncoder.h"

#include <QByteArray>

#include <vector>

namespace psdtest {

// A pixel source of width × height planes held in memory (RGBA or one mask plane).
struct PlanarSource : OVLayerBuilderProtocol {
    PlanarSource(int w, int h, std::vector<QByteArray> p) : width(w), height(h), planes(std::move(p)) {}

    int width;
    int height;
    std::vector<QByteArray> planes;

    QByteArray separatedChannelsData() override {
        QByteArray all;
        for (const QByteArray& plane : planes) all += plane;
        return all;
    }
    // A channel beyond the last plane gives empty data instead of an error.
    QByteArray dataForChannel(uint64_t channel) override { return channel < planes.size() ? planes[channel] : QByteArray(); }
    uint32_t calculateRowLengths(uint16_t* rowLengths, int32_t channel) override {
        // A negative channel means all planes in one go: RGBA at 24 × 20 is 1920 bytes and so 80
        // rows. rowLengths needs room for that many entries.
        const QByteArray data = channel < 0 ? separatedChannelsData() : dataForChannel(uint64_t(channel));
        const uint32_t rows = uint32_t(data.size() / (width > 0 ? width : 1));
        return OVHorizontalLineRLEEncoder::calculateRowLengths(reinterpret_cast<uint8_t*>(rowLengths), data, rows,
                                                               uint32_t(width));
    }
};

}  // namespace psdtest
