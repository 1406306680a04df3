#pragma once

#include "formats/adobe/OVAdobeDescriptionEnumMapper.h"
#include "formats/adobe/OVAdobeDescriptorKeyMapper.h"
#include "formats/adobe/OVAdobeStreamParser.h"

#include <QByteArray>
#include <QHash>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

// Reads an action descriptor (a version field, then a tree of keyed, typed
// items) into nested dictionaries and lists. Objects ("Objc") become
// dictionaries with their "ClassId", lists ("VlLs") lists, texts strings,
// "bool", "long" and "doub" numbers, units ({"Value", "UnitType"}),
// enumerations "enum <type> <value>" or, with a mapper for their type, the
// mapped number as text, and raw data ("tdta") bytes. Other types the format
// defines are skipped by their layout and give ""; an unknown type, or
// nesting deeper than MaximumDepth, ends the reading there (stopped()), as does
// the end of the data (failed()): what was read before is kept.
class OVAdobeDescriptionParser : public OVAdobeStreamParser {
public:
    static constexpr int MaximumDepth = 64;

    // Reads from a stream shared with the caller, which goes on reading behind
    // the descriptor; the stream is never closed here.
    explicit OVAdobeDescriptionParser(std::shared_ptr<QIODevice> inputStream);
    // Reads the bytes given; the parser's own stream is closed after reading.
    explicit OVAdobeDescriptionParser(const QByteArray& data);

    void setKeyMapper(std::optional<OVAdobeDescriptorKeyMapper> keyMapper) { keyMapper_ = std::move(keyMapper); }
    // Replaces an earlier mapper of the same enumeration type.
    void registerEnumMapper(const OVAdobeDescriptionEnumMapper& mapper, const QString& key) {
        enumMappers_.insert(key, mapper);
    }
    // The version field and the descriptor at the stream's position; empty
    // when the stream is closed or has no bytes left. Reads anew on every call.
    QVariantMap serializedDescription();
    // Whether the last reading ended at a type it cannot read past.
    bool stopped() const { return stopped_; }

private:
    QVariantMap parseDescriptor(int depth);
    QVariant parseDescriptorItem(const QString& type, int depth);
    QVariantList parseList(int depth);
    QVariantMap parseUnit();
    QString parseEnum();
    double parseDouble();
    QByteArray parseRawData();
    // A defined type the descriptor does not keep; false when it is not one of them.
    bool skipItem(const QString& type, int depth);
    bool skipReference();
    // u32 length L and L bytes of text, or four bytes when L is 0.
    QString readLengthPrefacedString();
    bool halted() const { return stopped_ || failed(); }

    bool shouldCloseInputStream_ = false;
    bool stopped_ = false;
    std::optional<OVAdobeDescriptorKeyMapper> keyMapper_;
    QHash<QString, OVAdobeDescriptionEnumMapper> enumMappers_;
};
