/*
 * Fills a KivPaintStrokeCache from a brush's property set. A table pairs each key with the member
 * it fills and is sorted by key, so one forward walk through the set can find every property. The
 * walk leaves its property pointers in the cache, and later reads of the same set with unchanged
 * membership go straight to them. Values are then copied kind by kind, through lists of places
 * that index both the table and the found pointers, so the two must stay in the same order.
 */
#include "engine/brush/KivPaintStrokeCache.h"

#include "engine/brush/KivBrushKeys.h"

#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// One cached setting: its key and the member it lands in, read as the set's
// floatForKey, integerForKey or boolForKey would read it.
struct Field {
    const QString* key;
    float KivPaintStrokeCache::*asFloat = nullptr;
    int KivPaintStrokeCache::*asInteger = nullptr;
    bool KivPaintStrokeCache::*asBool = nullptr;
};

Field F(const QString& key, float KivPaintStrokeCache::*member) { return {&key, member, nullptr, nullptr}; }
Field I(const QString& key, int KivPaintStrokeCache::*member) { return {&key, nullptr, member, nullptr}; }
Field B(const QString& key, bool KivPaintStrokeCache::*member) { return {&key, nullptr, nullptr, member}; }

// The cached settings in the set's key order, so one walk through the set
// finds them all (a lookup per key was a tenth of the per-sample path).
const std::vector<Field>& fieldsInKeyOrder() {
    namespace K = KivBrushKey;
    using C = KivPaintStrokeCache;
    // Built on the first call, so the key strings need not be initialised before this file's own
    // statics.
    static const std::vector<Field> fields = [] {
        std::vector<Field> all = {
            B(K::jitterEnabled, &C::jitterEnabled),
            B(K::dynamicsEnabled, &C::dynamicsEnabled),
            F(K::auxFlow, &C::auxFlow),
            F(K::auxJitterAngle, &C::auxJitterAngle),
            F(K::auxScatterX, &C::auxScatterX),
            F(K::auxScatterY, &C::auxScatterY),
            F(K::jitterAngle, &C::jitterAngle),
            F(K::scatterX, &C::scatterX),
            F(K::scatterY, &C::scatterY),
            F(K::jitterSize, &C::jitterSize),
            F(K::jitterSqueeze, &C::jitterSqueeze),
            F(K::jitterFlow, &C::jitterFlow),
            F(K::jitterOpacity, &C::jitterOpacity),
            B(K::jitterFlipX, &C::jitterFlipX),
            B(K::jitterFlipY, &C::jitterFlipY),
            F(K::jitterHue, &C::jitterHue),
            F(K::jitterSaturation, &C::jitterSaturation),
            F(K::jitterLightness, &C::jitterLightness),
            B(K::dynamicColorEachStroke, &C::dynamicColorEachStroke),
            F(K::jitterWithColor, &C::jitterWithColor),
            B(K::showColoredPreview, &C::showColoredPreview),
            I(K::dynamicsSizeStylus, &C::dynamicsSizeStylus),
            I(K::dynamicsSize, &C::dynamicsSize),
            F(K::dynamicsSizeFade, &C::dynamicsSizeFade),
            F(K::dynamicsMinScale, &C::dynamicsMinScale),
            F(K::dynamicsStylusTiltEffect, &C::dynamicsStylusTiltEffect),
            I(K::dynamicsFlowStylus, &C::dynamicsFlowStylus),
            I(K::dynamicsFlow, &C::dynamicsFlow),
            F(K::dynamicsFlowFade, &C::dynamicsFlowFade),
            F(K::dynamicsMinFlow, &C::dynamicsMinFlow),
            I(K::dynamicsOpacityStylus, &C::dynamicsOpacityStylus),
            I(K::dynamicsOpacity, &C::dynamicsOpacity),
            F(K::dynamicsOpacityFade, &C::dynamicsOpacityFade),
            F(K::dynamicsMinOpacity, &C::dynamicsMinOpacity),
            F(K::dynamicsMinScatter, &C::dynamicsMinScatter),
            I(K::dynamicsScatterStylus, &C::dynamicsScatterStylus),
            I(K::dynamicsScatter, &C::dynamicsScatter),
            I(K::patternBlending, &C::patternBlending),
            F(K::patternOpacity, &C::patternOpacity),
            F(K::dynamicsMinPatternOpacity, &C::dynamicsMinPatternOpacity),
            I(K::dynamicsPatternOpacityStylus, &C::dynamicsPatternOpacityStylus),
            I(K::dynamicsPatternOpacity, &C::dynamicsPatternOpacity),
            I(K::dynamicsAngleStylus, &C::dynamicsAngleStylus),
            I(K::dynamicsAngle, &C::dynamicsAngle),
            I(K::dynamicsColorStylus, &C::dynamicsColorStylus),
            I(K::dynamicsColor, &C::dynamicsColor),
            F(K::spacing, &C::spacing),
            F(K::auxSpacing, &C::auxSpacing),
            I(K::jitterCount, &C::jitterCount),
            I(K::auxJitterCount, &C::auxJitterCount),
        };
        // Compares the strings, not their addresses. The entries above may stand in any order, but
        // this order must match the set's iteration order, or the walk would step past keys.
        std::stable_sort(all.begin(), all.end(), [](const Field& a, const Field& b) { return *a.key < *b.key; });
        return all;
    }();
    return fields;
}

// The settings of each kind with their places in fieldsInKeyOrder(), so that
// reading the values takes no choice of kind per setting.
template <class T>
using Places = std::vector<std::pair<std::size_t, T KivPaintStrokeCache::*>>;
struct FieldsByKind {
    Places<float> floats;
    Places<int> integers;
    Places<bool> bools;
};

const FieldsByKind& fieldsByKind() {
    static const FieldsByKind byKind = [] {
        FieldsByKind all;
        const auto& fields = fieldsInKeyOrder();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // The place is the index in the whole sorted table, not within the kind: a float
            // setting at index 7 is stored with 7 even if it is the first float found.
            if (fields[i].asFloat) all.floats.emplace_back(i, fields[i].asFloat);
            if (fields[i].asInteger) all.integers.emplace_back(i, fields[i].asInteger);
            if (fields[i].asBool) all.bools.emplace_back(i, fields[i].asBool);
        }
        return all;
    }();
    return byKind;
}

}  // namespace

void KivPaintStrokeCache::readBrushProperties(const KivProperties& p) {
    const auto& fields = fieldsInKeyOrder();
    // Null when no shared pointer owns the set; otherwise it also keeps the set alive until this
    // call returns.
    const std::shared_ptr<const KivProperties> owner = p.weak_from_this().lock();
    // A set not held by a shared pointer cannot be recognised again: it is walked every time.
    if (!owner || readFrom.lock() != owner || readMembership != p.membershipChanges() ||
        readProperties.size() != fields.size()) {
        // Both sequences ascend, so the position never moves back. With set keys a, c and fields
        // b, c, the walk stops at c for b (not found), then matches c without moving.
        const auto& set = p.allProperties();
        auto at = set.begin();
        readProperties.clear();
        for (const Field& field : fields) {
            while (at != set.end() && at->first < *field.key) ++at;
            // The loop above stopped at the first key not less than the field's, so if the field's
            // is not less either, the two are equal.
            const bool found = at != set.end() && !(*field.key < at->first);
            // A missing key still takes a slot, which keeps the pointers aligned with the table
            // and their count equal to its size.
            readProperties.push_back(found ? at->second.get() : nullptr);
        }
        // Held weakly, so the cache does not prolong the set's life. Once the set is gone the lock
        // gives null, and a new set at the same address is not mistaken for it.
        readFrom = owner;
        readMembership = p.membershipChanges();
    }
    // A missing key overwrites the member with 0, even where the member's initial value is 1.
    const auto valueAt = [this](std::size_t i) { return readProperties[i] ? readProperties[i]->value() : 0.0f; };
    const FieldsByKind& byKind = fieldsByKind();
    for (const auto& [i, member] : byKind.floats) this->*member = valueAt(i);
    // The conversion drops the fraction towards zero: 2.9 becomes 2.
    for (const auto& [i, member] : byKind.integers) this->*member = int(valueAt(i));
    // Anything other than zero counts as true, so 0.25 does too, where a conversion through int
    // would give false.
    for (const auto& [i, member] : byKind.bools) this->*member = valueAt(i) != 0.0f;
    // The properties are only known to live as long as the set holds them.
    if (!owner) readProperties.clear();
}
