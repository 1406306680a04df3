#include "engine/adjustments/KivAdjustment2.h"

#include "engine/adjustments/KivHistogram.h"
#include "engine/document/KivLoadContentMerger.h"
#include "engine/document/KivSelectable.h"
#include "engine/graph/KivMaskMonoInvertedOperation.h"
#include "engine/graph/KivMaskMonoOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivPassthroughOperation.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/graph/KivSumMergeOperation.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivRequests.h"
#include "engine/properties/KivToolInterface.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/Color.h"
#include "platform/Dispatch.h"
#include "platform/UndoManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const QString kColor = QStringLiteral("color");

struct Row {
    const char* title;
    const char* uniqId;
    const char* group;
};

constexpr Row kCatalogue[] = {
    {"Brightness/Contrast", "KivBriConAdjustment", "Light"},
    {"Levels", "KivLevelsAdjustment", "Light"},
    {"Curves", "KivCurvesAdjustment", "Light"},
    {"Exposure/Gamma", "KivExposureGammaAdjustment", "Light"},
    {"Shadows/Highlights", "KivShadowsHighlightsAdjustment", "Light"},
    {"Vibrance", "KivVibranceAdjustment", "Colors"},
    {"Hue/Saturation", "KivHueSaturationAdjustment", "Colors"},
    {"Color Balance", "KivColorBalanceAdjustment", "Colors"},
    {"Temperature/Tint", "KivTemperatureTintAdjustment", "Colors"},
    {"Black and White", "KivBlackAndWhiteAdjustment", "Colors"},
    {"Invert", "KivInvertAdjustment", "Others"},
    {"Posterize", "KivPosterizeAdjustment", "Others"},
    {"Threshold", "KivThresholdAdjustment", "Others"},
    {"Auto Contrast", "KivAutoContrastAdjustment", "Others"},
    {"Auto Levels", "KivAutoLevelsAdjustment", "Others"},
    {"Auto Lightness", "KivAutoLightnessAdjustment", "Others"},
    {"Auto Saturation", "KivAutoSaturationAdjustment", "Others"},
};

// One tile of the bake: the layer's pixels, adjusted in place, and the
// selection's coverage of them (empty: wholly adjusted).
struct Tile {
    CGRect rect;
    std::shared_ptr<KivStorage2> pixels;
    std::vector<uint8_t> coverage;
};

constexpr int kBandRows = 32;

uint8_t byteOf(double value) { return uint8_t(std::lround(std::clamp(value, 0.0, 255.0))); }

// The adjusted pixel where the mask is, the original where it is not: mixed by
// coverage with premultiplied weights. A pixel that ends transparent keeps the
// stored colour of the side that covers it most.
void mixRow(uint8_t* adjusted, const uint8_t* original, const uint8_t* coverage, int width) {
    for (int x = 0; x < width; ++x) {
        uint8_t* a = adjusted + x * 4;
        const uint8_t* o = original + x * 4;
        const int m = coverage[x];
        if (m == 255) continue;
        if (m == 0) {
            std::memcpy(a, o, 4);
            continue;
        }
        const double weight = m / 255.0;
        const double inside = a[3] / 255.0 * weight;
        const double outside = o[3] / 255.0 * (1.0 - weight);
        const double alpha = inside + outside;
        if (alpha <= 0.0) {
            if (m < 128) std::memcpy(a, o, 4);
            continue;
        }
        for (int c = 0; c < 3; ++c) a[c] = byteOf((a[c] * inside + o[c] * outside) / alpha);
        a[3] = byteOf(alpha * 255.0);
    }
}

// A copy of a one-level buffer whose tiles stay in RAM, for the CPU to rewrite.
std::shared_ptr<KivMipmapBuffer> ramCopyOfBuffer(KivMipmapBuffer& buffer) {
    const auto level = buffer.bufferInLevel(1);
    if (!level) return nullptr;
    auto copy = KivMipmapBuffer::createMipmapBuffer();
    copy->setRectInDocumentSpace(buffer.rectInDocumentSpace());
    copy->setOffsetToDocumentTopLeftCornerInDocumentSpace(buffer.offsetToDocumentTopLeftCornerInDocumentSpace());
    copy->setFormat(buffer.format());
    copy->setColorForCreatedStorages(buffer.colorForCreatedStorages());
    copy->setName(buffer.name());
    copy->prepareMipmapsFromLevel(1, 1);
    const auto into = copy->bufferInLevel(1);
    for (const auto& tile : level->allStorages()) {
        const auto duplicate = KivStorage2::initWithRAMStorage(*tile);
        if (!duplicate) {
            copy->cleanup();
            return nullptr;
        }
        into->addStorage(duplicate, tile->location());
    }
    return copy;
}

}  // namespace

KivAdjustment2::~KivAdjustment2() {
    if (!cleanedUp_) cleanup();
}

std::shared_ptr<KivImage3> KivAdjustment2::documentImage() const {
    return std::dynamic_pointer_cast<KivImage3>(image());
}

void KivAdjustment2::commonInit() {
    KivProcessorMerger::commonInit();
    adjustmentNode_ = KivNode3::createNode();
    const auto operation = createAdjustmentOperation();
    adjustmentNode_->setOperation(operation);
    adjustmentNode_->setName(operation ? classNameOf(typeid(*operation)) : QStringLiteral("Adjustment"));
}

void KivAdjustment2::buildProperties() {
    if (needsColor()) {
        defaultColor_ = KivColorPresetItem::colorWithColor(Color::whiteColor());
        color_ = KivColorPresetItem::colorWithColor(Color::whiteColor());
    }
    KivProcessorMerger::buildProperties();
}

void KivAdjustment2::initFromDictionary(const QVariantMap& dictionary, const std::shared_ptr<KivMergerImage>& image) {
    KivProcessorMerger::initFromDictionary(dictionary, image);
    if (!needsColor()) return;
    const QVariant stored = dictionary.value(kColor);
    const auto read = stored.typeId() == QMetaType::QVariantMap
                          ? KivColorPresetItem::initWithDictionary(stored.toMap())
                          : nullptr;
    color_ = read ? read : defaultColor_->copyColor();
}

QVariantMap KivAdjustment2::dictionaryValue() {
    QVariantMap dictionary = KivProcessorMerger::dictionaryValue();
    if (needsColor() && color_) dictionary.insert(kColor, color_->dictionaryValue());
    return dictionary;
}

KivMerger::MergerPtr KivAdjustment2::copyWithImage(const std::shared_ptr<KivMergerImage>& image) const {
    const MergerPtr copy = KivProcessorMerger::copyWithImage(image);
    const auto adjustment = std::static_pointer_cast<KivAdjustment2>(copy);
    if (color_) adjustment->color_ = color_->copyColor();
    return copy;
}

void KivAdjustment2::cleanup() {
    if (cleanedUp_) return;
    cleanedUp_ = true;
    for (NodePtr* node : {&adjustmentNode_, &quickAdjustmentSelectedNode_, &layerWithoutSelectionNode_})
        if (*node) {
            (*node)->cleanup();
            node->reset();
        }
    resetHistogram();
    KivProcessorMerger::cleanup();
}

std::shared_ptr<KivLoadContentMerger> KivAdjustment2::restrictingSelection() const {
    const auto document = documentImage();
    const auto selection = document ? std::dynamic_pointer_cast<KivLoadContentMerger>(document->selectable()) : nullptr;
    // The selection mask itself is never restricted by the selection.
    if (!selection || selection.get() == merger_.get() || !document->hasSelection()) return nullptr;
    return selection;
}

void KivAdjustment2::createSelectionNodesIfNecessary() {
    if (!quickAdjustmentSelectedNode_) {
        quickAdjustmentSelectedNode_ = KivNode3::createNode();
        quickAdjustmentSelectedNode_->setOperation(KivMaskMonoOperation::createOperation());
        quickAdjustmentSelectedNode_->setName(QStringLiteral("Adjustment Selection Node"));
    }
    if (!layerWithoutSelectionNode_) {
        layerWithoutSelectionNode_ = KivNode3::createNode();
        layerWithoutSelectionNode_->setOperation(KivMaskMonoInvertedOperation::createOperation());
        layerWithoutSelectionNode_->setName(QStringLiteral("Adjustment Invert Selection Node"));
    }
}

void KivAdjustment2::connectNodes() {
    if (nodesConnected() || !adjustmentNode_) return;
    if (!quick_) {
        if (const auto below = mergeInputNode1()) below->connectToParentNode(adjustmentNode_);
        KivProcessorMerger::connectNodes();
        return;
    }
    // The live preview of the quick form: the layer's pixels through the operation, inside the selection.
    const auto layerNode = merger_ ? merger_->firstMipmapNode() : nullptr;
    const auto selection = restrictingSelection();
    restrictedWiring_ = false;
    if (layerNode && !singleStorageProcessing()) {
        layerNode->connectToParentNode(adjustmentNode_);
        if (selection) {
            createSelectionNodesIfNecessary();
            selection->connectNodes();
            if (const auto maskNode = selection->firstMipmapNode()) {
                restrictedWiring_ = true;
                adjustmentNode_->connectToParentNode(quickAdjustmentSelectedNode_);
                maskNode->connectToParentNode(quickAdjustmentSelectedNode_);
                layerNode->connectToParentNode(layerWithoutSelectionNode_);
                maskNode->connectToParentNode(layerWithoutSelectionNode_);
            }
        }
    }
    KivProcessorMerger::connectNodes();
}

void KivAdjustment2::disconnectNodes() {
    if (adjustmentNode_) adjustmentNode_->disconnect();
    if (quick_) {
        if (quickAdjustmentSelectedNode_) quickAdjustmentSelectedNode_->disconnect();
        if (layerWithoutSelectionNode_) layerWithoutSelectionNode_->disconnect();
    }
    KivProcessorMerger::disconnectNodes();
    restrictedWiring_ = false;
}

KivMerger::NodePtr KivAdjustment2::mergeInputNode1() {
    if (!quick_) return KivProcessorMerger::mergeInputNode1();
    return restrictedWiring_ ? layerWithoutSelectionNode_ : adjustmentNode_;
}

KivMerger::NodePtr KivAdjustment2::mergeInputNode2() {
    if (!quick_) return KivProcessorMerger::mergeInputNode2();
    return restrictedWiring_ ? quickAdjustmentSelectedNode_ : nullptr;
}

KivOperationClassRef KivAdjustment2::mergeNodeOperation() {
    if (!quick_) return KivProcessorMerger::mergeNodeOperation();
    return restrictedWiring_ ? KivOperationClassRef::of<KivSumMergeOperation>()
                             : KivOperationClassRef::of<KivPassthroughOperation>();
}

void KivAdjustment2::setName(const QString& name) {
    KivProcessorMerger::setName(name);
    if (adjustmentNode_) adjustmentNode_->setName(QStringLiteral("%1 Adjustment").arg(name));
}

void KivAdjustment2::updateOperationsParameters() {
    // The quick form's merge node only exists while it is wired for its preview.
    if (!quick_ || nodesConnected()) KivProcessorMerger::updateOperationsParameters();
    if (quick_ && adjustmentNode_ && adjustmentNode_->operation())
        adjustmentNode_->operation()->setParameter(KivParameterValue(1.0), QStringLiteral("opacity"));
}

void KivAdjustment2::refresh() {
    if (adjustmentNode_) adjustmentNode_->dirtyAll();
    invalidateParameters();
    if (const auto document = image()) document->refreshCanvas();
}

void KivAdjustment2::prepareModalEditing() {
    if (needsColor() && color_) colorForCancel_ = color_->copyColor();
}

void KivAdjustment2::cancelModalEditing() {
    if (!needsColor()) return;
    if (colorForCancel_) color_ = std::exchange(colorForCancel_, nullptr);
    updateOperationsParameters();
}

void KivAdjustment2::hidePreview() {
    if (!adjustmentNode_ || adjustmentNode_->operationBak()) return;
    adjustmentNode_->setOperationBak(adjustmentNode_->operation());
    adjustmentNode_->setOperation(KivPassthroughOperation::createOperation());
}

void KivAdjustment2::showPreview() {
    if (!adjustmentNode_ || !adjustmentNode_->operationBak()) return;
    adjustmentNode_->setOperation(adjustmentNode_->operationBak());
    adjustmentNode_->setOperationBak(nullptr);
}

void KivAdjustment2::switchPreview(bool show) {
    // An operation is never swapped in the middle of a pass.
    if (KivProcessingManager::sharedInstance().isProcessing()) return;
    if (show)
        showPreview();
    else
        hidePreview();
    if (adjustmentNode_) adjustmentNode_->dirtyAll();
    invalidateParameters();
    if (const auto document = documentImage()) document->updateCanvasContent();
}

void KivAdjustment2::addCentredProperty(const QString& key, const QString& title, float limit) {
    const auto property = makeProperty(title, -limit, limit, 0);
    property->setIncrementStep(1);
    property->setBiDirectional(true);
    properties()->addProperty(property, key);
}

void KivAdjustment2::addSwitchProperty(const QString& key, const QString& title) {
    const auto property = makeProperty(title, 0, 1, 0);
    property->setIncrementStep(1);
    properties()->addProperty(property, key);
}

float KivAdjustment2::hueOf(float r, float g, float b) {
    const float mn = std::min({r, g, b}), mx = std::max({r, g, b}), delta = mx - mn;
    if (delta <= 0) return 0;
    const auto d = [&](float c) { return ((mx - c) / 6 + delta / 2) / delta; };
    float h = r == mx ? d(b) - d(g) : g == mx ? 1.0f / 3.0f + d(r) - d(b) : 2.0f / 3.0f + d(g) - d(r);
    if (h < 0)
        h += 1;
    else if (h > 1)
        h -= 1;
    return h;
}

void KivAdjustment2::giveColorToActiveTool(const std::shared_ptr<KivColorPresetItem>& color) {
    const auto container = KivPresetManager::sharedInstance()->existingToolsContainer();
    const auto tool = container ? container->activeTool() : nullptr;
    if (tool && color) tool->setColor(color);
}

void KivAdjustment2::setColor(std::shared_ptr<KivColorPresetItem> color) {
    if (!color || color == color_) return;
    color_ = std::move(color);
    refresh();
}

// --- Bake ---------------------------------------------------------------------------------------

void KivAdjustment2::restrictedTileMask(const KivLoadContentMerger& mask, CGRect rect,
                                        std::vector<uint8_t>& coverage) const {
    const auto width = std::size_t(rect.size.width), height = std::size_t(rect.size.height);
    coverage.assign(width * height, 0);
    const CGRect covered = CGRectIntersection(rect, mask.rectInDocumentSpace());
    if (CGRectIsNull(covered) || CGRectIsEmpty(covered)) return;
    const auto storage = const_cast<KivLoadContentMerger&>(mask).getContentRAMStorageInRect(rect);
    if (!storage) return;
    {
        KivStorage2Lock reading(*storage, KivStorage2Lock::Access::Read);
        if (storage->data8()) {
            const int step = storage->bytesPerPixel();
            const int dx = int(CGRectGetMinX(covered) - rect.origin.x), dy = int(CGRectGetMinY(covered) - rect.origin.y);
            const int rows = std::min(storage->height(), int(covered.size.height));
            const int columns = std::min(storage->width(), int(covered.size.width));
            for (int y = 0; y < rows; ++y) {
                const uint8_t* from = storage->data8() + std::ptrdiff_t(y) * storage->bytesPerRow();
                uint8_t* to = coverage.data() + std::size_t(y + dy) * width + std::size_t(dx);
                for (int x = 0; x < columns; ++x) to[x] = step >= 4 ? from[x * step + 3] : from[x * step];
            }
        }
    }
    storage->cleanup();
}

bool KivAdjustment2::applyQuickAdjustment() {
    const auto document = documentImage();
    const auto layer = merger_;
    const auto buffer = layer ? layer->contentBuffer() : nullptr;
    const auto level = buffer ? buffer->bufferInLevel(1) : nullptr;
    if (!document || !level || buffer->format() != KivPixelFormat::RGBA8 || !document->undoManager()) return false;
    updateOperationsParameters();

    // Restricted to the selection unless the layer is the selection mask itself.
    const auto selection = std::dynamic_pointer_cast<KivLoadContentMerger>(document->selectable());
    const bool restricted = selection && selection.get() != layer.get() && document->hasSelection();
    const CGRect bounds = restricted ? selection->contentBoundsInDocumentSpace() : CGRectInfinite;

    std::vector<Tile> tiles;
    bool failed = false;
    if (singleStorageProcessing()) {
        // One RAM copy of the layer, or of the selected rectangle when it has an area.
        const CGRect rect = restricted && bounds.size.width > 0 && bounds.size.height > 0
                                ? bounds
                                : buffer->rectInDocumentSpace();
        const auto width = uint64_t(std::max(rect.size.width, 0.0)), height = uint64_t(std::max(rect.size.height, 0.0));
        // The copy, the rows' originals and the coverage.
        const uint64_t bytes = width * height * (restricted ? 9 : 4);
        if (!KivStorageManager::sharedInstance().reserveWorkingMemory(width * height, bytes, nullptr,
                                                                      std::max(width, height))) {
            KivRequestShowAlert(adjustmentName(),
                                QStringLiteral("The layer is too large to be adjusted at once with the memory available."));
            return false;
        }
        Tile tile{rect, level->getRAMStorageWithRect(rect), {}};
        if (!tile.pixels) return false;
        if (restricted) restrictedTileMask(*selection, rect, tile.coverage);
        {
            KivStorage2Lock reading(*tile.pixels, KivStorage2Lock::Access::Read);
            prepareWithWholeArea(*tile.pixels, tile.coverage);
        }
        tiles.push_back(std::move(tile));
    }
    // The whole layer: its tiles copied into a new buffer, adjusted there, swapped in (undo keeps the old one).
    const bool swap = !restricted && !singleStorageProcessing();
    const auto replacement = swap ? ramCopyOfBuffer(*buffer) : nullptr;
    if (swap && !replacement) return false;
    if (replacement)
        for (const auto& storage : replacement->bufferInLevel(1)->allStorages())
            tiles.push_back(Tile{storage->rectInDocumentSpace(), storage, {}});
    for (const auto& storage : level->allStorages()) {
        if (singleStorageProcessing() || swap) break;
        const CGRect rect = storage->rectInDocumentSpace();
        if (restricted && CGRectIsEmpty(CGRectIntersection(rect, bounds))) continue;
        Tile tile{rect, level->getRAMStorageWithRect(rect), {}};
        if (!tile.pixels) {
            failed = true;
            break;
        }
        if (restricted) restrictedTileMask(*selection, rect, tile.coverage);
        tiles.push_back(std::move(tile));
    }

    // The pixels of every tile, in bands of rows over the worker pool.
    std::vector<KivStorage2Lock> locks;
    locks.reserve(tiles.size());
    struct Band {
        Tile* tile;
        int firstRow;
    };
    std::vector<Band> bands;
    for (Tile& tile : tiles) {
        if (failed) break;
        locks.emplace_back(*tile.pixels, KivStorage2Lock::Access::ReadAndWrite);
        if (!tile.pixels->data8()) failed = true;
        for (int y = 0; y < tile.pixels->height(); y += kBandRows) bands.push_back({&tile, y});
    }
    if (!failed) {
        for (Tile& tile : tiles) tile.pixels->setPlainColor(std::nullopt);
        dispatchApply(bands.size(), [&](std::size_t index) {
            const Band& band = bands[index];
            KivStorage2& pixels = *band.tile->pixels;
            const int width = pixels.width();
            std::vector<uint8_t> original;
            for (int y = band.firstRow; y < std::min(pixels.height(), band.firstRow + kBandRows); ++y) {
                uint8_t* row = pixels.data8() + std::ptrdiff_t(y) * pixels.bytesPerRow();
                if (band.tile->coverage.empty()) {
                    adjustRow(row, std::size_t(width));
                    continue;
                }
                original.assign(row, row + std::ptrdiff_t(width) * 4);
                adjustRow(row, std::size_t(width));
                mixRow(row, original.data(), band.tile->coverage.data() + std::size_t(y) * std::size_t(width), width);
            }
        });
    }
    locks.clear();

    if (swap) {
        if (failed) {
            replacement->cleanup();
            return false;
        }
        layer->swapContentBufferUndoWithTitle(adjustmentName(), replacement, {});
        layer->invalidateContentBounds();
        return true;
    }
    if (!failed) {
        UndoManager& undo = *document->undoManager();
        prepareToUndo(undo);
        undo.beginUndoGrouping();
        if (restricted)
            layer->addUndoInRect(bounds, adjustmentName());
        else
            layer->addFullBufferUndoWithTitle(adjustmentName(), {});
        for (Tile& tile : tiles) level->applyRAMStorage(*tile.pixels, tile.rect);
        layer->dirtyAllMipmapNodes();
        layer->invalidateContentBounds();
        layer->changed();
        undo.endUndoGrouping();
        finalizeUndoWithTitle(undo, adjustmentName(), document, std::nullopt);
    }
    for (Tile& tile : tiles)
        if (tile.pixels) tile.pixels->cleanup();
    return !failed;
}

// --- Catalogue -------------------------------------------------------------------------------------

QVariantList KivAdjustment2::getAllDicts() {
    QVariantList rows;
    for (const Row& row : kCatalogue)
        rows.append(QVariantMap{{QStringLiteral("title"), QString::fromUtf8(row.title)},
                                {QStringLiteral("uniqId"), QString::fromUtf8(row.uniqId)},
                                {QStringLiteral("group"), QString::fromUtf8(row.group)}});
    return rows;
}

QVariantList KivAdjustment2::getDictsWithSections(bool sections, bool adjustmentLayersOnly) {
    if (!sections) return getAllDicts();
    QVariantList result;
    QString previousGroup;
    for (const QVariant& entry : getAllDicts()) {
        const QVariantMap row = entry.toMap();
        if (adjustmentLayersOnly && row.value(QStringLiteral("title")).toString().contains(QStringLiteral("Auto")))
            continue;
        const QString group = row.value(QStringLiteral("group")).toString();
        if (result.isEmpty() || group != previousGroup)
            result.append(QVariantMap{{QStringLiteral("sectionTitle"), group},
                                      {QStringLiteral("sectionItems"), QVariantList{}}});
        QVariantMap last = result.last().toMap();
        QVariantList items = last.value(QStringLiteral("sectionItems")).toList();
        items.append(row);
        last.insert(QStringLiteral("sectionItems"), items);
        result.last() = last;
        previousGroup = group;
    }
    return result;
}

// --- Histogram -------------------------------------------------------------------------------------

QImage KivAdjustment2::histogramImageWithType(int type, bool dark) {
    if (!histogram_) {
        const auto document = documentImage();
        const auto source = document ? document->mergedRAMStorageForActiveAdjustmentLayer() : nullptr;
        if (!source) return {};
        std::shared_ptr<KivStorage2> mask;
        if (document->editState().quickAdjusting && document->hasSelection())
            if (const auto selection = std::dynamic_pointer_cast<KivLoadContentMerger>(document->selectable()))
                mask = selection->getContentRAMStorageInRect(
                    CGRectMake(0, 0, document->size().width, document->size().height));
        // A mask of another size than the source would be read past its rows: all pixels count.
        if (mask && (mask->width() != source->width() || mask->height() != source->height())) {
            mask->cleanup();
            mask.reset();
        }
        histogram_ = KivHistogram::initWithStorage(source.get(), mask.get());
        source->cleanup();
        if (mask) mask->cleanup();
        if (!histogram_) return {};
    }
    return histogram_->imageWithSize(CGSizeMake(256, 256), type, dark);
}

void KivAdjustment2::resetHistogram() {
    if (!histogram_) return;
    histogram_->cleanup();
    histogram_.reset();
}
