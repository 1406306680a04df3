#pragma once

#include "engine/graph/KivOperation2.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "tests/engine/graph/GraphTestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

using EffectPixel = std::array<uint8_t, 4>;
using EffectPixelAt = std::function<EffectPixel(int x, int y)>;

// Runs the effect operations as the graph runs them on one tile: phase 1 from the
// input, every further phase from the previous phase's output.
class EffectOperationTest : public GraphTest {
protected:
    // A storage of the pixels over the document rectangle, at a mipmap level;
    // pixels outside the document (w × h at the origin) are transparent.
    static std::shared_ptr<KivStorage2> storageOver(CGRect rect, int docWidth, int docHeight, const EffectPixelAt& at,
                                                   int level = 1) {
        const int w = int(rect.size.width), h = int(rect.size.height);
        std::vector<uint8_t> pixels(std::size_t(w) * std::size_t(h) * 4, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int dx = x + int(rect.origin.x), dy = y + int(rect.origin.y);
                if (dx < 0 || dy < 0 || dx >= docWidth || dy >= docHeight) continue;
                const EffectPixel p = at(dx, dy);
                std::copy(p.begin(), p.end(), pixels.begin() + (std::ptrdiff_t(y) * w + x) * 4);
            }
        auto storage = storageWithPixels(w, h, KivPixelFormat::RGBA8, pixels, true);
        storage->setLevel(level);
        storage->setRectInDocumentSpace(rect);
        storage->setUntrimmedRectInDocumentSpace(rect);
        return storage;
    }

    // Every phase of the operation over the input (and the second input), into
    // storages shaped like the first; the last phase's pixels.
    static std::vector<uint8_t> runPhases(KivOperation2& op, const std::shared_ptr<KivStorage2>& input,
                                          const std::shared_ptr<KivStorage2>& input2 = nullptr) {
        std::shared_ptr<KivStorage2> front = input;
        std::vector<std::shared_ptr<KivStorage2>> made;
        for (int phase = 1; phase <= op.processingPhases(); ++phase) {
            auto out = KivStorage2::initWithSize(input->size(), std::nullopt, KivPixelFormat::RGBA8);
            out->setLevel(input->level());
            out->setRectInDocumentSpace(input->rectInDocumentSpace());
            out->setUntrimmedRectInDocumentSpace(input->untrimmedRectInDocumentSpace());
            out->setTextureCoords(CGRectMake(0, 0, 1, 1));
            out->allocVRAM();
            made.push_back(out);
            op.setParameter(phase, QStringLiteral("phase"));
            op.setInputStorage1(front);
            op.setInputStorage2(phase == 1 ? input2 : nullptr);
            op.setOutputStorage(out);
            op.setInputRect(CGRectMake(0, 0, input->width(), input->height()));
            op.setOutputRect(CGRectMake(0, 0, out->width(), out->height()));
            op.process();
            front = out;
        }
        op.setInputStorage1(nullptr);
        op.setInputStorage2(nullptr);
        op.setOutputStorage(nullptr);
        auto pixels = pixelsOf(*front);
        for (const auto& s : made) s->cleanup();
        return pixels;
    }

    // The document (w × h) drawn tile by tile over 512-pixel tiles: each tile runs
    // from the source rectangle the operation asks for, as the graph does.
    static std::vector<uint8_t> runTiled(KivOperation2& op, int w, int h, const EffectPixelAt& at) {
        std::vector<uint8_t> result(std::size_t(w) * std::size_t(h) * 4, 0);
        for (int ty = 0; ty < h; ty += 512)
            for (int tx = 0; tx < w; tx += 512) {
                const CGRect tile = CGRectMake(tx, ty, std::min(512, w - tx), std::min(512, h - ty));
                const CGRect source = CGRectIntegral(op.sourceRectFromRect(tile, 1));
                EXPECT_TRUE(CGRectEqualToRect(source, CGRectIntegral(op.processingRectFromRect(tile, 1))));
                auto input = storageOver(source, w, h, at);
                const auto pixels = runPhases(op, input);
                input->cleanup();
                const int sw = int(source.size.width);
                for (int y = 0; y < int(tile.size.height); ++y)
                    for (int x = 0; x < int(tile.size.width); ++x) {
                        const int sxp = x + tx - int(source.origin.x), syp = y + ty - int(source.origin.y);
                        std::copy_n(pixels.begin() + (std::ptrdiff_t(syp) * sw + sxp) * 4, 4,
                                    result.begin() + (std::ptrdiff_t(ty + y) * w + tx + x) * 4);
                    }
            }
        return result;
    }
};
