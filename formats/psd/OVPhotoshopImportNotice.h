#pragma once

#include "platform/Error.h"

class OVPhotoshopDocument;

// What an imported PSD file shows differently from the file, said once to the
// painter after the document opens: the layers that use what is not read here
// (adjustments, fills, layer effects, vector masks, shapes, fill opacity), the
// spot colour channels, the layers whose damaged rows were filled, and a
// damaged merged image when it is the picture. An error of the reader's domain with the code
// LayersMayLookDifferent, its failure reason naming the layers.
class OVPhotoshopImportNotice {
public:
    // The names listed in each sentence before "and N more".
    static constexpr int ListedLayers = 12;

    // No error when the document shows everything it read as the file does.
    static Error noticeForDocument(const OVPhotoshopDocument& document);
};
