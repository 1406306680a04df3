#pragma once

#include "engine/graph/KivOperation2.h"

#include <array>
#include <cstdint>

// Turns a one-channel mask in RAM into pixels of the "inputColor" parameter whose
// alpha is the mask value (or, for a one-channel output, into the value itself).
// CPU only: rows are striped over the storage manager's cores, row y to core y mod n.
// Input and output must hold RAM pixels of the same size.
class KivMonoToColorOperation : public KivOperationClass<KivMonoToColorOperation> {
public:
    void processCPU() override;
    void processCore(int core, int cores) override;

    // The colour's red, green and blue bytes as the operation writes them.
    static std::array<std::uint8_t, 3> bytesOfColor(const Color& color);
    // One row of `width` one-byte mask values turned into 8-bit RGBA pixels of the colour.
    static void colorRGBARow(const std::uint8_t* mask, std::uint8_t* pixels, int width,
                             const std::array<std::uint8_t, 3>& rgb);
};
