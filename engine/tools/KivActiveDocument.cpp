/*
 * Connects the engine's separate active-document slots to one shared source. Installing a source
 * fills the slots with functions that ask active() for the current document and hand on the part
 * their area needs. Installing null empties them again.
 */
#include "engine/tools/KivActiveDocument.h"

#include "engine/graph/KivGraphActiveImage.h"
#include "engine/properties/KivActiveImage.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivPropertiesImage.h"
#include "engine/tools/KivToolDocument.h"
#include "foundation/NSDictionaryEXIF.h"

#include <cmath>

namespace {

// The properties image's resolution, rounded to whole dots per inch.
std::optional<int> resolutionOf(const std::shared_ptr<KivPropertiesImage>& image) {
    const auto properties = image ? image->properties() : nullptr;
    // The key is checked first, so that a missing resolution gives no value instead of some
    // number.
    if (!properties || !properties->propertyForKey(QStringLiteral("resolution"))) return std::nullopt;
    const float resolution = properties->floatForKey(QStringLiteral("resolution"));
    if (!std::isfinite(resolution)) return std::nullopt;
    // Rounded to the nearest, so 299.6 gives 300.
    return int(std::lround(resolution));
}

}  // namespace

KivActiveDocument::Source& KivActiveDocument::source() {
    // Created on first use, so it is ready even for a call made during static initialization.
    static Source current;
    return current;
}

std::shared_ptr<KivActiveDocument> KivActiveDocument::active() {
    const Source& s = source();
    return s ? s() : nullptr;
}

void KivActiveDocument::setSource(Source newSource) {
    source() = std::move(newSource);
    if (!source()) {
        setActiveImageResolutionSource(nullptr);
        KivGraphActiveImage::setSource(nullptr);
        KivActiveImage::setSource(nullptr);
        KivToolDocument::setSource(nullptr);
        return;
    }
    // These functions capture nothing and look up the document on each call, so a change of active
    // document needs no new installation.
    setActiveImageResolutionSource([]() -> std::optional<int> {
        const auto document = active();
        return document ? resolutionOf(document->propertiesImage()) : std::nullopt;
    });
    KivGraphActiveImage::setSource([]() -> std::shared_ptr<KivGraphImage> {
        const auto document = active();
        return document ? document->graphImage() : nullptr;
    });
    KivActiveImage::setSource([]() -> std::shared_ptr<KivPropertiesImage> {
        const auto document = active();
        return document ? document->propertiesImage() : nullptr;
    });
    KivToolDocument::setSource([]() -> std::shared_ptr<KivToolDocument> {
        const auto document = active();
        return document ? document->toolDocument() : nullptr;
    });
}
