// Brushes from the dictionaries the Adobe brush (ABR) and tool-preset (TPL)
// readers give: every value of the file converted into the scale of the brush
// parameters and passed through their setters, which keep it within range.

#include "engine/presets/KivBrushPresetItem.h"

#include "engine/brush/KivBrushKeys.h"
#include "engine/brush/KivCircleStamp.h"
#include "engine/brush/KivImageStamp.h"
#include "engine/brush/KivPaintStroke.h"
#include "engine/presets/KivImagePresetItem.h"
#include "engine/presets/KivLikeMatcher.h"
#include "engine/presets/KivPatternPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivPropertiesQuietScope.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

namespace Key = KivBrushKey;

// Values far beyond any parameter's range are held here before they become
// floats, so that no conversion overflows; the setters clamp them further.
constexpr double kLargestValue = 1e9;
// The longest fade, in dabs, the opacity and flow fades take.
constexpr double kLongestFade = 9999;
// Scatter on both axes spreads the jitter over the diagonal.
constexpr double kBothAxesDivisor = 1.41;

// Reads the numbers of a descriptor. A missing number reads as its default; a
// number that is not finite does too, and marks the descriptor as unusable.
class DescriptorReader {
public:
    // Once set it is not cleared, so one test after the last read covers each number taken through
    // this reader.
    bool unusable() const { return unusable_; }

    static bool has(const QVariantMap& d, const QString& key) { return d.contains(key); }
    // A missing key, or a value that is no map, gives an empty map. Lookups below it need no test
    // of their own: the numbers there simply read as their defaults.
    static QVariantMap map(const QVariantMap& d, const QString& key) { return d.value(key).toMap(); }

    // A plain number, a switch, an enumeration's number or a unit value's "Value".
    double number(const QVariantMap& d, const QString& key, double fallback = 0) {
        const auto found = d.constFind(key);
        if (found == d.constEnd()) return fallback;
        QVariant value = *found;
        // A unit value is a map with its number under "Value". A map without that entry leaves an
        // invalid variant here, so the conversion below fails and the default is returned.
        if (value.typeId() == QMetaType::QVariantMap) value = value.toMap().value(QStringLiteral("Value"));
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok) return fallback;
        // The default goes back instead of the bad number, so the caller's arithmetic stays finite
        // until it tests unusable().
        if (!std::isfinite(number)) {
            unusable_ = true;
            return fallback;
        }
        return std::clamp(number, -kLargestValue, kLargestValue);
    }
    // A missing switch reads as 0 and is therefore off; any number other than 0 is on.
    bool isOn(const QVariantMap& d, const QString& key) { return number(d, key) != 0; }
    // Cuts toward zero, so 2.9 reads as 2 and -0.5 as 0. The bound of 1e9 that number() applies
    // keeps the cast within a 32-bit int.
    int integer(const QVariantMap& d, const QString& key) { return int(std::trunc(number(d, key))); }
    // A dynamics descriptor's control.
    int control(const QVariantMap& d, const QString& dynamics) {
        // Without the dynamics descriptor or its control this is 0, which the control mappings
        // below turn into off.
        return integer(map(d, dynamics), QStringLiteral("Control"));
    }
    // A dynamics descriptor's jitter or minimum as a fraction.
    double fraction(const QVariantMap& d, const QString& dynamics, const QString& key) {
        // The file holds percent: a jitter of 50 becomes 0.5. A missing descriptor gives 0.
        return number(map(d, dynamics), key) / 100;
    }

private:
    bool unusable_ = false;
};

// Removes each NUL wherever it stands in the text, not only one at the end.
QString withoutNuls(QString text) { return text.remove(QChar(0)); }

// Bounds the value a second time, because products of numbers already held to 1e9, such as a fade
// length times a dab distance, can leave that range again.
float asFloat(double value) { return float(std::clamp(value, -kLargestValue, kLargestValue)); }

// The storage-limited image item of a sample; none when the sample cannot be read.
template <class Item>
std::shared_ptr<Item> itemFromSample(const QVariantMap& sample);

template <>
std::shared_ptr<KivImagePresetItem> itemFromSample(const QVariantMap& sample) {
    // getSampleById() answers with an empty map when nothing matches; that becomes no item here,
    // so callers test only the item.
    return sample.isEmpty() ? nullptr : KivImagePresetItem::initWithDictPAT(sample);
}

template <>
std::shared_ptr<KivPatternPresetItem> itemFromSample(const QVariantMap& sample) {
    return sample.isEmpty() ? nullptr : KivPatternPresetItem::patternWithDictPAT(sample);
}

// The tip values a tip descriptor sets on a tip, quietly.
struct TipValues {
    // The fields keep the scale of the file: the angle in degrees, and roundness, spacing and
    // hardness in percent. The loaders convert them when they set the tip.
    double diameter = 0;
    double angle = 0;
    double roundness = 0;
    double spacing = 0;
    // Read for both kinds of tip, but only the computed one sets it; a sampled tip has its edge in
    // the picture.
    double hardness = 0;
};

// Works with a reader of its own, so a number that is not finite ends as a missing tip here and
// does not mark the caller's reader.
std::optional<TipValues> readTipValues(const QVariantMap& tip) {
    DescriptorReader read;
    TipValues values{read.number(tip, QStringLiteral("Diameter")), read.number(tip, QStringLiteral("Angle")),
                     read.number(tip, QStringLiteral("Roundness")), read.number(tip, QStringLiteral("Spacing")),
                     read.number(tip, QStringLiteral("Hardness"))};
    // A diameter of 0, which is also what a missing one reads as, passes; only a negative one is
    // refused.
    if (read.unusable() || values.diameter < 0) return std::nullopt;
    return values;
}

// Degrees of the file, counter-clockwise, to the tip's radians.
float tipAngle(double degrees) { return asFloat(-degrees * std::numbers::pi / 180.0); }

// The tip from the dual descriptor's or the brush descriptor's tip descriptors: sampled first.
std::optional<KivBrushPresetItem::AdobeTip> tipOf(const QVariantMap& d, const QVariantList& samples) {
    // The presence of the key decides, not the success of the load: when a sampled tip cannot be
    // made, the computed one is not tried.
    if (d.contains(QStringLiteral("SampledBrush")))
        return KivBrushPresetItem::loadSampledBrushFromABRWithDict(d.value(QStringLiteral("SampledBrush")).toMap(),
                                                                   samples);
    if (d.contains(QStringLiteral("ComputedBrush")))
        return KivBrushPresetItem::loadComputedBrushFromABRWithDict(d.value(QStringLiteral("ComputedBrush")).toMap(),
                                                                    samples);
    return std::nullopt;
}

// The tool options "flow", "Opacity", "BlendingMode" and "Smoo" of a dictionary, each when present.
void takeToolOptions(DescriptorReader& read, const QVariantMap& options, KivProperties& set) {
    // The presence test matters, since a missing option would read as 0 and set the brush to no
    // flow at all. The options below are guarded for the same reason.
    if (read.has(options, QStringLiteral("flow")))
        set.setFloat(asFloat(read.number(options, QStringLiteral("flow")) / 100), Key::autosetFlow);
    if (read.has(options, QStringLiteral("Opacity")))
        set.setFloat(asFloat(read.number(options, QStringLiteral("Opacity")) / 100), Key::autosetOpacity);
    if (read.has(options, QStringLiteral("BlendingMode"))) {
        // Only the upper end is replaced: 31 passes, 32 becomes 1, and a negative number goes on
        // to the setter.
        const int mode = read.integer(options, QStringLiteral("BlendingMode"));
        // Modes past the last one the brushes know draw normally.
        set.setInteger(mode > 31 ? 1 : mode, Key::autosetBlending);
    }
    // Passed on as the whole number of the file, without the division by 100 that flow and opacity
    // get.
    if (read.has(options, QStringLiteral("Smoo")))
        set.setInteger(read.integer(options, QStringLiteral("Smoo")), Key::smoothing);
}

// The wet paint and pressure options at the top level of a tool preset's settings.
void takeWetOptions(DescriptorReader& read, const QVariantMap& d, KivProperties& set) {
    const QString mixKey = QStringLiteral("mix"), fillKey = QStringLiteral("autoFill");
    const QString wetKey = QStringLiteral("wetness"), dryKey = QStringLiteral("dryness");
    // The four values count only together. When one is missing, the paint parameters in this block
    // keep what the brush already has.
    if (read.has(d, mixKey) && read.has(d, fillKey) && read.has(d, wetKey) && read.has(d, dryKey)) {
        const double mix = read.number(d, mixKey) / 100;
        const double dry = read.number(d, dryKey) / 100;
        const double wet = read.number(d, wetKey) / 100;
        set.setFloat(asFloat(dry), Key::paintDuration);
        set.setBool(false, Key::velocityBasedWetness);
        // A dryness of 100 divides to exactly 1, so the comparison is reliable. With a mix of 20
        // the load is then 0.25 * 0.8 = 0.2; at a lower dryness it is 0.8.
        set.setFloat(asFloat(dry == 1 ? 0.25 * (1 - mix) : 1 - mix), Key::paintLoadAmount);
        set.setFloat(asFloat(0.25 * (1 - mix)), Key::paintAmount);
        // A wetness of 0 stays 0, while anything above it starts from 0.4: 50 gives 0.65 and 100
        // gives 0.9.
        set.setFloat(asFloat(wet > 0 ? 0.4 + 0.5 * wet : wet), Key::wetness);
        set.setBool(read.isOn(d, fillKey), Key::paintAutoload);
    }
    const QString pressureKey = QStringLiteral("Prs ");
    // Runs after the mix block, so a pressure that is present replaces the wetness set there.
    if (read.has(d, pressureKey)) {
        const double p = read.number(d, pressureKey) / 100;
        // Up to one half the value is kept; the upper half is flattened and joins without a step.
        // 50 gives 0.5, 75 gives 0.675 and 100 gives 0.85.
        set.setFloat(asFloat(p > 0.5 ? (2 * p - 1) * 0.35 + 0.5 : p), Key::wetness);
        set.setBool(false, Key::velocityBasedWetness);
    }
}

}  // namespace

// Controls ---------------------------------------------------------------------------------------

int KivBrushPresetItem::adobeControlToKivStylusDynamic(int control) {
    // Controls other than pressure and tilt turn into off. That includes fade, which is a length
    // and not a mode, so callers ask isAdobeControlFade() for it.
    if (control == 2) return KivDynamicsModePressure;
    if (control == 3) return KivDynamicsModeTilt;
    return KivDynamicsModeOff;
}

// For an angle the same control 3 means rotation instead of tilt, and pressure drives nothing.
// Angle controls must therefore come through here and not through the general mapping.
int KivBrushPresetItem::adobeControlToKivStylusAngleDynamic(int control) {
    return control == 3 ? KivDynamicsModeRotation : KivDynamicsModeOff;
}

// No control drives a value by finger or mouse, so the callers' tests of the finger mode come out
// as off. Only the angle has a mapping of its own.
int KivBrushPresetItem::adobeControlToKivFingerOrMouseDynamic(int) { return KivDynamicsModeOff; }

// Stroke direction needs no stylus, so the angle can follow it with a finger or mouse as well; the
// other controls are off.
int KivBrushPresetItem::adobeControlToKivFingerOrMouseAngleDynamic(int control) {
    return control == 6 ? KivDynamicsModeStrokeDirection : KivDynamicsModeOff;
}

// Must be asked separately, because the mappings above give off for control 1 and a fade would
// otherwise look like no control.
bool KivBrushPresetItem::isAdobeControlFade(int control) { return control == 1; }

// Samples and tips -------------------------------------------------------------------------------

QVariantMap KivBrushPresetItem::getSampleById(const QString& identifier, const QVariantList& samples) {
    // The descriptors' texts end with a NUL that the samples' names lack.
    const KivLikeMatcher matcher(withoutNuls(identifier));
    // The first match in the order of the list wins. Entries that are no map or have no identifier
    // are passed over.
    for (const QVariant& entry : samples) {
        const QVariantMap sample = entry.toMap();
        const auto found = sample.constFind(QStringLiteral("identifier"));
        if (found != sample.constEnd() && matcher.matches(withoutNuls(found->toString()))) return sample;
    }
    return {};
}

// Gives no tip as soon as one step fails: values that cannot be used, no sample of that name, a
// sample that cannot be read, or no stamp made of it.
std::optional<KivBrushPresetItem::AdobeTip> KivBrushPresetItem::loadSampledBrushFromABRWithDict(
    const QVariantMap& tip, const QVariantList& samples) {
    const auto values = readTipValues(tip);
    if (!values) return std::nullopt;
    const QVariantMap sample = getSampleById(tip.value(QStringLiteral("SampledData")).toString(), samples);
    const auto item = itemFromSample<KivImagePresetItem>(sample);
    if (!item) return std::nullopt;
    // The sample is the coverage already: the tip uses it as it stands.
    item->setFixed(true);
    const auto stamp = KivImageStamp::initWithFixedImageItem(item);
    if (!stamp) return std::nullopt;
    {
        // The braces end the quiet scope before the tip is handed out.
        KivPropertiesQuietScope quiet(stamp->properties(), false, true);
        // The tip is asked for the name of its size parameter, since the kinds of tip do not share
        // one key.
        stamp->properties()->setFloat(asFloat(values->diameter), stamp->sizePropertyName());
        stamp->properties()->setFloat(tipAngle(values->angle), QStringLiteral("angle"));
        // Roundness in percent becomes a fraction, so 100 is a squeeze of 1.
        stamp->properties()->setFloat(asFloat(values->roundness / 100), QStringLiteral("squeeze"));
    }
    // Spacing travels beside the stamp because it is a parameter of the brush: the caller stores
    // it under the main or the second tip's key. 25 percent becomes 0.25.
    return AdobeTip{stamp, values->spacing / 100};
}

// Builds a round tip from the numbers alone. The list of samples is not used; it keeps the
// signature equal to that of the sampled loader.
std::optional<KivBrushPresetItem::AdobeTip> KivBrushPresetItem::loadComputedBrushFromABRWithDict(
    const QVariantMap& tip, const QVariantList&) {
    const auto values = readTipValues(tip);
    if (!values) return std::nullopt;
    const std::shared_ptr<KivStamp> stamp = KivCircleStamp::stamp();
    {
        KivPropertiesQuietScope quiet(stamp->properties(), false, true);
        stamp->properties()->setFloat(asFloat(values->diameter), stamp->sizePropertyName());
        stamp->properties()->setFloat(tipAngle(values->angle), QStringLiteral("angle"));
        stamp->properties()->setFloat(asFloat(values->hardness / 100), QStringLiteral("hardness"));
        stamp->properties()->setFloat(asFloat(values->roundness / 100), QStringLiteral("squeeze"));
    }
    return AdobeTip{stamp, values->spacing / 100};
}

// Brushes ------------------------------------------------------------------------------------------

std::shared_ptr<KivBrushPresetItem> KivBrushPresetItem::initWithSampleDictABR(const QVariantMap& sample) {
    // A bare sample has no descriptor, so size, angle and spacing stay as the new stamp and brush
    // have them, and the name is a fixed one.
    const auto item = itemFromSample<KivImagePresetItem>(sample);
    if (!item) return nullptr;
    item->setFixed(true);
    const auto stamp = KivImageStamp::initWithFixedImageItem(item);
    if (!stamp) return nullptr;
    auto brush = initWithStamp(stamp);
    brush->setNameQuiet(QStringLiteral("Brush"));
    return brush;
}

std::shared_ptr<KivBrushPresetItem> KivBrushPresetItem::initWithDictTPL(const QVariantMap& tool,
                                                                      const QVariantList& resources) {
    // The settings of a tool preset are themselves a brush descriptor, while the name stands
    // beside them in the preset. Hence the name is passed along, and the flag makes the tool
    // options at the top level count.
    const auto settings = tool.constFind(QStringLiteral("settings"));
    if (settings == tool.constEnd()) return nullptr;
    return initWithDictABR(settings->toMap(), resources, true, tool.value(QStringLiteral("name")).toString());
}

std::shared_ptr<KivBrushPresetItem> KivBrushPresetItem::initWithDictABR(const QVariantMap& descriptor,
                                                                      const QVariantList& samples) {
    return initWithDictABR(descriptor, samples, false, QString());
}

// Makes the tip first, then applies each group whose switch is on, then the overall jitter and
// dynamics switches, and last the tool options, which may overwrite earlier values. Returns null
// when the main tip or a requested second tip cannot be made, or when a number read here is not
// finite.
std::shared_ptr<KivBrushPresetItem> KivBrushPresetItem::initWithDictABR(const QVariantMap& d,
                                                                      const QVariantList& samples, bool tpl,
                                                                      const QString& tplName) {
    DescriptorReader read;
    const QString fileName = tpl ? tplName : d.value(QStringLiteral("Name")).toString();
    const QString name = fileName.isEmpty() ? QStringLiteral("Brush") : fixPhotoshopName(fileName);

    // A file can hold values for a group that is switched off, so these switches, and not the
    // presence of values, decide what is applied.
    const bool useTexture = read.isOn(d, QStringLiteral("UseTexture"));
    const bool useColor = read.isOn(d, QStringLiteral("UseColorDynamics"));
    const bool useShape = read.isOn(d, QStringLiteral("UseTipDynamics"));
    const bool useTransfer = read.isOn(d, QStringLiteral("UsePaintDynamics"));
    const bool useScatter = read.isOn(d, QStringLiteral("UseScatter"));

    const auto mainTip = tipOf(d, samples);
    if (!mainTip) return nullptr;
    const double spacing = mainTip->spacing;
    auto brush = initWithStamp(mainTip->stamp);
    const auto set = brush->properties();
    // Stays in force to the end of the method. Being declared after the brush and its properties,
    // it is destroyed before them, on the early returns too.
    KivPropertiesQuietScope quiet(set, true, true);

    set->setFloat(asFloat(spacing), Key::spacing);
    set->setBool(true, Key::smudgeWithoutSpacing);
    set->setBool(read.isOn(d, QStringLiteral("WetEdges")), Key::wet);
    set->setBool(read.isOn(d, QStringLiteral("Airbrush")), Key::airbrush);
    // The count belongs to the scatter group, so without scatter it is set to 0 whatever the file
    // says.
    set->setInteger(useScatter ? read.integer(d, QStringLiteral("Count")) : 0, Key::jitterCount);

    const KivStamp& stamp = *mainTip->stamp;
    const int tipSize = stamp.properties()->integerForKey(stamp.sizePropertyName());
    // Leaves room to enlarge the brush to five times its imported size, up to the limit for tips:
    // a tip of 40 gets a maximum of 200 if the limit allows it.
    set->setFloat(float(std::min(5 * tipSize, KivStamp::kMaxTipSize)), Key::maxSize);
    brush->updateStampSizePropertyMaximumValue();

    // The groups below raise these two flags; they become the overall switches only after the last
    // group, because several groups share each switch.
    bool jitterUsed = false;
    bool dynamicsUsed = false;

    if (useTexture) {
        const QString identifier = DescriptorReader::map(d, QStringLiteral("TextureBlock"))
                                       .value(QStringLiteral("Identifier"))
                                       .toString();
        // A texture that cannot be found or read is left out and the brush is still made, unlike a
        // second tip, whose failure gives up the brush.
        if (auto pattern = itemFromSample<KivPatternPresetItem>(getSampleById(identifier, samples))) {
            // Taken as it stands: an imported brush does not become the library's remembered pattern.
            brush->pattern_ = std::move(pattern);
            brush->unreadPattern_.reset();
            if (read.has(d, QStringLiteral("TextureDepthDynamics"))) {
                const int c = read.control(d, QStringLiteral("TextureDepthDynamics"));
                if (c != 0) {
                    set->setInteger(adobeControlToKivStylusDynamic(c), Key::dynamicsPatternOpacityStylus);
                    set->setInteger(adobeControlToKivFingerOrMouseDynamic(c), Key::dynamicsPatternOpacity);
                    set->setFloat(asFloat(read.number(d, QStringLiteral("MinimumDepth")) / 100),
                                  Key::dynamicsMinPatternOpacity);
                    dynamicsUsed = true;
                }
            }
            set->setBool(true, Key::patternEnabled);
            set->setInteger(read.integer(d, QStringLiteral("TextureBlendMode")), Key::patternBlending);
            set->setBool(read.isOn(d, QStringLiteral("InvertTexture")), Key::patternInvert);
            set->setBool(read.isOn(d, QStringLiteral("TextureEachTip")), Key::patternEachStroke);
            set->setFloat(asFloat(read.number(d, QStringLiteral("TextureScale")) / 100), Key::patternScale);
            // Brightness is divided by 255 and not by 100 like its neighbours: 51 becomes 0.2.
            set->setFloat(asFloat(read.number(d, QStringLiteral("TextureBrightness")) / 255), Key::patternBrightness);
            set->setFloat(asFloat(read.number(d, QStringLiteral("TextureContrast")) / 100), Key::patternContrast);
            // The default of 100 gives a missing depth full pattern opacity; the usual default of
            // 0 would make the pattern invisible.
            set->setFloat(asFloat(read.number(d, QStringLiteral("TextureDepth"), 100) / 100), Key::patternOpacity);
        }
    }

    const QVariantMap dual = DescriptorReader::map(d, QStringLiteral("DualBrush"));
    // Without a "DualBrush" entry the map is empty, the switch reads as off and the brush keeps a
    // single tip.
    if (read.isOn(dual, QStringLiteral("UseDualBrush"))) {
        const auto second = tipOf(dual, samples);
        if (!second) return nullptr;
        // Overrides the roundness and angle the loader took from the file: the second tip is used
        // unsqueezed and unturned.
        second->stamp->properties()->setFloat(1, QStringLiteral("squeeze"));
        second->stamp->properties()->setFloat(0, QStringLiteral("angle"));
        brush->setSecondStamp(second->stamp);
        double j = read.fraction(dual, QStringLiteral("ScatterDynamics"), QStringLiteral("Jitter"));
        // With both axes on, a jitter of 141 percent becomes 1.41 / 1.41 = 1 on each axis.
        // Otherwise the full jitter goes to Y alone and X is not written.
        if (read.integer(dual, QStringLiteral("BothAxes")) == 1) {
            j /= kBothAxesDivisor;
            set->setFloat(asFloat(j), Key::auxScatterX);
        }
        set->setFloat(asFloat(j), Key::auxScatterY);
        // Not read from the file. On the scale of the main tip's angle jitter, where 100 percent
        // is two pi, this equals 50 percent.
        set->setFloat(asFloat(std::numbers::pi), Key::auxJitterAngle);
        set->setInteger(read.integer(dual, QStringLiteral("Count")), Key::auxJitterCount);
        set->setBool(true, Key::auxStampEnabled);
        set->setFloat(asFloat(second->spacing), Key::auxSpacing);
        set->setInteger(read.integer(dual, QStringLiteral("BlendingMode")), Key::auxBlending);
    }

    if (useScatter) {
        double j = read.fraction(d, QStringLiteral("ScatterDynamics"), QStringLiteral("Jitter"));
        // The same rule as for the second tip: the jitter is divided before either axis is set, so
        // X and Y receive equal shares.
        if (read.integer(d, QStringLiteral("BothAxes")) == 1) {
            j /= kBothAxesDivisor;
            set->setFloat(asFloat(j), Key::scatterX);
        }
        set->setFloat(asFloat(j), Key::scatterY);
        const int c = read.control(d, QStringLiteral("ScatterDynamics"));
        if (c != 0) {
            set->setInteger(adobeControlToKivStylusDynamic(c), Key::dynamicsScatterStylus);
            set->setInteger(adobeControlToKivFingerOrMouseDynamic(c), Key::dynamicsScatter);
            set->setFloat(0, Key::dynamicsMinScatter);
            dynamicsUsed = true;
        }
        // Scatter turns jitter on even when its amount is 0, whereas the tip shape group asks for
        // a value that differs from 0.
        jitterUsed = true;
    }

    if (useColor) {
        const int c = read.control(d, QStringLiteral("ColorDynamics"));
        const int stylus = adobeControlToKivStylusDynamic(c);
        const int finger = adobeControlToKivFingerOrMouseDynamic(c);
        set->setInteger(stylus, Key::dynamicsColorStylus);
        set->setInteger(finger, Key::dynamicsColor);
        set->setBool(read.isOn(d, QStringLiteral("ColorDynamicsPerTip")), Key::dynamicColorEachStroke);
        // The three colour amounts are percentages turned into fractions, so a hue of 30 becomes
        // 0.3.
        set->setFloat(asFloat(read.number(d, QStringLiteral("Hue")) / 100), Key::jitterHue);
        set->setFloat(asFloat(read.number(d, QStringLiteral("Saturation")) / 100), Key::jitterSaturation);
        set->setFloat(asFloat(read.number(d, QStringLiteral("Brightness")) / 100), Key::jitterLightness);
        set->setFloat(asFloat(read.fraction(d, QStringLiteral("ColorDynamics"), QStringLiteral("Jitter"))),
                      Key::jitterWithColor);
        // Only a control that maps to a mode counts here, so a colour fade alone does not turn the
        // dynamics on.
        if (stylus != KivDynamicsModeOff || finger != KivDynamicsModeOff) dynamicsUsed = true;
        jitterUsed = true;
    }

    if (useShape) {
        const QString sizeKey = QStringLiteral("SizeDynamics"), angleKey = QStringLiteral("AngleDynamics");
        const QString jitterKey = QStringLiteral("Jitter");
        const double m = read.number(d, QStringLiteral("MinimumDiameter")) / 100;
        // Jitter acts only on the part of the size above the minimum: a minimum of 25 and a jitter
        // of 80 give 0.75 * 0.8 = 0.6. Roundness below follows the same rule.
        const double sizeJitter = (1 - m) * read.fraction(d, sizeKey, jitterKey);
        // Full jitter is a whole turn in radians, so 25 percent becomes half of pi.
        const double angleJitter = 2 * std::numbers::pi * read.fraction(d, angleKey, jitterKey);
        const double squeezeJitter = (1 - read.number(d, QStringLiteral("MinimumRoundness")) / 100) *
                                     read.fraction(d, QStringLiteral("RoundnessDynamics"), jitterKey);
        const bool flipX = read.isOn(d, QStringLiteral("FlipX"));
        const bool flipY = read.isOn(d, QStringLiteral("FlipY"));
        set->setFloat(asFloat(sizeJitter), Key::jitterSize);
        set->setFloat(asFloat(angleJitter), Key::jitterAngle);
        set->setFloat(asFloat(squeezeJitter), Key::jitterSqueeze);
        set->setBool(flipX, Key::jitterFlipX);
        set->setBool(flipY, Key::jitterFlipY);
        set->setFloat(asFloat(read.number(d, QStringLiteral("TiltScale")) / 100), Key::dynamicsStylusTiltEffect);
        const int s = read.control(d, sizeKey);
        const int a = read.control(d, angleKey);
        const int sizeStylus = adobeControlToKivStylusDynamic(s);
        const int sizeFinger = adobeControlToKivFingerOrMouseDynamic(s);
        set->setInteger(sizeStylus, Key::dynamicsSizeStylus);
        // The angle goes through its own pair of mappings, since control 3 is rotation here and
        // tilt for the size.
        set->setInteger(adobeControlToKivStylusAngleDynamic(a), Key::dynamicsAngleStylus);
        set->setInteger(sizeFinger, Key::dynamicsSize);
        set->setInteger(adobeControlToKivFingerOrMouseAngleDynamic(a), Key::dynamicsAngle);
        if (sizeJitter != 0 || angleJitter != 0 || squeezeJitter != 0 || flipX || flipY) jitterUsed = true;
        if (s != 0 || a != 0) dynamicsUsed = true;
        // The minimum is written only when something varies the size. Fade has to be named,
        // because both of its modes are off.
        if (isAdobeControlFade(s) || sizeStylus != KivDynamicsModeOff || sizeFinger != KivDynamicsModeOff)
            set->setFloat(asFloat(m), Key::dynamicsMinScale);
        if (isAdobeControlFade(s)) {
            const double fade = read.number(DescriptorReader::map(d, sizeKey), QStringLiteral("FadeLength"));
            // Turns a fade counted in dabs into a length, with at least 1 per dab. A spacing of
            // 0.25 on a spacing size of 40 is 10 per dab, so 20 dabs give 200; a spacing of 0.01
            // would give 0.4, is raised to 1 and gives 20.
            set->setFloat(asFloat(fade * std::max(spacing * double(mainTip->stamp->spacingSize()), 1.0)),
                          Key::dynamicsSizeFade);
        }
    }

    bool faded = false;
    if (useTransfer) {
        const QString opacityKey = QStringLiteral("OpacityDynamics"), flowKey = QStringLiteral("FlowDynamics");
        const QString jitterKey = QStringLiteral("Jitter"), minimumKey = QStringLiteral("Minimum");
        const double flowJitter = read.fraction(d, flowKey, jitterKey);
        const double opacityJitter = read.fraction(d, opacityKey, jitterKey);
        set->setFloat(asFloat(flowJitter), Key::jitterFlow);
        set->setFloat(asFloat(opacityJitter), Key::jitterOpacity);
        if (flowJitter != 0 || opacityJitter != 0) jitterUsed = true;
        const int o = read.control(d, opacityKey);
        const int f = read.control(d, flowKey);
        // Without a control the minimum counts as 1, meaning nothing is lowered, and the tests
        // below then leave the stored minimum alone.
        const double opacityMinimum = o != 0 ? read.fraction(d, opacityKey, minimumKey) : 1;
        const double flowMinimum = f != 0 ? read.fraction(d, flowKey, minimumKey) : 1;
        const int opacityStylus = adobeControlToKivStylusDynamic(o);
        const int opacityFinger = adobeControlToKivFingerOrMouseDynamic(o);
        const int flowStylus = adobeControlToKivStylusDynamic(f);
        const int flowFinger = adobeControlToKivFingerOrMouseDynamic(f);
        set->setInteger(opacityStylus, Key::dynamicsOpacityStylus);
        set->setInteger(opacityFinger, Key::dynamicsOpacity);
        set->setInteger(flowStylus, Key::dynamicsFlowStylus);
        set->setInteger(flowFinger, Key::dynamicsFlow);
        if (opacityStylus != KivDynamicsModeOff || opacityFinger != KivDynamicsModeOff) {
            // A minimum of 100 percent or more is not written; the parameter keeps its value.
            if (opacityMinimum < 1) set->setFloat(asFloat(opacityMinimum), Key::dynamicsMinOpacity);
            dynamicsUsed = true;
        }
        if (flowStylus != KivDynamicsModeOff || flowFinger != KivDynamicsModeOff) {
            if (flowMinimum < 1) set->setFloat(asFloat(flowMinimum), Key::dynamicsMinFlow);
            dynamicsUsed = true;
        }
        // One fade only, the opacity's first: a length in pixels.
        const auto fadeOf = [&](const QString& dynamics) {
            // Limits the count of dabs before the multiplication: a length of 20000 is taken as
            // 9999. The size fade above has no such limit.
            const double dabs = std::min(read.number(DescriptorReader::map(d, dynamics), QStringLiteral("FadeLength")),
                                         kLongestFade);
            return asFloat(spacing * double(mainTip->stamp->spacingSize()) * dabs);
        };
        // A fade has both modes off, so the blocks above did not write its minimum and it is set
        // here. When opacity and flow both fade, the flow's length and minimum are dropped.
        if (isAdobeControlFade(o)) {
            set->setFloat(fadeOf(opacityKey), Key::dynamicsOpacityFade);
            set->setFloat(asFloat(opacityMinimum), Key::dynamicsMinOpacity);
            faded = true;
        } else if (isAdobeControlFade(f)) {
            set->setFloat(fadeOf(flowKey), Key::dynamicsFlowFade);
            set->setFloat(asFloat(flowMinimum), Key::dynamicsMinFlow);
            faded = true;
        }
    }
    // The switches are only ever turned on here; when no group needs them, they stay as the new
    // brush has them.
    if (jitterUsed) set->setBool(true, Key::jitterEnabled);
    if (dynamicsUsed || faded) set->setBool(true, Key::dynamicsEnabled);

    // Only a tool preset keeps these options at the top level of its settings; a plain brush
    // descriptor can have them under "ToolOptions".
    if (tpl) {
        takeToolOptions(read, d, *set);
        takeWetOptions(read, d, *set);
    }
    // Applied last, so an option present in both places takes its value from here.
    if (read.has(d, QStringLiteral("ToolOptions")))
        takeToolOptions(read, DescriptorReader::map(d, QStringLiteral("ToolOptions")), *set);

    // Has to follow the last read, as any read above may have marked the reader. The tips' own
    // numbers were already tested when the tips were loaded.
    if (read.unusable()) return nullptr;
    brush->setNameQuiet(name);
    return brush;
}
