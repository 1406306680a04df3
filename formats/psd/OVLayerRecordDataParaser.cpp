/*
 * Reads the extra data of a layer record: mask, blending ranges, short name, then tagged blocks up
 * to the end. The constructor does all the parsing, so the fields are filled as soon as the object
 * exists. The first three parts have no key and are found only by order, so each must consume
 * exactly its own bytes. Later blocks may replace earlier values, as the Unicode name does with
 * the short one.
 */
#include "formats/psd/OVLayerRecordDataParaser.h"

#include "formats/psd/OVMacRomanText.h"

#include <QHash>
#include <QStringDecoder>

#include <algorithm>

OVLayerRecordDataParaser::OVLayerRecordDataParaser(std::shared_ptr<QIODevice> inputStream)
    : OVGenericParser(std::move(inputStream)) {
    parseData();
}

namespace {

// The feature of a block the reader passes over that changes how the layer
// looks; none for blocks that do not (or that are read).
QString unreadFeatureOfBlock(const QString& key, const QByteArray& data) {
    // Built once, on the first call, and shared by later ones.
    static const QHash<QString, QString> features = [] {
        QHash<QString, QString> table;
        for (const char* key : {"brit", "levl", "curv", "expA", "vibA", "hue ", "hue2", "blnc", "blwh", "phfl",
                                "mixr", "clrL", "nvrt", "post", "thrs", "grdm", "selc"})
            table.insert(QLatin1String(key), QStringLiteral("an adjustment"));
        for (const char* key : {"SoCo", "GdFl", "PtFl"}) table.insert(QLatin1String(key), QStringLiteral("a fill"));
        for (const char* key : {"lrFX", "lfx2", "lmfx"})
            table.insert(QLatin1String(key), QStringLiteral("layer effects"));
        for (const char* key : {"vmsk", "vsms"}) table.insert(QLatin1String(key), QStringLiteral("a vector mask"));
        for (const char* key : {"vscg", "vstk", "vogk"}) table.insert(QLatin1String(key), QStringLiteral("a shape"));
        return table;
    }();
    // Fill opacity matters only when it is not full, so 255 or an empty block reports nothing.
    if (key == QLatin1String("iOpa"))
        return !data.isEmpty() && uint8_t(data[0]) != 255 ? QStringLiteral("fill opacity") : QString();
    // An unknown key gives a null string, which the caller takes as nothing to report.
    return features.value(key);
}

}  // namespace

uint32_t OVLayerRecordDataParaser::calculatePaddingForLayerNameWithGivenLength(uint32_t n) {
    // The length byte is counted with the name: for n = 4 the sum is 5, the rest 1 and the padding
    // 3.
    const uint32_t rest = (1 + n) % 4;
    return rest == 0 ? 0 : 4 - rest;
}

void OVLayerRecordDataParaser::parseData() {
    layerMask = parseLayerMask();
    skipLayerBlendingRanges();
    layerName = readPaddedLayerName();
    readAdditionalLayerInformation();
}

std::optional<OVLayerMask> OVLayerRecordDataParaser::parseLayerMask() {
    const uint32_t size = readUInt32();
    // The whole record is taken by its own length: 20, 36 and the longer forms alike.
    const QByteArray record = readBytes(size, "a layer mask record");
    // The fields read below end at byte 17, so 18 bytes are the least that can be indexed. A size
    // of 0 means there is no mask. Bytes past the 18th are consumed but not used.
    if (failed() || size < 18) return std::nullopt;
    OVLayerMask mask;
    mask.top = int32_t(bigEndian32(record, 0));
    mask.left = int32_t(bigEndian32(record, 4));
    mask.bottom = int32_t(bigEndian32(record, 8));
    mask.right = int32_t(bigEndian32(record, 12));
    mask.defaultColor = uint8_t(record[16]);
    mask.flags = uint8_t(record[17]);
    return mask;
}

void OVLayerRecordDataParaser::skipLayerBlendingRanges() {
    (void)skipBytes(readUInt32(), "the blending ranges");
}

QString OVLayerRecordDataParaser::readPaddedLayerName() {
    const uint8_t n = readUInt8();
    if (failed()) return QString();
    // The length byte and three zeros fill the 4 bytes of an empty name. The skip is limited to
    // what is left, so a record that ends early does not fail here.
    if (n == 0) {
        (void)skipBytes(std::min<uint64_t>(3, bytesLeft()), "a layer name");
        return QString();
    }
    const QByteArray bytes = readBytes(n, "a layer name");
    (void)skipBytes(std::min<uint64_t>(calculatePaddingForLayerNameWithGivenLength(n), bytesLeft()), "a layer name");
    // Files of this program before the "luni" block held UTF-8 here; others hold Mac Roman.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // UTF-8 is tried first because Mac Roman accepts nearly any bytes and would hide the
    // difference. A lone 0x8E, "é" in Mac Roman, is not valid UTF-8 and so takes the fallback;
    // plain ASCII reads the same in both.
    const QString name = decoder.decode(bytes);
    return decoder.hasError() ? OVMacRomanText::decode(bytes) : name;
}

void OVLayerRecordDataParaser::readAdditionalLayerInformation() {
    // A block header takes 12 bytes: signature, key and length. A shorter remainder cannot hold
    // one and ends the loop.
    while (!failed() && bytesLeft() >= 12) {
        (void)readKey();  // "8BIM", "8B64": taken alike
        const QString key = readKey();
        const uint32_t length = readUInt32();
        // The data is read whole even for an unknown key, which moves the stream to the next
        // header.
        const QByteArray data = readBytes(length, "an additional layer information block");
        // Values from the blocks before the damaged one are kept.
        if (failed()) return;
        // Each feature is listed once, in the order it is first met, so a layer with both "levl"
        // and "curv" reports one adjustment.
        if (const QString feature = unreadFeatureOfBlock(key, data);
            !feature.isEmpty() && !unreadFeatures.contains(feature))
            unreadFeatures.append(feature);
        if (key == QLatin1String("lsct") && data.size() >= 4) {
            layerType = bigEndian32(data, 0);
            // The blend key sits after the 4-byte type and a 4-byte signature. A divider of only 4
            // bytes, as a group end has, leaves groupBlendModeKey as it was.
            if (data.size() >= 12) groupBlendModeKey = QString::fromLatin1(data.constData() + 8, 4);
        } else if (key == QLatin1String("lspf") && data.size() >= 4) {
            protectionSettings = int32_t(bigEndian32(data, 0));
        } else if (key == QLatin1String("lyid") && data.size() >= 4) {
            layerIdentifier = bigEndian32(data, 0);
        } else if (key == QLatin1String("luni") && data.size() >= 4) {
            // Held in 64 bits so that 4 + 2 * units cannot wrap for a huge count and pass the size
            // test.
            const uint64_t units = bigEndian32(data, 0);
            // A count larger than the block leaves the short name in place.
            if (4 + 2 * units <= uint64_t(data.size())) {
                QString name;
                for (uint64_t i = 0; i < units; ++i) {
                    // Units are big-endian, so the bytes 0x00 0x41 give "A". They start after the
                    // 4-byte count.
                    const auto* b = reinterpret_cast<const uint8_t*>(data.constData()) + 4 + 2 * i;
                    name.append(QChar(char16_t((b[0] << 8) | b[1])));
                }
                while (name.endsWith(QChar(0))) name.chop(1);
                // Replaces the short name, which may have been cut; trailing zero units are
                // already gone.
                layerName = name;
            }
        }
    }
}
