/*
 * Turns the action descriptor of a version 5 file into gradient dictionaries. The whole descriptor
 * is first read into nested maps and lists; after that the code only looks up values in them by
 * key path. The form of each "GrdL" entry decides whether a solid or a noise gradient is built.
 * Colours come from the stop's own descriptor or, for book colours, from the colour book adapter,
 * which must be set before the first gradients() call because the result is kept.
 */
#include "formats/adobe/OVGradientVersion5Parser.h"

#include "formats/adobe/OVAdobeDescriptionParser.h"
#include "formats/adobe/OVGradientV5Noise.h"
#include "formats/adobe/OVGradientV5Solid.h"

#include <cmath>
#include <limits>

namespace {

// A descriptor number (an integer, a real, a flag or a mapped enumeration's
// number as text) as an unsigned integer: integers keep their bits, reals are
// cut toward zero within the range; a missing or other value is 0.
uint64_t unsignedValue(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Double: {
        const double d = value.toDouble();
        // Written as a negation so that NaN gives 0 too, like negative numbers.
        if (!(d > 0)) return 0;
        // The limit is 2 to the power 64, since converting a real that large to uint64_t is
        // undefined.
        if (d >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
        return uint64_t(d);
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    // A negative integer wraps: -1 becomes 18446744073709551615.
    case QMetaType::Bool: return uint64_t(value.toLongLong());
    // The text "1" becomes 1; text that is not a number becomes 0.
    case QMetaType::QString: return uint64_t(value.toString().toLongLong());
    default: return 0;
    }
}

// The value at a dotted key path of nested descriptors; invalid when missing.
QVariant valueAt(const QVariantMap& descriptor, const QString& path) {
    QVariant value = descriptor;
    // "Grad.GrdF" first takes the map under "Grad", then its "GrdF". Spaces in a key count, so "Nm
    // " must keep both of its own.
    for (const QString& key : path.split(QLatin1Char('.'))) {
        if (value.typeId() != QMetaType::QVariantMap) return {};
        value = value.toMap().value(key);
    }
    return value;
}

// Anything that is not a list reads as an empty one, so callers can loop over the result without a
// check.
QVariantList listAt(const QVariantMap& descriptor, const QString& path) {
    const QVariant value = valueAt(descriptor, path);
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

// A stop placed where its descriptor says ("Lctn", "Mdpn").
template <class Stop>
Stop placedStop(const QVariantMap& descriptor) {
    Stop stop;
    // A missing position reads as 0, and only the low 32 bits are kept.
    stop.offset = uint32_t(unsignedValue(descriptor.value(QStringLiteral("Lctn"))));
    stop.midPoint = uint32_t(unsignedValue(descriptor.value(QStringLiteral("Mdpn"))));
    return stop;
}

// The descriptor keys of each colour model's w, x, y, z ("" for none).
const QHash<uint16_t, std::array<const char*, 4>>& componentKeys() {
    // A key's place in the row is the index of the coordinate it fills, so grey fills only w. Each
    // model number in colorClassIdToColorModelMap needs a row here.
    static const QHash<uint16_t, std::array<const char*, 4>> keys = {
        {0, {"Rd  ", "Grn ", "Bl  ", ""}},
        {1, {"H   ", "Strt", "Brgh", ""}},
        {2, {"Cyn ", "Mgnt", "Ylw ", "Blck"}},
        {7, {"Lmnc", "A   ", "B   ", ""}},
        {8, {"Gry ", "", "", ""}},
    };
    return keys;
}

}  // namespace

// Only keeps the stream. Reading starts at its current position on the first gradients() call, so
// it must be open and past the version by then.
OVGradientVersion5Parser::OVGradientVersion5Parser(std::shared_ptr<QIODevice> inputStream)
    : inputStream_(std::move(inputStream)) {}

const QHash<QString, uint16_t>& OVGradientVersion5Parser::colorClassIdToColorModelMap() {
    // "BkCl" is not listed, because setColorValues handles book colours before it looks here.
    static const QHash<QString, uint16_t> map = {{QStringLiteral("RGBC"), 0}, {QStringLiteral("HSBC"), 1},
                                                 {QStringLiteral("CMYC"), 2}, {QStringLiteral("LbCl"), 7},
                                                 {QStringLiteral("Grsc"), 8}, {QStringLiteral("HSBl"), 1}};
    return map;
}

std::optional<QVariantList> OVGradientVersion5Parser::gradients() {
    if (!parsed_) {
        parsed_ = true;
        gradients_ = parseGradients();
    }
    return gradients_;
}

QVariantList OVGradientVersion5Parser::parseGradients() {
    OVAdobeDescriptionParser parser(inputStream_);
    const std::pair<const char*, const char*> enumerations[] = {{"Clry", "OVGradientColorStopTypeEnumMap"},
                                                                 {"ClrS", "OVNoiseGradientColorModelEnumMap"},
                                                                 {"GrdF", "OVGradientTypeEnumMap"}};
    // The tables must be registered before the description is read, so that these enumerations
    // arrive as numbers the code below can compare.
    for (const auto& [type, table] : enumerations)
        parser.registerEnumMapper(OVAdobeDescriptionEnumMapper::fromPropertyList(QLatin1String(table)),
                                  QLatin1String(type));
    const QVariantMap description = parser.serializedDescription();
    QVariantList gradients;
    for (const QVariant& entry : listAt(description, QStringLiteral("GrdL"))) {
        const QVariantMap item = entry.toMap();
        // A missing form reads as 0, so such an entry is treated as solid.
        const uint64_t form = unsignedValue(valueAt(item, QStringLiteral("Grad.GrdF")));
        if (form == OVGradientV5::Solid) gradients.append(createSolidGradientFromDescriptor(item).toDictionary());
        else if (form == OVGradientV5::Noise) gradients.append(createNoiseGradientFromDescriptor(item).toDictionary());
    }
    return gradients;
}

OVGradientV5Solid OVGradientVersion5Parser::createSolidGradientFromDescriptor(const QVariantMap& gradient) {
    OVGradientV5Solid solid;
    solid.name = valueAt(gradient, QStringLiteral("Grad.Nm  ")).toString();
    // Solid gradients keep their smoothness under "Intr", noise gradients under "Smth".
    solid.smoothness = unsignedValue(valueAt(gradient, QStringLiteral("Grad.Intr")));
    solid.colorStops = readColorStopsFromDescriptor(gradient);
    solid.transparencyStops = readTransparencyStopsFromDescriptor(gradient);
    return solid;
}

OVGradientV5Noise OVGradientVersion5Parser::createNoiseGradientFromDescriptor(const QVariantMap& gradient) {
    OVGradientV5Noise noise;
    noise.name = valueAt(gradient, QStringLiteral("Grad.Nm  ")).toString();
    // Any number but 0 means true; a missing flag means false.
    noise.shouldAddTransparency = unsignedValue(valueAt(gradient, QStringLiteral("Grad.ShTr"))) != 0;
    noise.isVectorColor = unsignedValue(valueAt(gradient, QStringLiteral("Grad.VctC"))) != 0;
    noise.colorModel = uint16_t(unsignedValue(valueAt(gradient, QStringLiteral("Grad.ClrS"))));
    noise.smoothness = unsignedValue(valueAt(gradient, QStringLiteral("Grad.Smth")));
    noise.randomSeed = unsignedValue(valueAt(gradient, QStringLiteral("Grad.RndS")));
    // The limits are taken over as they stand, without conversion.
    noise.minimumValues = listAt(gradient, QStringLiteral("Grad.Mnm "));
    noise.maximumValues = listAt(gradient, QStringLiteral("Grad.Mxm "));
    return noise;
}

QList<OVColorStop> OVGradientVersion5Parser::readColorStopsFromDescriptor(const QVariantMap& gradient) {
    QList<OVColorStop> stops;
    for (const QVariant& entry : listAt(gradient, QStringLiteral("Grad.Clrs"))) {
        const QVariantMap descriptor = entry.toMap();
        auto stop = placedStop<OVColorStop>(descriptor);
        // The type must be known first: a stop of type 1 is kept with model 0 and no components,
        // while one of type 0 is dropped if its colour cannot be set.
        stop.type = unsignedValue(descriptor.value(QStringLiteral("Type")));
        // Only a stop of its own colour (type 0) carries one in the file.
        if (stop.type != 0 || setColorValues(stop, descriptor.value(QStringLiteral("Clr ")).toMap()))
            stops.append(stop);
    }
    return stops;
}

bool OVGradientVersion5Parser::setColorValues(OVColorStop& stop, const QVariantMap& colour) {
    const QString classId = colour.value(QStringLiteral("ClassId")).toString();
    // A book colour holds a reference instead of components, so its model comes from the book as
    // well.
    if (classId == QLatin1String("BkCl")) return setColorValuesFromColorBook(stop, colour);
    const auto model = colorClassIdToColorModelMap().constFind(classId);
    if (model == colorClassIdToColorModelMap().constEnd()) return false;
    stop.colorModel = *model;
    const auto& keys = componentKeys()[*model];
    for (size_t i = 0; i < keys.size(); ++i) {
        const QLatin1String key(keys[i]);
        // An unused place or a missing key leaves the coordinate invalid: an "RGBC" colour fills
        // w, x and y but not z.
        if (!key.isEmpty() && colour.contains(key)) stop.coordinates[i] = colour.value(key);
    }
    return true;
}

bool OVGradientVersion5Parser::setColorValuesFromColorBook(OVColorStop& stop, const QVariantMap& colour) {
    if (!colorBookAdapter_) return false;
    // The key is held as bytes; Latin-1 maps each byte to one character, so no key fails to
    // convert.
    const QString key = QString::fromLatin1(colour.value(QStringLiteral("bookKey")).toByteArray());
    const QVariant identifier = colour.value(QStringLiteral("bookID"));
    // A missing identifier is passed as a null string, which the adapter can tell from an empty
    // one.
    const auto found = colorBookAdapter_->colorDescriptorForColorBookKey(
        key, identifier.isValid() ? identifier.toString() : QString());
    // Returns before the stop is changed, so a failed lookup leaves it as it was.
    if (!found) return false;
    stop.colorModel = uint16_t(unsignedValue(found->value(QStringLiteral("colorModel"))));
    static const char* const keys[4] = {"w", "x", "y", "z"};
    // A component the book does not give becomes an invalid value, which the stop's dictionary
    // leaves out.
    for (size_t i = 0; i < 4; ++i) stop.coordinates[i] = found->value(QLatin1String(keys[i]));
    return true;
}

QList<OVTransparencyStop> OVGradientVersion5Parser::readTransparencyStopsFromDescriptor(const QVariantMap& gradient) {
    QList<OVTransparencyStop> stops;
    for (const QVariant& entry : listAt(gradient, QStringLiteral("Grad.Trns"))) {
        const QVariantMap descriptor = entry.toMap();
        auto stop = placedStop<OVTransparencyStop>(descriptor);
        // "Opct" is itself a descriptor with the number under "Value". It is not scaled as in
        // version 3, only cut: 33.7 becomes 33.
        stop.opacity = uint16_t(unsignedValue(valueAt(descriptor, QStringLiteral("Opct.Value"))));
        stops.append(stop);
    }
    return stops;
}
