#include "engine/document/KivImage3.h"

#include "engine/document/KivContentMerger.h"
#include "engine/document/KivGuidelines.h"
#include "engine/document/KivMergerClass.h"
#include "engine/document/KivImageSelect.h"
#include "engine/document/KivMerger.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivSelectable.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivStorage2BMP.h"
#include "engine/storage/KivTiledBuffer.h"
#include "foundation/MVDocumentError.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {
const QString kWidth = QStringLiteral("width");
const QString kHeight = QStringLiteral("height");
const QString kLayers = QStringLiteral("layers");
const QString kGuidelines = QStringLiteral("guidelines");
const QString kSelection = QStringLiteral("selection");
const QString kExif = QStringLiteral("exif");
const QString kProperties = QStringLiteral("properties");
const QString kX = QStringLiteral("x");
const QString kY = QStringLiteral("y");
const QString kDirection = QStringLiteral("direction");
const QString kLocation = QStringLiteral("location");

// A side of the description: a finite number with its fraction dropped, 0 otherwise.
int64_t sideValue(const QVariant& value) {
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number) || number < 0 || number > 1e9) return 0;
    return static_cast<int64_t>(number);
}

// The limits a description is checked against before anything is built.
struct DescriptionLimits {
    double coordinate = 0;  // the largest distance of a layer's origin or a guide from the document's origin
    int depth = 0;          // the deepest group nesting
};

// The farthest a coordinate of a document of this size may lie from its origin.
double farthestCoordinate(double width, double height) {
    return static_cast<double>(KivStorageManager::sharedInstance().maxImageSize()) + std::max(width, height);
}

// A coordinate is absent, or a finite number within the limits.
bool coordinateIsAllowed(const QVariantMap& layer, const QString& key, double limit) {
    if (!layer.contains(key)) return true;
    bool ok = false;
    const double number = layer.value(key).toDouble(&ok);
    return ok && std::isfinite(number) && std::fabs(number) <= limit;
}

// Whether a layer object and everything below it may be built.
bool layerIsAllowed(const QVariantMap& layer, const DescriptionLimits& limits, int depth) {
    if (depth > limits.depth) return false;
    if (!coordinateIsAllowed(layer, kX, limits.coordinate) || !coordinateIsAllowed(layer, kY, limits.coordinate))
        return false;
    const QVariant children = layer.value(kLayers);
    if (!children.isValid()) return true;
    if (children.typeId() != QMetaType::QVariantList) return false;
    for (const QVariant& child : children.toList())
        if (child.typeId() == QMetaType::QVariantMap && !layerIsAllowed(child.toMap(), limits, depth + 1)) return false;
    return true;
}

// A user's guide runs one of the two ways and lies at a coordinate within the limit.
bool guidelineIsAllowed(const QVariant& entry, double limit) {
    if (entry.typeId() != QMetaType::QVariantMap) return false;
    const QVariantMap line = entry.toMap();
    const QVariant direction = line.value(kDirection);
    bool isInteger = false;
    bool isNumber = false;
    const int way = direction.toInt(&isInteger);
    const double number = direction.toDouble(&isNumber);
    if (!isInteger || !isNumber || number != way) return false;
    if (way != KivGuidelineDirectionHorizontal && way != KivGuidelineDirectionVertical) return false;
    return coordinateIsAllowed(line, kLocation, limit);
}

// The guides of a description: absent, or a list of allowed guides.
bool guidelinesAreAllowed(const QVariant& guidelines, double limit) {
    if (!guidelines.isValid()) return true;
    if (guidelines.typeId() != QMetaType::QVariantMap) return false;
    const QVariant lines = guidelines.toMap().value(kGuidelines);
    if (!lines.isValid()) return true;
    if (lines.typeId() != QMetaType::QVariantList) return false;
    const QVariantList entries = lines.toList();
    return std::all_of(entries.begin(), entries.end(),
                       [limit](const QVariant& entry) { return guidelineIsAllowed(entry, limit); });
}
// The pixel files the layers of `layer` read, depth first as the layers are
// made: every entry without layers of its own (groups have no pixel file) and
// with an identifier that may name a file.
void collectLayerFilePaths(const QVariantMap& layer, const QDir& folder, QStringList& paths) {
    const QVariant children = layer.value(kLayers);
    if (children.isValid()) {
        for (const QVariant& child : children.toList()) collectLayerFilePaths(child.toMap(), folder, paths);
        return;
    }
    const QString identifier = layer.value(QStringLiteral("identifier")).toString();
    if (KivMerger::isFileSafeIdentifier(identifier)) paths.append(folder.filePath(layerFileNameForIdentifier(identifier)));
}
}  // namespace

// --- Reading ----------------------------------------------------------------------------------

std::shared_ptr<KivImage3> KivImage3::initWithDictionary(const QVariantMap& dictionary, const QUrl& url,
                                                         Error* error) {
    return initWithDictionaryFrom(dictionary, url, nullptr, error);
}

std::shared_ptr<KivImage3> KivImage3::initWithDictionary(const QVariantMap& dictionary,
                                                         const std::shared_ptr<FileWrapper>& wrapper, Error* error) {
    return initWithDictionaryFrom(dictionary, QUrl(), wrapper, error);
}

std::shared_ptr<KivImage3> KivImage3::initWithDictionaryFrom(const QVariantMap& dictionary, const QUrl& url,
                                                             const std::shared_ptr<FileWrapper>& wrapper,
                                                             Error* error) {
    auto image = std::make_shared<KivImage3>();
    image->center_ = std::make_shared<NotificationCenter>();
    image->documentURL_ = url;
    image->fileWrapper_ = wrapper;
    if (error && *error) image->error_ = *error;
    (void)image->commonInitWithDictionary(dictionary, error);
    image->layerFileReads_.reset();
    image->documentURL_.clear();
    image->fileWrapper_.reset();
    return image;
}

void KivImage3::addRecoverableError(const Error& error) {
    error_ = MVErrorWithUnderlyingError(error, error_.value_or(Error()));
}

bool KivImage3::commonInitWithDictionary(const QVariantMap& dictionary, Error* error) {
    const int64_t width = sideValue(dictionary.value(kWidth));
    const int64_t height = sideValue(dictionary.value(kHeight));
    size_ = CGSizeMake(static_cast<double>(width), static_cast<double>(height));

    // Everything from outside is checked before anything is allocated.
    const KivStorageManager& storage = KivStorageManager::sharedInstance();
    const auto maxSide = static_cast<int64_t>(storage.maxImageSize());
    const auto maxPixels = static_cast<uint64_t>(storage.maxImagePixels());
    DescriptionLimits limits;
    limits.coordinate = farthestCoordinate(static_cast<double>(width), static_cast<double>(height));
    limits.depth = MaximumGroupDepth;
    const bool sizeAllowed = width >= 1 && height >= 1 && width <= maxSide && height <= maxSide &&
                             static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= maxPixels;
    const QVariant selection = dictionary.value(kSelection);
    if (!sizeAllowed || !layerIsAllowed(dictionary.value(kLayers).toMap(), limits, 0) ||
        (selection.isValid() && !layerIsAllowed(selection.toMap(), limits, 0)) ||
        !guidelinesAreAllowed(dictionary.value(kGuidelines), limits.coordinate)) {
        return MVChainError(error, MVDocumentError(MVDocumentErrorCorruptedDocument));
    }

    commonInitBeforeRootLayers();
    properties_->updateValuesFromDictionary(dictionary.value(kProperties).toMap(), false, QString(), true);
    if (!fileWrapper_ && documentURL_.isLocalFile() && isMainThread()) {
        // The layers' files are read and decoded on the worker pool while the
        // layers are made, each layer taking its own. Not from a worker: it
        // would wait on reads queued behind it.
        const QDir package(documentURL_.toLocalFile());
        QStringList paths;
        collectLayerFilePaths(dictionary.value(kLayers).toMap(), QDir(package.filePath(QStringLiteral("Layers"))), paths);
        if (selection.isValid())
            collectLayerFilePaths(selection.toMap(), QDir(package.filePath(QStringLiteral("Selection"))), paths);
        layerFileReads_ = std::make_unique<KivLayerFileReadAhead>(
            std::vector<QString>(paths.begin(), paths.end()), std::max<std::size_t>(dispatchWorkerCount(), 1),
            [](const QString& path) {
                return KivLayerFileRead::fromPathIntoTiles(path, KivTiledBuffer::kDefaultTileSize);
            },
            [](std::function<void()> task) { dispatchAsyncGlobal(std::move(task)); });
    }
    rootLayers_ = KivRootLayers::initWithDictionary(dictionary.value(kLayers).toMap(), shared_from_this());
    guidelines_ = KivGuidelines::initWithDictionary(dictionary.value(kGuidelines).toMap(), shared_from_this());
    if (selection.isValid()) {
        // The selection mask is made by the class registered for its type.
        if (const auto maskClass = KivMergerClass::classFromType(kSelection)) {
            if (selectable_) selectable_->cleanup();
            selectable_ = std::dynamic_pointer_cast<KivSelectable>(
                maskClass->makeWithDictionary(selection.toMap(), shared_from_this()));
            if (selectable_) selectable_->setNameQuiet(QStringLiteral("Selectable"));
        }
    }
    const QVariant exif = dictionary.value(kExif);
    if (exif.typeId() == QMetaType::QVariantMap) exifData_ = exif.toMap();

    // Two layers never share an identifier, so never a pixel file.
    QSet<QString> identifiers{rootLayers_->identifier()};
    std::vector<std::shared_ptr<KivMerger>> mergers = rootLayers_->allDescendants();
    if (selectable_) mergers.push_back(selectable_);
    for (const auto& merger : mergers) {
        if (!identifiers.contains(merger->identifier())) {
            identifiers.insert(merger->identifier());
            continue;
        }
        do merger->renewIdentifier();
        while (identifiers.contains(merger->identifier()));
        identifiers.insert(merger->identifier());
        merger->setChangedSinceLastWrite(true);
    }
    commonInitAfterRootLayers();
    return true;
}

std::optional<KivLayerFileRead> KivImage3::takeLayerFileRead(const QString& path) {
    return layerFileReads_ ? layerFileReads_->take(path) : std::nullopt;
}

// --- Writing ------------------------------------------------------------------------------------

bool KivImage3::hasSelection() const { return select_ && select_->hasSelection(); }

QVariantMap KivImage3::dictionaryValue() {
    QVariantMap dictionary;
    dictionary.insert(kWidth, static_cast<double>(size_.width));
    dictionary.insert(kHeight, static_cast<double>(size_.height));
    if (rootLayers_) dictionary.insert(kLayers, rootLayers_->dictionaryValue());
    if (guidelines_) {
        // A guide that reading would refuse is not written: the document must open again.
        const double limit = farthestCoordinate(size_.width, size_.height);
        QVariantList lines = guidelines_->dictionaryValue().value(kGuidelines).toList();
        lines.removeIf([limit](const QVariant& line) { return !guidelineIsAllowed(line, limit); });
        dictionary.insert(kGuidelines, QVariantMap{{kGuidelines, lines}});
    }
    if (hasSelection()) dictionary.insert(kSelection, selectable_->dictionaryValue());
    if (!exifData_.isEmpty()) dictionary.insert(kExif, exifData_);
    if (properties_) dictionary.insert(kProperties, properties_->dictionaryValue());
    return dictionary;
}
