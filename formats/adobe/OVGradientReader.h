#pragma once

#include "formats/adobe/OVAdobeStreamParser.h"
#include "formats/adobe/OVGradientParsingProtocol.h"

#include <QUrl>

// Reads a GRD file: a signature (not checked) and a version, then the body of
// version 3 (OVGradientVersion3Parser) or version 5 (OVGradientVersion5Parser,
// with the program's colour books). An empty file gives no gradients; another
// version, or a file too short to tell its version, gives nothing.
class OVGradientReader : public OVAdobeStreamParser, public OVGradientParsingProtocol {
public:
    explicit OVGradientReader(const QString& path);
    explicit OVGradientReader(std::shared_ptr<QIODevice> inputStream) : OVAdobeStreamParser(std::move(inputStream)) {}

    // Parses on the first call; the same result afterwards.
    std::optional<QVariantList> gradients() override;
    // The gradients of the GRD file at `url`; none when it cannot be read.
    static QVariantList readGRDFile(const QUrl& url);

private:
    std::optional<QVariantList> parseGradients();

    bool parsed_ = false;
    std::optional<QVariantList> gradients_;
};
