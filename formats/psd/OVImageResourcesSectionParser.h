#pragma once

#include "formats/psd/OVGenericParser.h"

#include <QList>

#include <cstdint>

// Reads the image resources of a PSD file for what the program uses: the
// resolution (1005), the identifiers of the selected layers (1069; a later
// block replaces an earlier one) and the count of spot colour channels (1077,
// which are not shown). Every block is taken by its own size.
class OVImageResourcesSectionParser : public OVGenericParser {
public:
    explicit OVImageResourcesSectionParser(std::shared_ptr<QIODevice> inputStream);

    // Parses the whole section on the first call.
    const QList<uint32_t>& identifiersOfSelectedLayers();
    // Whole pixels per inch; 0 without the resource. Valid after the parse.
    int32_t resolutionOfImage() const { return resolution_; }
    // The extra channels the display information calls spot colours. Valid after the parse.
    int numberOfSpotChannels() const { return spotChannels_; }

private:
    void searchForIdentifiersOfSelectedLayers();
    void skipResourceName();

    bool parsed_ = false;
    QList<uint32_t> identifiers_;
    int32_t resolution_ = 0;
    int spotChannels_ = 0;
};
