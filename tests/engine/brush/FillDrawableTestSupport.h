#pragma once

#include "DrawableTestSupport.h"
#include "engine/properties/KivProperties.h"
#include "platform/NotificationCenter.h"

#include <deque>
#include <functional>

using Pixel = std::array<uint8_t, 4>;

inline constexpr int kW = 96, kH = 64;
inline constexpr Pixel kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255}, kClear{0, 0, 0, 0}, kRed{255, 0, 0, 255};

// A small document whose layers are painted and read as whole pictures.
class FillDrawableTest : public DrawableTest {
protected:
    explicit FillDrawableTest(CGSize size = CGSizeMake(kW, kH)) : DrawableTest(size) {}

    void TearDown() override {
        if (image) image->notificationCenter()->removeObserver(this);
        DrawableTest::TearDown();
    }

    // Writes the picture into the layer's pixels over the top-left w × h.
    static void paint(KivLoadContentMerger& layer, const std::function<Pixel(int, int)>& pixel, int w = kW, int h = kH) {
        const auto buffer = layer.contentBuffer()->bufferInLevel(1);
        const CGRect rect = CGRectMake(0, 0, w, h);
        const auto ram = buffer->getRAMStorageWithRect(rect);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Pixel p = pixel(x, y);
                std::copy(p.begin(), p.end(), ram->data8() + y * ram->bytesPerRow() + x * 4);
            }
        buffer->applyRAMStorage(*ram, rect);
        ram->cleanup();
        layer.contentNode()->dirtyAll();
    }

    // The layer's drawable of the class, in the fill tools' mode, committing under the title.
    template <class T>
    std::shared_ptr<T> fillDrawableOn(const std::shared_ptr<KivLayer3>& layer, const QString& title) {
        layer->addDrawableWithMode(2, KivDrawable3::drawableClass<T>());
        layer->setBlitReason(title);
        return std::dynamic_pointer_cast<T>(layer->drawable());
    }

    static std::vector<uint8_t> bytesOf(const std::function<Pixel(int, int)>& pixel, int w = kW, int h = kH) {
        std::vector<uint8_t> bytes;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Pixel p = pixel(x, y);
                bytes.insert(bytes.end(), p.begin(), p.end());
            }
        return bytes;
    }

    void countStrokePosts() {
        image->notificationCenter()->addObserver(this, KivDrawable3::StrokeDidDrawNotification, nullptr,
                                                 [this](const Notification&) { ++strokePosts; });
    }

    static constexpr CGRect kAll = CGRectMake(0, 0, kW, kH);
    int strokePosts = 0;
};

// Black line art on white: a box with a gap in its right side, a closed ring,
// and a grey wash (distance 30 from white) inside the box's lower left.
inline Pixel figure(int x, int y) {
    const bool box = (x >= 10 && x <= 70 && (y == 8 || y == 50)) || ((x == 10 || x == 70) && y >= 8 && y <= 50);
    const bool gap = x == 70 && y >= 20 && y <= 24;
    const bool ring = std::abs(std::hypot(x - 40.0, y - 28.0) - 8) < 0.8;
    if ((box && !gap) || ring) return kBlack;
    if (x > 10 && x < 30 && y > 35 && y < 50) return {225, 225, 225, 255};
    return kWhite;
}

// The pixels of a w × h picture that a four-connected flood reaches from the
// seed, with the distance measured as the fill does for opaque pixels.
inline std::vector<bool> reached(const std::function<Pixel(int, int)>& pixel, int sx, int sy, int tolerance,
                                 int w = kW, int h = kH) {
    const Pixel seed = pixel(sx, sy);
    auto close = [&](int x, int y) {
        const Pixel p = pixel(x, y);
        int d = std::abs(seed[3] - p[3]);
        for (int c = 0; c < 3; ++c) d = std::max(d, p[3] * std::abs(seed[c] - p[c]) / 255);
        return d <= tolerance;
    };
    std::vector<bool> in(size_t(w * h), false);
    std::deque<std::pair<int, int>> queue{{sx, sy}};
    in[size_t(sy * w + sx)] = true;
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        for (const auto& [nx, ny] : {std::pair{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}}) {
            if (nx < 0 || ny < 0 || nx >= w || ny >= h || in[size_t(ny * w + nx)] || !close(nx, ny)) continue;
            in[size_t(ny * w + nx)] = true;
            queue.emplace_back(nx, ny);
        }
    }
    return in;
}

