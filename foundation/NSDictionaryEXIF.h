#pragma once

#include <QVariantMap>

#include <functional>
#include <optional>

// The "Software" tag of exported images.
inline constexpr const char* kExportedImageSoftware = "Morvessan Pro";

// Where the active document's resolution comes from: the document layer installs
// a source answering the active image's "resolution" property, or nullopt when
// no document is active. With no source installed there is no active document.
using ActiveImageResolutionSource = std::function<std::optional<int>()>;
void setActiveImageResolutionSource(ActiveImageResolutionSource source);

// The active image's resolution in dots per inch; -1 when there is no active
// image or its resolution is below 1.
int imageDPIForActiveImage();

// A copy of image properties made fit for an exported image: no "{MakerApple}",
// orientation 1 (top level and "{TIFF}", where present), the active image's
// resolution as "DPIWidth"/"DPIHeight" where absent, and "{TIFF}" "Software"
// set to kExportedImageSoftware.
QVariantMap validateDictionaryWithExifData(const QVariantMap& properties);
