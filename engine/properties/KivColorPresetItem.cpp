/*
 * Keeps one colour in two forms: components a to d in the units of a chosen space, saved with that
 * space, and derived RGB, HSV, CMYK and Lab values, which are recomputed. A constructor or an edit
 * writes derived values and names their space; updateFromSpace copies them into the components and
 * then converts these into every form. Reading a dictionary goes the other way, from the
 * components first. Code that writes a value must end in one of these refreshes, or the two forms
 * disagree. The rest turns swatch records into colours, compares colours and draws the control
 * strips.
 */
#include "engine/properties/KivColorPresetItem.h"

#include "engine/properties/KivProperties.h"
#include "engine/properties/KivPropertiesQuietScope.h"
#include "engine/properties/KivProperty.h"
#include "engine/storage/KivColorSpaceConversions.h"

#include "foundation/UIColorAdditions.h"
#include "foundation/UIImageAdditions.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

const QString kSpace = QStringLiteral("space");
// The meaning of a component depends on the current space: 0.5 in "a" is half red in RGB, half a
// turn of hue in HSV and half a unit of lightness in Lab. "d" counts only in CMYK.
const QString kComponents[4] = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};

// The derived properties, in the order they are written.
enum Derived { Red, Green, Blue, Hue, Saturation, Value, Cyan, Magenta, Yellow, Black, LabL, LabA, LabB, DerivedCount };
// Indexed by Derived, so both lists must change together. The members of one space must stay
// adjacent and in this order: propertyChanged finds the space by comparing an index with the last
// member of each group, and the strips subtract the group's first member.
const QString kDerived[DerivedCount] = {
    QStringLiteral("red"),    QStringLiteral("green"),      QStringLiteral("blue"),  QStringLiteral("hue"),
    QStringLiteral("saturation"), QStringLiteral("value"), QStringLiteral("cyan"), QStringLiteral("magenta"),
    QStringLiteral("yellow"), QStringLiteral("black"),      QStringLiteral("labL"),  QStringLiteral("labA"),
    QStringLiteral("labB")};

// Limits and step are in stored units; the factor scales a stored value to the number shown, so
// hue 0.25 with factor 360 is 90 degrees.
struct Range {
    float min, max, factor, step;
};

void applyRange(KivProperty& p, const Range& r) {
    p.setMinimumValue(r.min);
    p.setMaximumValue(r.max);
    p.setConversionFactor(r.factor);
    p.setIncrementStep(r.step);
}

// The default is 0 for every property, which lies inside each range that buildProperties passes.
// Values that can be recomputed are made with `saved` false.
std::shared_ptr<KivProperty> makeProperty(const QString& title, float min, float max, float factor, float step,
                                          int places, bool saved) {
    auto p = KivProperty::property();
    p->setTitle(title);
    p->setMinimumValue(min);
    p->setMaximumValue(max);
    p->setDefaultValue(0);
    p->setConversionFactor(factor);
    p->setIncrementStep(step);
    p->setPxUnitDecimalPlaces(places);
    p->setSave(saved);
    return p;
}

// A strip of samples (red, green, blue each 0..1) one pixel high.
QImage strip(int count, const std::function<void(int i, double* r, double* g, double* b)>& sample) {
    // Four numbers go in per sample, the last a constant 1.0, so ten samples make a list of 40.
    QVariantList data;
    data.reserve(count * 4);
    for (int i = 0; i < count; ++i) {
        double r = 0, g = 0, b = 0;
        sample(i, &r, &g, &b);
        data << r << g << b << 1.0;
    }
    const QVariantMap dictionary{{QStringLiteral("width"), count}, {QStringLiteral("height"), 1},
                                 {QStringLiteral("data"), data}};
    return imageWithColorDictionary(&dictionary);
}

// One swatch value by the file's value type; `isLab16` reads 16-bit numbers as
// signed hundredths.
float swatchValue(const QVariant& entry, const QString& valueType, bool isLab16) {
    if (!entry.isValid()) return 0.0f;
    if (valueType == QLatin1String("Int16")) {
        // The number is cut to 16 bits and reinterpreted as signed: 5000 gives 50, and 65036
        // becomes -500 and gives -5.
        if (isLab16) return float(qint16(quint16(entry.toLongLong())) / 100.0);
        // The full 16-bit range maps onto 0..1, with 65535 giving exactly 1.
        return float(entry.toLongLong() / 65535.0);
    }
    if (valueType == QLatin1String("Int8")) return float(entry.toLongLong() / 255.0);
    // The fraction of a percent is dropped before dividing, so 49.9 gives 0.49.
    if (valueType == QLatin1String("Percent")) return float(std::trunc(entry.toDouble()) / 100.0);
    return entry.toFloat();
}

// The swatch's colour model: a number, or the swatch-exchange model code
// ("RGB ", "CMYK", "Gray", "LAB "), told apart from the numbers by `isCode`.
int swatchModel(const QVariant& model, bool* isCode) {
    *isCode = model.typeId() == QMetaType::QString;
    if (!*isCode) return model.toInt();
    const QString code = model.toString();
    if (code == QLatin1String("CMYK")) return 2;
    if (code == QLatin1String("Gray")) return 8;
    if (code == QLatin1String("RGB ")) return 0;
    // A code that matches none of the comparisons gives -1, which initWithDictACOorASE answers
    // with null.
    return -1;
}

}  // namespace

const KivPresetItemClass& KivColorPresetItem::itemClass() {
    static const KivPresetItemClass c(QStringLiteral("KivColorPresetItem"),
                                      [] { return make<KivColorPresetItem>(); }, &KivPresetItem::itemClass());
    return c;
}

// Creation ------------------------------------------------------------------------------

std::shared_ptr<KivColorPresetItem> KivColorPresetItem::colorWithColor(const Color& color) {
    return initWithColor(color);
}

std::shared_ptr<KivColorPresetItem> KivColorPresetItem::colorWithRed(double red, double green, double blue) {
    return initWithRed(red, green, blue);
}

std::shared_ptr<KivColorPresetItem> KivColorPresetItem::blackColor() {
    return initWithRed(0, 0, 0);
}

std::shared_ptr<KivColorPresetItem> KivColorPresetItem::whiteColor() {
    return initWithRed(1, 1, 1);
}

std::shared_ptr<KivColorPresetItem> KivColorPresetItem::redColor() {
    return initWithRed(1, 0, 0);
}

// Only the three channels are taken; color() later returns alpha 1 whatever the source had.
std::shared_ptr<KivColorPresetItem> KivColorPresetItem::initWithColor(const Color& color) {
    return initWithRed(::red(color), ::green(color), ::blue(color));
}

std::shared_ptr<KivColorPresetItem> KivColorPresetItem::initWithRed(double red, double green, double blue) {
    auto item = make<KivColorPresetItem>();
    item->setUp(RGB, {{"red", red}, {"green", green}, {"blue", blue}});
    return item;
}

// Hue is a fraction of a turn, not degrees: 120 degrees is passed as 1/3.
std::shared_ptr<KivColorPresetItem> KivColorPresetItem::initWithHue(double hue, double saturation, double value) {
    auto item = make<KivColorPresetItem>();
    item->setUp(HSV, {{"hue", hue}, {"saturation", saturation}, {"value", value}});
    return item;
}

// The amounts are ink, so 0 is bare paper and 1 is full ink; initWithDictACOorASE inverts file
// values where needed before calling.
std::shared_ptr<KivColorPresetItem> KivColorPresetItem::initWithCyan(double cyan, double magenta, double yellow,
                                                                     double black) {
    auto item = make<KivColorPresetItem>();
    item->setUp(CMYK, {{"cyan", cyan}, {"magenta", magenta}, {"yellow", yellow}, {"black", black}});
    return item;
}

// Unlike the other spaces this one is not normalised: L runs 0..100 and the other two -128..127.
std::shared_ptr<KivColorPresetItem> KivColorPresetItem::initWithLightness(double L, double componentA,
                                                                          double componentB) {
    auto item = make<KivColorPresetItem>();
    item->setUp(Lab, {{"labL", L}, {"labA", componentA}, {"labB", componentB}});
    return item;
}

// Writes the given derived values first and refreshes afterwards, because updateFromSpace reads
// exactly the values of the named space and overwrites all the others. The keys passed must
// therefore be those of `space`; with RGB and red 1, "a" becomes 1 and hue, inks and Lab follow
// from it.
void KivColorPresetItem::setUp(int space, std::initializer_list<std::pair<const char*, double>> values) {
    {
        KivPropertiesQuietScope quiet(properties(), true, true);
        for (const auto& [key, value] : values) properties()->setFloat(float(value), QLatin1String(key));
    }
    updateFromSpace(space);
}

std::shared_ptr<KivColorPresetItem> KivColorPresetItem::initWithDictionary(const QVariantMap& dictionary) {
    // The cast is unchecked and relies on the factory in itemClass making this class; a null
    // result stays null.
    return std::static_pointer_cast<KivColorPresetItem>(itemClass().instantiateWithDictionary(dictionary));
}

void KivColorPresetItem::readDictionary(const QVariantMap& dictionary) {
    KivPresetItem::readDictionary(dictionary);
    // Only the components come from the dictionary, so the derived values must be computed from
    // them first. In the other order updateABCDProperties would overwrite the components just read
    // with derived values not yet brought up to date.
    updateFromABCD();
    updateABCDProperties();
}

std::shared_ptr<KivColorPresetItem> KivColorPresetItem::initWithDictACOorASE(const QVariantMap& swatch) {
    bool isCode = false;
    const int model = swatchModel(swatch.value(QStringLiteral("colorModel")), &isCode);
    const QString valueType = swatch.value(QStringLiteral("valueType")).toString();
    // Only 16-bit Lab numbers are signed hundredths; with other value types model 7 is scaled like
    // any other model.
    const bool lab16 = model == 7 && valueType == QLatin1String("Int16");

    float v[4];
    const char* names[4] = {"w", "x", "y", "z"};
    for (int i = 0; i < 4; ++i) v[i] = swatchValue(swatch.value(QLatin1String(names[i])), valueType, lab16);
    // A gradient stop gives its hue as a unit value in degrees.
    const QVariant w = swatch.value(QStringLiteral("w"));
    if (w.typeId() == QMetaType::QVariantMap) {
        const QVariantMap unit = w.toMap();
        // Type 0 is taken as degrees, so 90 gives 0.25; another unit type leaves 0. This replaces
        // what swatchValue made of the map.
        v[0] = unit.value(QStringLiteral("UnitType")).toInt() == 0
                   ? float(unit.value(QStringLiteral("Value")).toDouble() / 360.0)
                   : 0.0f;
    }

    std::shared_ptr<KivColorPresetItem> item;
    QString name;
    switch (model) {
    case 0:
        item = initWithRed(v[0], v[1], v[2]);
        // The name shows channels on a 0..255 scale, rounded: a red of 0.2 reads "r=51".
        name = QString::asprintf("r=%.0f g=%.0f b=%.0f", v[0] * 255.0, v[1] * 255.0, v[2] * 255.0);
        break;
    case 1:
        item = initWithHue(v[0], v[1], v[2]);
        name = QString::asprintf("h=%.0f s=%.0f v=%.0f", v[0] * 255.0, v[1] * 255.0, v[2] * 255.0);
        break;
    case 2: {
        // Adobe swatch files keep CMYK as the paper left (1 = no ink); swatch
        // exchange files keep the ink itself.
        float ink[4];
        // For a numeric model, a 16-bit 65535 reads as 1 and becomes ink 0, while under the "CMYK"
        // code a 1 stays full ink.
        for (int i = 0; i < 4; ++i) ink[i] = isCode ? v[i] : 1.0f - v[i];
        item = initWithCyan(ink[0], ink[1], ink[2], ink[3]);
        name = QString::asprintf("c=%.0f m=%.0f y=%.0f k=%.0f", ink[0] * 255.0, ink[1] * 255.0, ink[2] * 255.0,
                                 ink[3] * 255.0);
        break;
    }
    case 7:
        item = initWithLightness(v[0], v[1], v[2]);
        name = QString::asprintf("l=%.0f a=%.0f b=%.0f", v[0] * 255.0, v[1] * 255.0, v[2] * 255.0);
        break;
    case 8:
        // Only swatch exchange files bring a grey this far (their "Gray" code), as "z".
        if (!isCode) return nullptr;
        item = initWithRed(v[3], v[3], v[3]);
        name = QString::asprintf("r=%.0f g=%.0f b=%.0f", v[3] * 255.0, v[3] * 255.0, v[3] * 255.0);
        break;
    default:
        return nullptr;
    }
    if (swatch.contains(QStringLiteral("name")))
        name = fixPhotoshopName(swatch.value(QStringLiteral("name")).toString());
    // Set after creation because commonInit has already named the item "Color". The name built
    // from the values survives only when the record has no "name" key.
    item->setNameQuiet(name);
    return item;
}

// Declaration ------------------------------------------------------------------------------

void KivColorPresetItem::commonInit() {
    setNameQuiet(QStringLiteral("Color"));
    KivPresetItem::commonInit();
}

void KivColorPresetItem::buildProperties() {
    KivPresetItem::buildProperties();
    KivProperties& set = *properties();
    set.addProperty(makeProperty(QStringLiteral("Space"), 0, 4, 1, 0.01f, 0, true), kSpace);
    // The wide range covers the values of every space until updateABCDProperties narrows it to the
    // current one. "d" starts unsaved, since only CMYK uses it.
    const char* componentTitles[4] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i)
        set.addProperty(makeProperty(QLatin1String(componentTitles[i]), -1000, 1000, 1, 0.001f, 5, i < 3),
                        kComponents[i]);
    struct Row {
        const char* title;
        float min, max, factor, step;
    };
    // Rows follow the order of Derived, which the loop below relies on to pair each with its key.
    // Each step is one displayed unit: 1/255 times 255 for red, 1/360 times 360 for hue.
    const Row rows[DerivedCount] = {
        {"Red", 0, 1, 255, 1 / 255.0f},         {"Green", 0, 1, 255, 1 / 255.0f},
        {"Blue", 0, 1, 255, 1 / 255.0f},        {"Hue", 0, 1, 360, 1 / 360.0f},
        {"Saturation", 0, 1, 100, 0.01f},       {"Value", 0, 1, 100, 0.01f},
        {"Cyan", 0, 1, 100, 0.01f},             {"Magenta", 0, 1, 100, 0.01f},
        {"Yellow", 0, 1, 100, 0.01f},           {"Black", 0, 1, 100, 0.01f},
        {"LabL", 0, 100, 1, 1},                 {"LabA", -128, 127, 1, 1},
        {"LabB", -128, 127, 1, 1},
    };
    for (int i = 0; i < DerivedCount; ++i) {
        const Row& r = rows[i];
        set.addProperty(makeProperty(QLatin1String(r.title), r.min, r.max, r.factor, r.step, 0, false), kDerived[i]);
    }
}

// Refreshing ------------------------------------------------------------------------------

void KivColorPresetItem::updateFromSpace(int space) {
    // The space must be stored before the two refreshes, since both read it back to decide which
    // values to copy and convert. Copying into the components comes before converting, or the old
    // components would overwrite the values just set.
    properties()->setInteger(space, kSpace);
    updateABCDProperties();
    updateFromABCD();
}

void KivColorPresetItem::updateABCDProperties() {
    KivProperties& set = *properties();
    KivPropertiesQuietScope quiet(properties(), true, true);
    const int space = set.integerForKey(kSpace);
    const auto components = componentPropertiesArray();
    // Cleared on every call and set again only for CMYK, so a colour that leaves CMYK stops saving
    // its fourth component.
    components[3]->setSave(false);

    Range all{0, 1, 100, 0.01f};
    // The first component gets a range of its own because hue and lightness differ from their
    // companions; in RGB and CMYK it equals the rest.
    Range first = all;
    switch (space) {
    case RGB: all = first = {0, 1, 255, 1 / 255.0f}; break;
    case HSV: first = {0, 1, 360, 1 / 360.0f}; break;
    case Lab:
        all = {-128, 127, 1, 1};
        first = {0, 100, 1, 1};
        break;
    default: break;
    }
    // Ranges go in before values, so that a lightness of 50, say, is not written while the
    // component still has the RGB maximum of 1.
    for (const auto& p : components) applyRange(*p, all);
    applyRange(*components[0], first);

    // The order of the list decides the component: the first value goes to "a", the second to "b".
    // With three values "d" keeps what it held.
    const auto copy = [&](std::initializer_list<Derived> from) {
        int i = 0;
        for (Derived d : from) set.setFloat(set.floatForKey(kDerived[d]), kComponents[i++]);
    };
    switch (space) {
    case RGB: copy({Red, Green, Blue}); break;
    case HSV: copy({Hue, Saturation, Value}); break;
    case CMYK:
        copy({Cyan, Magenta, Yellow, Black});
        components[3]->setSave(true);
        break;
    case Lab: copy({LabL, LabA, LabB}); break;
    case NoSpace: set.setFloat(set.floatForKey(QStringLiteral("gray")), kComponents[0]); break;
    default: break;
    }
}

// Goes through RGB: the components are converted to red, green and blue, and every other space is
// computed from these. The exception is the current space, whose values are taken straight from
// the components.
void KivColorPresetItem::updateFromABCD() {
    KivProperties& set = *properties();
    KivPropertiesQuietScope quiet(properties(), true, false);
    const int space = set.integerForKey(kSpace);
    const double a = set.floatForKey(kComponents[0]);
    const double b = set.floatForKey(kComponents[1]);
    const double c = set.floatForKey(kComponents[2]);
    const double d = set.floatForKey(kComponents[3]);

    double v[DerivedCount] = {};
    switch (space) {
    case RGB: v[Red] = a, v[Green] = b, v[Blue] = c; break;
    case HSV: KivHSVToRGB(a, b, c, &v[Red], &v[Green], &v[Blue]); break;
    case CMYK: KivCMYKToRGB(a, b, c, d, &v[Red], &v[Green], &v[Blue]); break;
    case Lab: KivLabToRGB(a, b, c, &v[Red], &v[Green], &v[Blue]); break;
    default: break;  // no conversion: black
    }
    // Keeping the original values avoids losing what RGB can't carry: hue 0.5 with saturation 0
    // and value 1 is plain white, from which that hue could not be recovered.
    if (space == HSV)
        v[Hue] = a, v[Saturation] = b, v[Value] = c;
    else
        KivRGBToHSV(v[Red], v[Green], v[Blue], &v[Hue], &v[Saturation], &v[Value]);
    // Many ink mixes give the same RGB, so a conversion back could change the mix the user
    // entered.
    if (space == CMYK)
        v[Cyan] = a, v[Magenta] = b, v[Yellow] = c, v[Black] = d;
    else
        KivRGBToCMYK(v[Red], v[Green], v[Blue], &v[Cyan], &v[Magenta], &v[Yellow], &v[Black]);
    if (space == Lab)
        v[LabL] = a, v[LabA] = b, v[LabB] = c;
    else
        KivRGBToLab(v[Red], v[Green], v[Blue], &v[LabL], &v[LabA], &v[LabB]);

    // The work is done in double and rounded to float only here, when stored.
    for (int i = 0; i < DerivedCount; ++i) set.setFloat(float(v[i]), kDerived[i]);
}

void KivColorPresetItem::propertyChanged(const std::optional<QString>& key) {
    if (key) {
        // The index tells the space of the edited value: "saturation" is 4, past Blue (2) and
        // within Value (5), so HSV becomes the current space. A key not in the list, such as
        // "space" or "a", gives 13 and refreshes nothing.
        const int i = int(std::find(std::begin(kDerived), std::end(kDerived), *key) - std::begin(kDerived));
        if (i <= Blue)
            updateFromSpace(RGB);
        else if (i <= Value)
            updateFromSpace(HSV);
        else if (i <= Black)
            updateFromSpace(CMYK);
        else if (i <= LabB)
            updateFromSpace(Lab);
    }
    // The base class is told last, when components and derived values already agree. A change
    // without a key goes there directly.
    KivPresetItem::propertyChanged(key);
}

// Copying and comparing ------------------------------------------------------------------------------

std::shared_ptr<Copying> KivColorPresetItem::copy() const {
    auto copy = std::static_pointer_cast<KivColorPresetItem>(KivPresetItem::copy());
    // The components are refilled from the copy's derived values before the conversion runs, so
    // those values must be in place when the base copy returns.
    copy->updateABCDProperties();
    copy->updateFromABCD();
    return copy;
}

std::shared_ptr<KivColorPresetItem> KivColorPresetItem::copyColor() const {
    return std::static_pointer_cast<KivColorPresetItem>(copy());
}

// Not symmetric: the other item must be of this item's class or a subclass, and only the other's
// null name matches any name.
bool KivColorPresetItem::isEqual(const KivPresetItem& other) const {
    if (this == &other) return true;
    if (!other.presetClass().isSubclassOfClass(presetClass())) return false;
    if (!properties()->isEqual(*other.properties())) return false;
    return other.name().isNull() || other.name() == name();
}

// Compares the resulting RGB alone, exactly and without a tolerance; space and name don't count.
// An HSV item equals an RGB one only if its conversion lands on the very same floats.
bool KivColorPresetItem::isEqualToColor(const KivPresetItem& other) const {
    if (this == &other) return true;
    if (!other.presetClass().isSubclassOfClass(presetClass())) return false;
    for (int i = Red; i <= Blue; ++i)
        if (other.properties()->floatForKey(kDerived[i]) != properties()->floatForKey(kDerived[i])) return false;
    return true;
}

Color KivColorPresetItem::color() const {
    const KivProperties& set = *properties();
    return Color::colorWithRed(set.floatForKey(kDerived[Red]), set.floatForKey(kDerived[Green]),
                               set.floatForKey(kDerived[Blue]), 1.0);
}

QString KivColorPresetItem::description() const {
    const Color c = color();
    return QString::asprintf("%s: %f,%f,%f", qUtf8Printable(KivPresetItem::description()), c.red(), c.green(),
                             c.blue());
}

// The array holds the live properties, not copies, so updateABCDProperties changes the item itself
// through it.
std::array<std::shared_ptr<KivProperty>, 4> KivColorPresetItem::componentPropertiesArray() const {
    const KivProperties& set = *properties();
    return {set.propertyForKey(kComponents[0]), set.propertyForKey(kComponents[1]),
            set.propertyForKey(kComponents[2]), set.propertyForKey(kComponents[3])};
}

// Pictures ------------------------------------------------------------------------------

QImage KivColorPresetItem::thumbnailWithSize(CGSize size) {
    const QColor fill = qColorFromColor(color());
    return imageWithCGBlock(
        [&](QPainter& context, CGSize s) { context.fillRect(QRectF(0, 0, s.width, s.height), fill); }, size);
}

void KivColorPresetItem::updateControlImages() {
    const KivProperties& set = *properties();
    // A snapshot of the current colour: each strip varies one value of it and holds the others of
    // the same space fixed.
    double v[DerivedCount];
    for (int i = 0; i < DerivedCount; ++i) v[i] = set.floatForKey(kDerived[i]);
    constexpr int kSamples = 10;
    // Dividing by 9, one less than the sample count, makes the ten samples reach both ends, 0 and
    // 1. A change of kSamples needs a matching change here.
    const auto t = [](int i) { return i / 9.0; };
    const auto rgbStrip = [&](Derived replaced) {
        return strip(kSamples, [&](int i, double* r, double* g, double* b) {
            double w[3] = {v[Red], v[Green], v[Blue]};
            // Subtracting the first member of the group turns the enum value into a position in w:
            // Green - Red is 1.
            w[replaced - Red] = t(i);
            *r = w[0], *g = w[1], *b = w[2];
        });
    };
    const auto hsvStrip = [&](Derived replaced) {
        return strip(kSamples, [&](int i, double* r, double* g, double* b) {
            double w[3] = {v[Hue], v[Saturation], v[Value]};
            w[replaced - Hue] = t(i);
            KivHSVToRGB(w[0], w[1], w[2], r, g, b);
        });
    };
    const auto cmykStrip = [&](Derived replaced) {
        return strip(kSamples, [&](int i, double* r, double* g, double* b) {
            double w[4] = {v[Cyan], v[Magenta], v[Yellow], v[Black]};
            w[replaced - Cyan] = t(i);
            KivCMYKToRGB(w[0], w[1], w[2], w[3], r, g, b);
        });
    };
    const auto labStrip = [&](Derived replaced) {
        return strip(kSamples, [&](int i, double* r, double* g, double* b) {
            double w[3] = {v[LabL], v[LabA], v[LabB]};
            // Lab ranges aren't 0..1, so the fraction is stretched: lightness to 0..100, the other
            // two to -128..127. For sample 3 that is 255/3 - 128 = -43.
            w[replaced - LabL] = replaced == LabL ? 100.0 * t(i) : 255.0 * t(i) - 128.0;
            KivLabToRGB(w[0], w[1], w[2], r, g, b);
        });
    };
    const auto hueProperty = set.propertyForKey(kDerived[Hue]);
    // Maximum 1 times factor 360 gives 360, the degrees in a full turn.
    const double hueTurn = double(hueProperty->maximumValue()) * hueProperty->conversionFactor();
    // Twelve samples 30 degrees apart at full saturation and value, independent of the current
    // colour. Sample 3 is 90/360 = 0.25; the last is at 330 degrees, so red isn't repeated at the
    // end.
    const QImage hue = strip(12, [&](int k, double* r, double* g, double* b) {
        KivHSVToRGB(30.0 * k / hueTurn, 1, 1, r, g, b);
    });

    // Hue is tested first because it would otherwise fall into the `d <= Value` branch and get a
    // strip tinted by the current saturation and value. The later tests rely on the order of
    // Derived.
    for (int d = 0; d < DerivedCount; ++d) {
        QImage image;
        if (d == Hue)
            image = hue;
        else if (d <= Blue)
            image = rgbStrip(Derived(d));
        else if (d <= Value)
            image = hsvStrip(Derived(d));
        else if (d <= Black)
            image = cmykStrip(Derived(d));
        else
            image = labStrip(Derived(d));
        set.propertyForKey(kDerived[d])->setControlImage(image);
    }
}
