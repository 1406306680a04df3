#pragma once

#include "formats/adobe/OVAdobeStreamParser.h"
#include "formats/adobe/OVImageChannel.h"
#include "formats/adobe/OVPattern.h"

#include <QVariantMap>

#include <optional>

// Reads one pattern record from a stream it shares with the file's reader:
// version 1, greyscale, RGB or CMYK, channels of 8 or 16 bits, raw or
// PackBits. Another version or colour mode gives an empty dictionary and the
// record cannot be passed (atRecordEnd() is false). A record whose sides
// exceed the storage limits, whose channel bounds wrap or disagree with its
// height, or whose channel data is short or decodes to other than rows × bytes
// per row gives an empty dictionary too, but is read to its end by the
// channels' own lengths.
class OVPatternParser : public OVAdobeStreamParser {
public:
    explicit OVPatternParser(std::shared_ptr<QIODevice> inputStream) : OVAdobeStreamParser(std::move(inputStream)) {}

    void setTempDataBlock(TempDataBlock block) { tempDataBlock_ = std::move(block); }
    void setForBrush(bool forBrush) { forBrush_ = forBrush; }
    // Parses on the first call; the same dictionary afterwards.
    const QVariantMap& serializedPattern();
    // The bytes the record took, valid after serializedPattern().
    uint64_t readBytes() const { return readBytes_; }
    // Whether the stream stands behind the whole record.
    bool atRecordEnd() const { return atRecordEnd_; }

private:
    QVariantMap parsePattern();
    // A channel block; nothing when it is dropped (the stream then stands behind it).
    std::optional<OVImageChannel> parseChannel(const OVPattern& pattern);

    TempDataBlock tempDataBlock_;
    bool forBrush_ = false;
    bool parsed_ = false;
    bool atRecordEnd_ = false;
    bool damaged_ = false;
    uint64_t readBytes_ = 0;
    QVariantMap serializedPattern_;
};
