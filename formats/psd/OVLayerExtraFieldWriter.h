#pragma once

#include "formats/psd/OVLayer.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class OVPSDOutputStream;

// The extra data that follows a layer record: mask data, blending ranges, the
// short name as a Pascal string padded to 4 bytes, the section divider
// ("lsct", folders and group ends only), the locks ("lspf"), the identifier
// ("lyid") and the whole name in UTF-16 ("luni", for a name that is not empty). The bytes are small and made once, so their length is known
// before the record is written.
class OVLayerExtraFieldWriter {
public:
    explicit OVLayerExtraFieldWriter(const OVLayer& layer);

    void writeBlockToStream(OVPSDOutputStream& stream) const;
    uint64_t blockLength() const { return uint64_t(bytes_.size()); }
    const QByteArray& bytes() const { return bytes_; }

    // The short name readers take when there is no "luni" block: Mac Roman, at most 31 characters.
    static constexpr qsizetype MaximumShortNameLength = 31;
    static QByteArray nameData(const QString& name);
    // Zero bytes after the name so that the length byte, the name and they make a multiple of 4.
    static uint32_t numberOfPaddingBytes(uint32_t nameLength);

private:
    QByteArray bytes_;
};
