/*
 * Keeps 25 level values as properties and turns them into two equivalent results: parameters for
 * the GPU operation, and byte tables for rows adjusted on the CPU. Both paths find the values
 * through KivLevelsOperation::levelNames(), whose order (five groups of black, white, gamma,
 * output black, output white, the master group first) every index here relies on. The formulas in
 * the tables follow the operation's fragment shader step by step, so a change to one has to be
 * made in the other.
 */
#include "engine/adjustments/KivLevelsAdjustment.h"

#include "engine/adjustments/KivLevelsOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

#include <algorithm>
#include <cmath>

namespace {

// Has no entry in levelNames(), so neither the operation nor the tables read it.
const QString kChannel = QStringLiteral("channel");

// One group's five values, normalised like the operation's.
struct Group {
    double low, high, gamma, outLow, outHigh;
};

// `first` is the index of the group's black level in levelNames(): 0 for master, then 5, 10, 15
// and 20 for red, green, blue and alpha. Levels are narrowed to float because the shader receives
// them as float uniforms; comparisons such as low == high then see the same values on both paths.
Group groupOf(const KivProperties& properties, int first) {
    const QStringList& names = KivLevelsOperation::levelNames();
    const auto level = [&](int i) { return double(float(properties.floatForKey(names[first + i]) / 255.0)); };
    return {level(0), level(1), double(properties.floatForKey(names[first + 2])), level(3), level(4)};
}

// With black 51, white 153, gamma 2 and the full output range, input 102 gives t = 0.5, then
// 0.5^(1/2) = 0.707, which is level 180. An output black above the output white makes the ramp
// fall.
double mapped(double c, const Group& g, bool power) {
    // Must come before the division, which would otherwise be by zero. Every input then gives the
    // input white level, and the output range is ignored.
    if (g.low == g.high) return g.high;
    if (c == g.high) return g.outHigh;
    double t = std::clamp((c - g.low) / (g.high - g.low), 0.0, 1.0);
    if (power) t = std::pow(t, 1.0 / g.gamma);
    return g.outLow + (g.outHigh - g.outLow) * t;
}

// The master step has no special case at its white point.
double masterMapped(double c, const Group& g) {
    // Black and white both at 128 turn every colour into level 128, whatever the master output
    // range.
    if (g.low == g.high) return g.high;
    const double t = std::pow(std::clamp((c - g.low) / (g.high - g.low), 0.0, 1.0), 1.0 / g.gamma);
    return g.outLow + (g.outHigh - g.outLow) * t;
}

}  // namespace

// The titles in each list must stand in the order of levelNames(), since a role's title and its
// key are paired by index alone.
void KivLevelsAdjustment::buildProperties() {
    KivAdjustment2::buildProperties();
    // Alpha is only offered where it is adjusted: in the quick form.
    properties()->addProperty(makeProperty(QStringLiteral("Channel"), 1, isQuickAdjustment() ? 5 : 4, 1), kChannel);
    const QStringList& names = KivLevelsOperation::levelNames();
    const QStringList groupTitles{QString(), QStringLiteral("R "), QStringLiteral("G "), QStringLiteral("B "),
                                  QStringLiteral("A ")};
    for (int group = 0; group < 5; ++group) {
        // The master group has no letter; max() only keeps its index from being −1, and its titles
        // do not use the result.
        const QString c = QString(QStringLiteral("RGBA")[std::max(group - 1, 0)]);
        const QStringList titles =
            group == 0 ? QStringList{QStringLiteral("Black Level"), QStringLiteral("White Level"), QStringLiteral("Gamma"),
                                     QStringLiteral("Output Black Level"), QStringLiteral("Output White Level")}
                       : QStringList{QStringLiteral("Min %1 Level").arg(c), QStringLiteral("Max %1 Level").arg(c),
                                     QStringLiteral("%1 Gamma").arg(c), QStringLiteral("Output Min %1 Level").arg(c),
                                     QStringLiteral("Output Max %1 Level").arg(c)};
        for (int role = 0; role < 5; ++role) {
            const bool gamma = role == 2;
            // Black levels start at 0, white levels at 255 and gammas at 1, so an untouched
            // adjustment maps every level to itself.
            const float fallback = role == 1 || role == 4 ? 255 : 0;
            const auto property = gamma ? makeProperty(titles[role], 0.1f, 5, 1) : makeProperty(titles[role], 0, 255, fallback);
            property->setIncrementStep(gamma ? 0.1f : 1);
            if (gamma) property->setPxUnitDecimalPlaces(1);
            // Group 2, role 2 is index 12: the title "G Gamma" goes with the key "gammaG".
            properties()->addProperty(property, names[group * 5 + role]);
        }
    }
}

std::shared_ptr<KivOperation2> KivLevelsAdjustment::createAdjustmentOperation() const {
    return KivLevelsOperation::createOperation();
}

// Without a node there is no operation to fill, and only the base class's update runs.
void KivLevelsAdjustment::updateOperationsParameters() {
    const auto operation = adjustmentNode() ? adjustmentNode()->operation() : nullptr;
    if (operation) {
        for (const QString& name : KivLevelsOperation::levelNames()) {
            const float value = properties()->floatForKey(name);
            // Matches "gamma" and "gammaR" to "gammaA", which are exponents and pass unscaled; the
            // other 20 values are divided by 255.
            if (name.startsWith(QStringLiteral("gamma")))
                operation->setParameter(KivParameterValue(value), name);
            else
                operation->setParameter(KivParameterValue(double(value) / 255.0), name);
        }
        // From the adjustment's own form, not from whatever edit the document runs: an
        // adjustment layer never touches alpha, whichever quick adjustment is open.
        operation->setParameter(KivParameterValue(isQuickAdjustment()), QStringLiteral("processAlpha"));
    }
    KivAdjustment2::updateOperationsParameters();
}

void KivLevelsAdjustment::resetAdjustments() {
    properties()->resetValueToDefaultForKey(kChannel, false);
    for (const QString& name : KivLevelsOperation::levelNames()) properties()->resetValueToDefaultForKey(name, false);
}

std::array<std::array<double, 256>, 4> KivLevelsAdjustment::channelTables() const {
    std::array<std::array<double, 256>, 4> tables{};
    const KivProperties& values = *properties();
    const Group master = groupOf(values, 0);
    for (int channel = 0; channel < 4; ++channel) {
        const Group group = groupOf(values, 5 + channel * 5);
        for (int level = 0; level < 256; ++level) {
            const double c = level / 255.0;
            double v;
            if (channel == 3) {
                // Level 0 passes through, so an output minimum above 0 cannot make a fully
                // transparent pixel visible. The power is skipped at gamma 1, as in the shader.
                v = isQuickAdjustment() && level > 0 ? mapped(c, group, group.gamma != 1.0) : c;
            } else {
                // The channel's own result is the master's input, so the two steps cannot be
                // swapped.
                v = masterMapped(mapped(c, group, true), master);
            }
            // Keeps the later scaling by 255 inside a byte; the shader clamps its final colour
            // likewise.
            tables[std::size_t(channel)][std::size_t(level)] = std::clamp(v, 0.0, 1.0);
        }
    }
    return tables;
}

// The tables are rebuilt on every call, 1024 entries whatever the count, so long rows cost far
// less per pixel than short ones. Values are rounded to the nearest byte, and the row is rewritten
// in place.
void KivLevelsAdjustment::adjustRow(uint8_t* rgba, std::size_t count) const {
    std::array<std::array<uint8_t, 256>, 4> bytes{};
    const auto tables = channelTables();
    for (std::size_t c = 0; c < 4; ++c)
        for (std::size_t level = 0; level < 256; ++level)
            bytes[c][level] = uint8_t(std::lround(tables[c][level] * 255.0));
    for (std::size_t i = 0; i < count * 4; i += 4)
        for (std::size_t c = 0; c < 4; ++c) rgba[i + c] = bytes[c][rgba[i + c]];
}
