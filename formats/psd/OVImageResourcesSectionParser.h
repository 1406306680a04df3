#pragma once

#include "formats/psd/OVGenericParser.h"

#include <QList>

#include <cstdint>

// Reads the image resources of a PSD file for the two the program uses: the
// resolution (1005) and the identifiers of the selected layers (1069; a later
// block replaces an earlier one). Every block is taken by its own size.
class OVImageResourcesSectionParser : public OVGenericParser {
public:
    explicit OVImageResourcesSectionParser(std::shared_ptr<QIODevice> inputStream);

    // Parses the whole section on the first call.
    const QList<uint32_t>& identifiersOfSelectedLayers();
    // Whole pixels per inch; 0 without the resource. Valid after the parse.
    int32_t resolutionOfImage() const { return resolution_; }

private:
    void searchForIdentifiersOfSelectedLayers();
    void skipResourceName();

    bool parsed_ = false;
    QList<uint32_t> identifiers_;
    int32_t resolution_ = 0;
};
