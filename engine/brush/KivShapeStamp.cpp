/*
 * Computes a tip pixel by pixel from its properties. renderWithPreview settles the diameter, lets
 * the subclass turn it into a storage size and a Layout, then writes the layout's coverage as half
 * floats, row by row and on several cores when the tip is tall. The subclass finds a distance and
 * two radii for a pixel and passes them to coverage, which holds the shared profile. The size
 * getters read properties and need no rendering.
 */
#include "engine/brush/KivShapeStamp.h"

#include "engine/brush/KivGauss.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/storage/KivPixelTools.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/Dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const QString kDiameter = QStringLiteral("diameter");
const QString kHardness = QStringLiteral("hardness");
const QString kSqueeze = QStringLiteral("squeeze");

// Below this many rows a rendering stays on the calling thread.
constexpr int kRowsWorthSplitting = 64;

}  // namespace

void KivShapeStamp::buildProperties() {
    KivStamp::buildProperties();
    addPercentProperty(kHardness, QStringLiteral("Hardness"), 0.9f);
    addSizeProperty(kDiameter, QStringLiteral("Diameter"), 10);
    addSqueezeProperty();
    addAngleProperty();
}

QString KivShapeStamp::description() const {
    return QStringLiteral("%1: diameter: %2 hardness: %3")
        .arg(KivStamp::description())
        .arg(double(properties()->floatForKey(kDiameter)), 0, 'f', 6)
        .arg(double(hardness()), 0, 'f', 6);
}

float KivShapeStamp::hardness() const {
    return properties()->floatForKey(kHardness);
}

const KivShapeStamp::Found& KivShapeStamp::found() const {
    const auto& set = properties();
    // The same owner as the live set is the set itself: no reference is taken to tell.
    const bool same = set && !found_.from.owner_before(set) && !set.owner_before(found_.from);
    // A changed membership count means a property may have been added or removed, so the raw
    // pointers could dangle and are fetched again.
    if (!same || found_.membership != set->membershipChanges()) {
        found_.from = set;
        found_.membership = set ? set->membershipChanges() : 0;
        found_.diameter = set ? set->propertyForKey(kDiameter).get() : nullptr;
        found_.squeeze = set ? set->propertyForKey(kSqueeze).get() : nullptr;
    }
    return found_;
}

float KivShapeStamp::squeeze() const {
    const KivProperty* squeeze = found().squeeze;
    return squeeze ? squeeze->value() : 0.0f;
}

float KivShapeStamp::clampedDiameter() const {
    const KivProperty* diameter = found().diameter;
    return clampedSizeForValue(diameter ? diameter->value() : 0.0f);
}

int KivShapeStamp::infoSize() {
    // Truncates the raw property and ignores maxSize, so it reports the user's diameter even while
    // a thumbnail limits the rendering.
    return int(properties()->floatForKey(kDiameter));
}

float KivShapeStamp::spacingSize() {
    // A diameter of 40 squeezed to 0.25 gives 10; the floor of 1 keeps very thin tips from
    // yielding a zero step.
    return std::max(clampedDiameter() * squeeze(), 1.0f);
}

CGPoint KivShapeStamp::scatterSize() {
    const float diameter = clampedDiameter();
    return CGPointMake(diameter, diameter * squeeze());
}

quint64 KivShapeStamp::sizeInBytes() const {
    // Estimated from the diameter, so nothing is rendered: 100 pixels give 20000 bytes once
    // use16bit_ is set and 10000 before the first rendering.
    const auto c = quint64(std::ceil(std::max(properties()->floatForKey(kDiameter), 0.0f)));
    return c * c * (use16bit_ ? 2 : 1);
}

int KivShapeStamp::storageSizeWithFalloff(int D, int falloff) {
    // The falloff band is swapped for its longer fixed length: D = 100 with a band of 25 becomes
    // 75 + 41 = 116.
    return std::min(D - falloff + KivGauss::fixedLengthForLength(falloff), kMaxTipSize);
}

float KivShapeStamp::coverage(float d, float R, float Q, float h) {
    const float core = h * R;
    // With R = 50 and h = 0.8 the core ends at 40 and the band is 10 wide, so d = 45 reads the
    // curve at 0.5. At h = 1 the band is empty, and the zero test below avoids dividing by it.
    const float width = R - core;
    float v;
    if (d > R)
        v = 0.0f;
    else if (d < core)
        v = 1.0f;
    else if (width == 0.0f)
        v = 0.0f;
    else
        v = KivGauss::shared().valueFor((d - core) / width);
    if (Q < d && d <= R) {
        // Fades the outermost pixel: for Q = 49 and R = 50, d = 49.25 keeps three quarters of the
        // value. This is what smooths the rim of a fully hard tip.
        const float t = (d - Q) / (R - Q);
        v *= 1.0f - (t - std::floor(t));
    }
    return v;
}

void KivShapeStamp::renderWithPreview(bool preview) {
    const float rounded = std::round(properties()->floatForKey(kDiameter));
    float D;
    if (preview) {
        D = std::min(rounded, maxPreviewSize());
        // Records how far the preview was shrunk: a 560 pixel tip limited to 280 gives 0.5. A zero
        // diameter would otherwise divide by zero.
        setPreviewScale(rounded > 0.0f ? D / rounded : 0.0f);
    } else {
        D = clampedDiameter();
    }
    const int S = fixedStorageSizeForSize(int(D));
    use16bit_ = true;
    const Layout layout = layoutForStorageSize(S);
    // On failure no storage is set and checkTipSize has left the error in renderError_.
    if (!checkTipSize(layout.width, layout.height)) return;

    const int64_t format = KivPixelTools::bestOneComponent16bitFormat();
    auto storage = KivStorage2::initWithSize(CGSizeMake(layout.width, layout.height), std::nullopt, format);
    storage->setName(layout.name);
    storage->lockInRAMToWrite();
    uint8_t* const data = storage->data8();
    const int32_t bytesPerRow = storage->bytesPerRow();
    const auto renderRow = [&](int y) {
        uint8_t* row = data + std::ptrdiff_t(y) * bytesPerRow;
        for (int x = 0; x < layout.width; ++x) {
            const uint16_t half = KivPixelTools::floatToHalf(layout.coverage(x, y));
            std::memcpy(row + std::ptrdiff_t(x) * 2, &half, 2);
        }
    };
    const int cores = std::max(1, int(KivStorageManager::sharedInstance().cpuCores()));
    if (cores > 1 && layout.height >= kRowsWorthSplitting) {
        dispatchApply(std::size_t(cores), [&](std::size_t core) {
            // Rows are interleaved: with four cores, core 1 takes rows 1, 5, 9 and so on. No row
            // is shared, but layout.coverage runs concurrently and must not write shared state.
            for (int y = int(core); y < layout.height; y += cores) renderRow(y);
        });
    } else {
        for (int y = 0; y < layout.height; ++y) renderRow(y);
    }
    storage->unlock();
    if (preview)
        setPreviewStorage(storage);
    else
        setStorage(storage);
}
