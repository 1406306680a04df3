#include "foundation/NSDictionaryEXIF.h"

#include "foundation/UIImageExif.h"

#include <mutex>

namespace {

std::mutex sourceMutex;
ActiveImageResolutionSource resolutionSource;

}  // namespace

void setActiveImageResolutionSource(ActiveImageResolutionSource source) {
    const std::lock_guard<std::mutex> lock(sourceMutex);
    resolutionSource = std::move(source);
}

int imageDPIForActiveImage() {
    ActiveImageResolutionSource source;
    {
        const std::lock_guard<std::mutex> lock(sourceMutex);
        source = resolutionSource;
    }
    if (!source) return -1;
    const std::optional<int> resolution = source();
    if (!resolution || *resolution < 1) return -1;
    return *resolution;
}

QVariantMap validateDictionaryWithExifData(const QVariantMap& properties) {
    QVariantMap result = properties;
    result.remove(QStringLiteral("{MakerApple}"));
    if (result.contains(QStringLiteral("Orientation"))) result.insert(QStringLiteral("Orientation"), 1);
    const int dpi = imageDPIForActiveImage();
    if (dpi != -1) {
        if (!result.contains(QStringLiteral("DPIHeight"))) result.insert(QStringLiteral("DPIHeight"), dpi);
        if (!result.contains(QStringLiteral("DPIWidth"))) result.insert(QStringLiteral("DPIWidth"), dpi);
    }
    // A "{TIFF}" entry that is not a dictionary is replaced like a missing one.
    const QVariant existing = result.value(QStringLiteral("{TIFF}"));
    const QVariantMap given = existing.typeId() == QMetaType::QVariantMap ? existing.toMap() : QVariantMap();
    // Tags by what they are ("0x0112" is the orientation), not by their spelling;
    // names that are no tag's are dropped, and a tag's own name wins over others.
    QVariantMap tiff;
    for (auto it = given.cbegin(); it != given.cend(); ++it) {
        const std::optional<QString> name = normalizedTagName(QStringLiteral("{TIFF}"), it.key());
        if (!name || (*name != it.key() && given.contains(*name))) continue;
        tiff.insert(*name, it.value());
    }
    if (tiff.contains(QStringLiteral("Orientation"))) tiff.insert(QStringLiteral("Orientation"), 1);
    tiff.insert(QStringLiteral("Software"), QString::fromLatin1(kExportedImageSoftware));
    result.insert(QStringLiteral("{TIFF}"), tiff);
    return result;
}
