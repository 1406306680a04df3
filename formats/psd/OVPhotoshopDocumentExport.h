#pragma once

#include "formats/psd/OVLayerBuilder.h"
#include "formats/psd/OVMaskBuilder.h"
#include "platform/Error.h"

#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

class KivGroupMerger;
class KivImage3;
class KivLayersGroup;
class KivLoadContentMerger;
class KivMerger;
class KivStorage2;

// A document written as a layered PSD file: raster layers become pixel records
// with their content rectangle, groups become folders (closed when collapsed)
// ended by a "</Layer set>" record, every other kind (text, fills, vectors)
// becomes a pixel record of its own pixels rendered alone, and the composite of
// the visible layers is the merged image. A layer's or a group's mask layers
// are merged into its one user mask; clipping is kept for every kind. Mask
// layers have no record of their own; adjustment layers are left out (their
// effect stays in the merged image, and they have no pixels of their own). Layer identifiers come
// from the random source, distinct within the file.
class OVPhotoshopDocumentExport {
public:
    using RandomSource = std::function<uint32_t()>;

    // The C library's generator, 0 to 2^31 − 1.
    static uint32_t defaultRandom();

    explicit OVPhotoshopDocumentExport(KivImage3& image, RandomSource random = &defaultRandom);
    ~OVPhotoshopDocumentExport();

    // Writes the file at the URL's path; NO with the first failure in `error`
    // (nothing is left at the path then).
    [[nodiscard]] bool exportToPSDWithURL(const QUrl& url, Error* error);

    // The builders of the group's children, top first, its end record last for a layer group.
    std::vector<std::shared_ptr<OVLayerBuilder>> psdCreateLayerBuilderHierarchyWithGroup(
        const std::shared_ptr<KivGroupMerger>& group);
    std::shared_ptr<OVLayerBuilder> psdLayerBuilderForMerger(const std::shared_ptr<KivMerger>& merger);
    std::shared_ptr<OVLayerBuilder> psdLayerBuilderForLayer(const std::shared_ptr<KivLoadContentMerger>& layer);
    // A kind the file cannot hold as such: a pixel record of what it renders alone.
    std::shared_ptr<OVLayerBuilder> psdLayerBuilderForRenderedMerger(const std::shared_ptr<KivMerger>& merger);
    std::shared_ptr<OVLayerBuilder> psdLayerBuilderForLayersGroup(const std::shared_ptr<KivLayersGroup>& group);
    std::shared_ptr<OVLayerBuilder> psdSectionDividerBuilderForLayersGroup(const std::shared_ptr<KivLayersGroup>& group);
    std::shared_ptr<OVMaskBuilder> psdMaskBuilderForMerger(const std::shared_ptr<KivMerger>& merger);

private:
    // A builder with the values every record takes from its layer.
    std::shared_ptr<OVLayerBuilder> commonBuilder(const KivMerger& merger);
    uint32_t nextIdentifier();
    // Keeps the storage alive (and RGBA or one byte per pixel) until the file is written.
    void keep(const std::shared_ptr<KivStorage2>& storage);
    void cleanupStorages();

    KivImage3& image_;
    RandomSource random_;
    std::unordered_set<uint32_t> identifiers_;
    std::vector<std::shared_ptr<KivStorage2>> psdStorages_;
};
