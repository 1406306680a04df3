/*
 * Converts an XML property list into nested Qt values by recursive descent. read() finds the root
 * value and readValue() turns one element into a value, calling itself for the contents of
 * dictionaries and arrays.
 */
#include "formats/adobe/OVPropertyList.h"

#include <QFile>
#include <QVariantList>
#include <QVariantMap>
#include <QXmlStreamReader>

namespace {

// Bounds the recursion, and with it the stack: the root has depth 0, and a container at depth 64
// comes back empty because its children are skipped.
constexpr int MaximumDepth = 64;

// The value whose start element the reader stands on.
QVariant readValue(QXmlStreamReader& xml, int depth) {
    // Every branch must leave the reader on this element's end tag; the loops of the enclosing
    // container rely on that to find the next sibling.
    const auto name = xml.name();
    if (name == QLatin1String("dict")) {
        QVariantMap map;
        QString key;
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("key")) {
                // Key and value are siblings in the XML, so the key is held until the next element
                // supplies its value.
                key = xml.readElementText();
            } else if (depth < MaximumDepth) {
                map.insert(key, readValue(xml, depth + 1));
            } else {
                xml.skipCurrentElement();
            }
        }
        return map;
    }
    if (name == QLatin1String("array")) {
        QVariantList list;
        while (xml.readNextStartElement()) {
            if (depth < MaximumDepth) list.append(readValue(xml, depth + 1));
            else xml.skipCurrentElement();
        }
        return list;
    }
    // Text that is not a number gives 0 here and for reals, not an error.
    if (name == QLatin1String("integer")) return xml.readElementText().toLongLong();
    if (name == QLatin1String("real")) return xml.readElementText().toDouble();
    if (name == QLatin1String("true") || name == QLatin1String("false")) {
        // Worked out before the skip, because name is a view into the reader and may not outlast
        // its advance.
        const bool value = name == QLatin1String("true");
        xml.skipCurrentElement();
        return value;
    }
    // Any other element gives its text; including child elements keeps markup inside it from
    // raising an error.
    return xml.readElementText(QXmlStreamReader::IncludeChildElements);
}

}  // namespace

QVariant OVPropertyList::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("plist")) return {};
    if (!xml.readNextStartElement()) return {};
    const QVariant value = readValue(xml, 0);
    // Checked last, since readValue() returns what it has when the XML breaks off: a file cut
    // short gives an invalid value, not half a list.
    return xml.hasError() ? QVariant() : value;
}
