#pragma once

#include "engine/graph/KivGradientOperation.h"
#include "engine/graph/KivParameterKey.h"
#include "tests/engine/graph/GraphTestSupport.h"

#include <QFloat16>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>

using Rgba = std::array<double, 4>;

// An RGBA buffer of the tightly packed pixels, in the texture form.
inline std::shared_ptr<KivStorage2> storageWithBytes(int width, int height, const std::vector<uint8_t>& pixels) {
    auto storage = KivStorage2::initWithSize(CGSizeMake(width, height), std::nullopt, KivPixelFormat::RGBA8);
    storage->allocRAM();
    for (int y = 0; y < height; ++y)
        std::memcpy(storage->data8() + static_cast<std::ptrdiff_t>(y) * storage->bytesPerRow(),
                    pixels.data() + static_cast<std::size_t>(y * width * 4), static_cast<std::size_t>(width * 4));
    storage->updatePlainColor();
    storage->moveToVRAM();
    return storage;
}

// The colour strip a gradient reads: 2048 columns, row 0 the high and row 1
// the low byte of each channel in 16 bits, as the gradient presets make it.
inline std::vector<uint8_t> stripPixels(const std::function<Rgba(int)>& colourAt) {
    std::vector<uint8_t> pixels(static_cast<std::size_t>(KivGradientOperation::StripWidth) * 2 * 4);
    for (int i = 0; i < KivGradientOperation::StripWidth; ++i) {
        const Rgba c = colourAt(i);
        for (std::size_t k = 0; k < 4; ++k) {
            const auto level = static_cast<uint16_t>(std::lround(std::clamp(c[k], 0.0, 1.0) * 65535.0));
            pixels[static_cast<std::size_t>(i) * 4 + k] = static_cast<uint8_t>(level >> 8);
            pixels[static_cast<std::size_t>(KivGradientOperation::StripWidth + i) * 4 + k] =
                static_cast<uint8_t>(level & 0xff);
        }
    }
    return pixels;
}

// Two colour stops, at 0 and at 1.
inline std::vector<uint8_t> twoStopStrip(Rgba from, Rgba to) {
    return stripPixels([&](int i) {
        const double t = i / 2047.0;
        Rgba c;
        for (std::size_t k = 0; k < 4; ++k) c[k] = from[k] + (to[k] - from[k]) * t;
        return c;
    });
}

// A square pattern of side × side pixels with its border of one pixel, which
// repeats the opposite edge.
inline std::vector<uint8_t> borderedPattern(int side, const std::function<std::array<uint8_t, 4>(int, int)>& pixel) {
    const int w = side + 2;
    std::vector<uint8_t> pixels(static_cast<std::size_t>(w * w * 4));
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < w; ++x) {
            const auto p = pixel((x - 1 + side) % side, (y - 1 + side) % side);
            std::copy(p.begin(), p.end(), pixels.begin() + (y * w + x) * 4);
        }
    return pixels;
}

// Runs a generator operation (configured but for its storages) into a 512 ×
// 512 RGBA tile whose origin is at the document point, with the auxiliary
// storage read linearly, and returns the tile's pixels. Both storages are
// cleaned up.
inline std::vector<uint8_t> generatedTile(KivOperation2& op, const std::shared_ptr<KivStorage2>& aux,
                                          CGPoint tileOrigin) {
    const auto tile = KivStorage2::initWithSize(CGSizeMake(512, 512), std::nullopt, KivPixelFormat::RGBA8);
    tile->setUntrimmedRectInDocumentSpace(CGRectMake(tileOrigin.x, tileOrigin.y, 512, 512));
    op.setAuxStorage(aux);
    op.setAuxFiltering(GL_LINEAR);
    op.setOutputStorage(tile);
    op.setInputRect(CGRectMake(0, 0, 512, 512));
    op.setOutputRect(CGRectMake(0, 0, 512, 512));
    op.process();
    op.setAuxStorage(nullptr);
    op.setOutputStorage(nullptr);
    const bool wasLocked = tile->isLocked();
    std::vector<uint8_t> pixels;
    tile->lockInRAMToRead();
    for (int y = 0; y < 512; ++y) {
        const uint8_t* row = tile->data8() + static_cast<std::ptrdiff_t>(y) * tile->bytesPerRow();
        pixels.insert(pixels.end(), row, row + 512 * 4);
    }
    if (!wasLocked) tile->unlock();
    tile->cleanup();
    aux->cleanup();
    return pixels;
}

// What the gradient operation draws from the strip along a horizontal line from
// 0.5 to 2047.5, where column x reads strip column x exactly: each column's
// channels from 0 to 1, read from output tiles of the given format (8-bit or
// half floats). The strip stays the caller's.
inline std::vector<std::array<double, 4>> stripColumnsThroughOperation(const std::shared_ptr<KivStorage2>& strip,
                                                                       int64_t format) {
    std::vector<std::array<double, 4>> read;
    for (int tileX = 0; tileX < KivGradientOperation::StripWidth; tileX += 512) {
        const auto op = KivGradientOperation::createOperation();
        op->setParameter(KivGradientShapeLinear, KivParameterKey::shape);
        op->setParameter(KivGradientRepeatNone, KivParameterKey::repeat);
        op->setParameter(false, KivParameterKey::invert);
        op->setParameter(false, KivParameterKey::dither);
        op->setParameter(CGPointMake(0.5, 0.5), KivParameterKey::point1);
        op->setParameter(CGPointMake(2047.5, 0.5), KivParameterKey::point2);
        op->setParameter(2048, KivParameterKey::imageWidth);
        op->setParameter(512, KivParameterKey::imageHeight);
        const auto tile = KivStorage2::initWithSize(CGSizeMake(512, 512), std::nullopt, format);
        tile->setUntrimmedRectInDocumentSpace(CGRectMake(tileX, 0, 512, 512));
        op->setAuxStorage(strip);
        op->setAuxFiltering(GL_LINEAR);
        op->setOutputStorage(tile);
        op->setInputRect(CGRectMake(0, 0, 512, 512));
        op->setOutputRect(CGRectMake(0, 0, 512, 512));
        op->process();
        op->setAuxStorage(nullptr);
        op->setOutputStorage(nullptr);
        tile->lockInRAMToRead();
        const uint8_t* row = tile->data8();
        for (int x = 0; x < 512; ++x) {
            std::array<double, 4> pixel{};
            for (std::size_t k = 0; k < 4; ++k) {
                if (format == KivPixelFormat::RGBAHalf) {
                    qfloat16 h;
                    std::memcpy(&h, row + (static_cast<std::size_t>(x) * 4 + k) * 2, 2);
                    pixel[k] = static_cast<float>(h);
                } else {
                    pixel[k] = row[static_cast<std::size_t>(x) * 4 + k] / 255.0;
                }
            }
            read.push_back(pixel);
        }
        tile->unlock();
        tile->cleanup();
    }
    return read;
}
