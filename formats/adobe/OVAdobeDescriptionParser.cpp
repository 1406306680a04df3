/*
 * Decodes a descriptor tree by recursive descent over a forward-only sequence of reads.
 * serializedDescription passes over the version field and calls parseDescriptor, which hands each
 * item's type tag to parseDescriptorItem; that calls back into parseDescriptor or parseList with a
 * depth one greater. The stream position is shared by all these methods, so every item has to be
 * consumed to its exact end or the next key is misread. Trouble is signalled by state, not by
 * return values: the loops test halted() after reading and unwind.
 */
#include "formats/adobe/OVAdobeDescriptionParser.h"

#include <bit>

namespace {
// Units by their tag; a tag outside the table is given as itself.
QVariant unitType(const QString& tag) {
    static const QHash<QString, uint32_t> units = {
        {QStringLiteral("#Ang"), 0}, {QStringLiteral("#Rsl"), 1}, {QStringLiteral("#Rlt"), 2},
        {QStringLiteral("#Nne"), 3}, {QStringLiteral("#Prc"), 4}, {QStringLiteral("#Pxl"), 5},
        {QStringLiteral("#Pnt"), 6}, {QStringLiteral("#Mlm"), 7}};
    const auto found = units.constFind(tag);
    // The result is a number or a text: "#Prc" gives 4, an unlisted tag gives the tag's string, so
    // users of "UnitType" must look at the variant's type.
    return found == units.constEnd() ? QVariant(tag) : QVariant(*found);
}
}  // namespace

OVAdobeDescriptionParser::OVAdobeDescriptionParser(std::shared_ptr<QIODevice> inputStream)
    : OVAdobeStreamParser(std::move(inputStream)) {}

OVAdobeDescriptionParser::OVAdobeDescriptionParser(const QByteArray& data)
    : OVAdobeStreamParser(streamOverData(data)), shouldCloseInputStream_(true) {}

QVariantMap OVAdobeDescriptionParser::serializedDescription() {
    stopped_ = false;
    if (!inputStream() || !inputStream()->isOpen() || bytesLeft() == 0) return {};
    (void)readUInt32();
    QVariantMap description = parseDescriptor(0);
    // A later call then finds the stream closed and returns an empty map. A stream shared with the
    // caller stays open.
    if (shouldCloseInputStream_) inputStream()->close();
    return description;
}

QString OVAdobeDescriptionParser::readLengthPrefacedString() {
    const uint32_t length = readUInt32();
    return QString::fromLatin1(readBytes(length == 0 ? 4 : length, "a key"));
}

QVariantMap OVAdobeDescriptionParser::parseDescriptor(int depth) {
    QVariantMap descriptor;
    // Bounds the recursion a file can demand. The outermost descriptor has depth 0, so depth 64 is
    // still read and 65 stops; lists count as levels too.
    if (depth > MaximumDepth) {
        stopped_ = true;
        return descriptor;
    }
    (void)readUnicodeString();
    const QString classId = readLengthPrefacedString();
    if (failed()) return descriptor;
    descriptor.insert(QStringLiteral("ClassId"), classId);
    const uint32_t count = readUInt32();
    // Every item takes bytes, so a count beyond the data ends with the data.
    for (uint32_t i = 0; i < count && !halted(); ++i) {
        const QString key = readLengthPrefacedString();
        const QString type = readKey();
        if (halted()) break;
        const QVariant value = parseDescriptorItem(type, depth);
        // A value during which reading halted may be partial, so it is dropped with its key. This
        // repeats at every level on the way out, so an unfinished nested object is left out of its
        // parent.
        if (halted()) break;
        // The class of the item's value, not of this descriptor, whose classId it hides. A unit is
        // a map without "ClassId" and so gives a null string like the plain values, which mapKey
        // takes as having no class.
        const QString classId = value.typeId() == QMetaType::QVariantMap
                                    ? value.toMap().value(QStringLiteral("ClassId")).toString()
                                    : QString();
        const QString name = keyMapper_ ? keyMapper_->mapKey(key, type, classId) : key;
        // Items that end up under the same name replace one another; the last one read stays.
        descriptor.insert(name.isNull() ? key : name, value);
    }
    return descriptor;
}

QVariant OVAdobeDescriptionParser::parseDescriptorItem(const QString& type, int depth) {
    if (type == QLatin1String("Objc")) return parseDescriptor(depth + 1);
    if (type == QLatin1String("VlLs")) return parseList(depth + 1);
    if (type == QLatin1String("TEXT")) return readUnicodeString();
    if (type == QLatin1String("bool")) return uint(readUInt8());
    if (type == QLatin1String("enum")) return parseEnum();
    if (type == QLatin1String("UntF")) return parseUnit();
    if (type == QLatin1String("long")) return readInt32();
    if (type == QLatin1String("doub")) return parseDouble();
    if (type == QLatin1String("tdta")) return parseRawData();
    // Without a known layout the next item's start cannot be found, so reading has to stop here.
    if (!skipItem(type, depth)) stopped_ = true;
    return QString(QLatin1String(""));
}

QVariantList OVAdobeDescriptionParser::parseList(int depth) {
    QVariantList list;
    if (depth > MaximumDepth) {
        stopped_ = true;
        return list;
    }
    const uint32_t count = readUInt32();
    for (uint32_t i = 0; i < count && !halted(); ++i) {
        const QString type = readKey();
        if (halted()) break;
        QVariant value = parseDescriptorItem(type, depth);
        if (halted()) break;
        list.append(std::move(value));
    }
    return list;
}

QVariantMap OVAdobeDescriptionParser::parseUnit() {
    const QString tag = readKey();
    const double value = parseDouble();
    return {{QStringLiteral("Value"), value}, {QStringLiteral("UnitType"), unitType(tag)}};
}

QString OVAdobeDescriptionParser::parseEnum() {
    const QString type = readLengthPrefacedString();
    const QString value = readLengthPrefacedString();
    const auto mapper = enumMappers_.constFind(type);
    // With a mapper registered for the type, a value it lacks comes out as "0", not in the "enum"
    // form below.
    if (mapper != enumMappers_.constEnd()) return QString::number(mapper->enumForKey(value));
    return QStringLiteral("enum %1 %2").arg(type, value);
}

double OVAdobeDescriptionParser::parseDouble() {
    // Separate statements fix the order of the two reads, which operands of one expression would
    // not. Words 0x3FF00000 and 0 give 1.0.
    const uint64_t high = readUInt32();
    const uint64_t low = readUInt32();
    return std::bit_cast<double>((high << 32) | low);
}

QByteArray OVAdobeDescriptionParser::parseRawData() {
    const uint32_t length = readUInt32();
    return readBytes(length, "raw data");
}

// True means the layout is known, not that the data sufficed: a skip that runs out of bytes is
// left for the caller to notice through failed().
bool OVAdobeDescriptionParser::skipItem(const QString& type, int depth) {
    if (type == QLatin1String("comp")) {
        (void)skipBytes(8, "a large integer");
        return true;
    }
    if (type == QLatin1String("type") || type == QLatin1String("GlbC")) {
        (void)readUnicodeString();
        (void)readLengthPrefacedString();
        return true;
    }
    if (type == QLatin1String("alis") || type == QLatin1String("Pth ")) {
        const uint32_t length = readUInt32();
        (void)skipBytes(length, "an alias");
        return true;
    }
    if (type == QLatin1String("UnFl")) {
        (void)readKey();
        // Widened to 64 bits before the multiplication: in 32 bits, 0x20000000 values of 8 bytes
        // would wrap to a skip of 0.
        const uint32_t count = readUInt32();
        (void)skipBytes(uint64_t(count) * 8, "unit values");
        return true;
    }
    if (type == QLatin1String("GlbO")) {
        (void)parseDescriptor(depth + 1);
        return !stopped_;
    }
    if (type == QLatin1String("obj ")) return skipReference();
    return false;
}

bool OVAdobeDescriptionParser::skipReference() {
    const uint32_t count = readUInt32();
    for (uint32_t i = 0; i < count && !failed(); ++i) {
        const QString form = readKey();
        if (form == QLatin1String("Idnt") || form == QLatin1String("indx")) {
            (void)readUInt32();
            continue;
        }
        (void)readUnicodeString();
        (void)readLengthPrefacedString();
        if (form == QLatin1String("prop")) {
            (void)readLengthPrefacedString();
        } else if (form == QLatin1String("Enmr")) {
            (void)readLengthPrefacedString();
            (void)readLengthPrefacedString();
        } else if (form == QLatin1String("rele")) {
            (void)readUInt32();
        } else if (form == QLatin1String("name")) {
            (void)readUnicodeString();
        } else if (form != QLatin1String("Clss")) {
            // A form carries no overall length, so an unknown one cannot be passed over and ends
            // the whole reading.
            return false;
        }
    }
    return true;
}
