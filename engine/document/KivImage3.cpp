/*
 * Creates a document with its layer tree, properties, undo manager, guidelines and selection, and
 * tears the tree and selection parts down on the main thread. Both factories set the size and
 * build the tree, then the properties, then the parts that rely on these. Settings are read back
 * through small queries that combine a specific switch with a master switch such as showHelpers or
 * snap. Graph rebuilding is deferred behind a dirty flag, while parameters are refreshed on each
 * update. Edits spread over several layers pass through one method that applies them, records the
 * inverse and folds repeated edits into a single undo step.
 */
#include "engine/document/KivImage3.h"

#include "engine/document/KivCanvas.h"
#include "engine/document/KivDrawableClass.h"
#include "engine/document/KivDrawableMerger.h"
#include "engine/document/KivGuidelines.h"
#include "engine/document/KivDisplay.h"
#include "engine/document/KivEffects.h"
#include "engine/document/KivFeaturable.h"
#include "engine/document/KivFillEffect.h"
#include "engine/document/KivImageSelect.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivLayersGroup.h"
#include "engine/document/KivLoadContentMerger.h"
#include "engine/document/KivRootLayers.h"
#include "engine/document/KivSelectable.h"
#include "engine/document/KivSymmetryKeys.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/graph/KivNode3.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivPropertiesQuietScope.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivRequests.h"
#include "engine/properties/KivUnitProcessor.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "foundation/MVDocumentError.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>

#include <algorithm>

const QString KivImage3::UndoStepsSettingKey = QStringLiteral("MVSettingUndoStepsKey");
const QString KivImage3::LayerTreeDidChangeNotification = QStringLiteral("KivLayerTreeDidChange");

namespace {
const QString kResolution = QStringLiteral("resolution");
using namespace KivSymmetryKeys;
// Used only when the user defaults hold no value for the undo steps; a stored 0 counts as a value
// and is passed on as it is.
constexpr int kDefaultUndoSteps = 20;

// Common base for the document's properties. An on/off switch is simply the range 0 to 1, with the
// default giving its starting state.
std::shared_ptr<KivProperty> documentProperty(const QString& title, float minimum, float maximum, float defaultValue) {
    auto property = KivProperty::property();
    property->setTitle(title);
    property->setMinimumValue(minimum);
    property->setMaximumValueQuiet(maximum);
    property->setConversionFactor(1);
    property->setDefaultValue(defaultValue);
    return property;
}

// A whole-number property shown in `unit`, stepping by 1.
std::shared_ptr<KivProperty> countProperty(const QString& title, float minimum, float maximum, float defaultValue,
                                           KivUnit unit) {
    auto property = documentProperty(title, minimum, maximum, defaultValue);
    property->setIncrementStep(1);
    property->setDefaultUnit(unit);
    property->setDisplayUnit(unit);
    return property;
}
}  // namespace

// --- Creation ----------------------------------------------------------------------------

std::shared_ptr<KivImage3> KivImage3::initWithSize(CGSize size) {
    auto image = std::make_shared<KivImage3>();
    // The size must be set before the common initialisation, because the symmetry properties
    // derive their points from it.
    image->size_ = size;
    image->center_ = std::make_shared<NotificationCenter>();
    // The tree is built before commonInitBeforeRootLayers runs, whatever that name suggests.
    // KivRootLayers::initWithImage therefore receives a document that has a size and a
    // notification centre but no properties and no undo manager yet.
    image->rootLayers_ = KivRootLayers::initWithImage(image);
    image->commonInitBeforeRootLayers();
    image->commonInitAfterRootLayers();
    return image;
}

std::shared_ptr<KivImage3> KivImage3::initForBrushPreviewWithSize(CGSize size) {
    auto image = std::make_shared<KivImage3>();
    // Set first, so whatever the steps below build can already tell that this is a preview
    // document.
    image->preview_ = true;
    image->size_ = size;
    image->center_ = std::make_shared<NotificationCenter>();
    image->rootLayers_ = KivRootLayers::initWithImage(image);
    image->commonInitBeforeRootLayers();
    image->commonInitAfterRootLayers();
    const QString title = QStringLiteral("Add Brush Preview Layer");
    (void)image->addLayerWithColor(Color::colorWithWhite(0.18, 1.0), title);
    // The paint layer goes in after the grey background because paintBrushPreviewWithBrush looks
    // for its drawable in the last entry of allLayers().
    if (const auto top = image->addEmptyLayerWithUndoTitle(title))
        top->addDrawableWithMode(5, KivDrawableClass::classNamed(QStringLiteral("KivPaintDrawable")));
    return image;
}

namespace {
// One painter serves all documents. Being a function-local static, it is constructed on first use,
// so it can be set from other static initialisers whatever their order.
KivImage3::BrushPreviewPainter& brushPreviewPainter() {
    static KivImage3::BrushPreviewPainter painter;
    return painter;
}
}  // namespace

void KivImage3::setBrushPreviewPainter(BrushPreviewPainter painter) { brushPreviewPainter() = std::move(painter); }

// Repaints the preview stroke and returns the painter's result. Without a painter, or when the
// last layer has no drawable, it returns false before anything is cleared, so the earlier stroke
// stays.
bool KivImage3::paintBrushPreviewWithBrush(KivPresetItem& brush, bool allowHardEdge) {
    // Working on a copy keeps the callable alive for the whole call, even if
    // setBrushPreviewPainter replaces it meanwhile.
    const BrushPreviewPainter painter = brushPreviewPainter();
    const MergerList layers = allLayers();
    const auto top = layers.empty() ? nullptr : std::dynamic_pointer_cast<KivLoadContentMerger>(layers.back());
    const auto drawable = top ? top->drawable() : nullptr;
    if (!painter || !drawable) return false;
    // Both the drawable and its auxiliary one are emptied, so no trace of the previous stroke
    // mixes with the new one.
    drawable->clear();
    if (const auto& aux = drawable->auxDrawable()) aux->clear();
    const bool painted = painter(*this, drawable, brush, allowHardEdge);
    // The next display clean renders the whole stroke.
    if (const auto node = drawable->contentNode()) node->dirtyAll();
    return painted;
}

// The property set has to exist and know its document before buildProperties fills it. The back
// reference is passed weakly, since the document owns the set.
void KivImage3::commonInitBeforeRootLayers() {
    mipmapLevel_ = 1;
    properties_ = KivProperties::properties();
    properties_->setImage(weak_from_this());
    buildProperties();
}

void KivImage3::commonInitAfterRootLayers() {
    undoManager_ = std::make_shared<UndoManager>();
    const QVariant steps = UserDefaults::standardUserDefaults()->objectForKey(UndoStepsSettingKey);
    undoManager_->setLevelsOfUndo(steps.isValid() ? steps.toInt() : kDefaultUndoSteps);
    // The delegate is attached only after buildProperties has written the starting values and the
    // undo manager exists, so filling in those values is not reported through the delegate as an
    // edit.
    properties_->setDelegate(weak_from_this());
    // Guidelines assigned before this point are kept; a default set is made only when there is
    // none.
    if (!guidelines_) guidelines_ = KivGuidelines::initWithImage(shared_from_this());
    // The document owns the tree and the tree holds this closure, so a strong capture would keep
    // the document alive for good. Reading selectable_ at call time also means a replaced mask is
    // picked up.
    rootLayers_->setSelectionMaskProvider([weak = weak_from_this()]() -> std::shared_ptr<KivSelectable> {
        const auto self = weak.lock();
        return self ? self->selectable_ : nullptr;
    });
    // A mask read with the description stays; otherwise an empty one is made.
    select_ = KivImageSelect::initWithImage(shared_from_this());
    // Leaves the graph marked as out of date, so the first updateGraphIfNecessary() builds it.
    invalidateGraph();
    updateLayersTreeView();
}

// On the main thread cleanup() can run directly. On another thread its own dispatch would achieve
// nothing, because weak_from_this() can no longer be locked inside a destructor; the parts are
// captured by strong pointers instead and outlive the document until the block has run.
KivImage3::~KivImage3() {
    if (cleanedUp_) return;
    if (isMainThread()) {
        cleanup();
        return;
    }
    // The last reference went on another thread: the tree is torn down on the main thread.
    dispatchAsyncMain([root = rootLayers_, mask = selectable_, select = select_] {
        // Same order as in cleanup(): selection first, then the mask, then the tree.
        if (select) select->cleanup();
        if (mask) mask->cleanup();
        if (root) root->cleanup();
    });
}

// May be called repeatedly and from other threads. Off the main thread it posts itself with a weak
// reference; if the document dies before the block runs, the destructor has taken over the
// teardown.
void KivImage3::cleanup() {
    if (cleanedUp_) return;
    if (!isMainThread()) {
        dispatchAsyncMain([weak = weak_from_this()] {
            if (const auto self = weak.lock()) self->cleanup();
        });
        return;
    }
    // Set before any part is torn down, so a call that comes back here during the teardown returns
    // at once, as does the destructor later.
    cleanedUp_ = true;
    if (select_) {
        select_->cleanup();
        select_.reset();
    }
    if (selectable_) {
        selectable_->cleanup();
        selectable_.reset();
    }
    if (rootLayers_) {
        rootLayers_->cleanup();
        rootLayers_.reset();
    }
    activeLayer_.reset();
}

// Levels outside 1 to 4 are pulled to the nearest end: 0 becomes 1 and 8 becomes 4.
void KivImage3::setMipmapLevel(int32_t level) { mipmapLevel_ = std::clamp(level, 1, 4); }

// --- Properties ------------------------------------------------------------------------------

void KivImage3::buildSymmetryProperties() {
    properties_->addProperty(documentProperty(QStringLiteral("Symm Enabled"), 0, 1, 0), kSymmEnabled);
    properties_->addProperty(documentProperty(QStringLiteral("Symm Visible"), 0, 1, 1), kSymmVisible);
    properties_->addProperty(documentProperty(QStringLiteral("Symm Editable"), 0, 1, 1), kSymmEditable);
    properties_->addProperty(documentProperty(QStringLiteral("Symm Multiline Symmetry"), 0, 1, 0), kSymmMultiline);
    properties_->addProperty(countProperty(QStringLiteral("Symm Count"), 2, 10, 2, KivUnitNone), kSymmCount);
    // Each default is a fraction of the document's side. At 800 by 1000 both x defaults are 400,
    // and the y defaults are -100 and 1100, so the default line reaches a tenth of the height
    // beyond either edge.
    const struct {
        const QString& key;
        const char* title;
        double factor;
        bool horizontal;
    } points[] = {{kSymmP1X, "Symm Point 1 X", 0.5, true},
                  {kSymmP1Y, "Symm Point 1 Y", -0.1, false},
                  {kSymmP2X, "Symm Point 2 X", 0.5, true},
                  {kSymmP2Y, "Symm Point 2 Y", 1.1, false}};
    for (const auto& point : points) {
        const double side = point.horizontal ? size_.width : size_.height;
        auto property = countProperty(QString::fromLatin1(point.title), -99999, 99999,
                                      static_cast<float>(side * point.factor), KivUnitPixel);
        property->setUnitProcessor(KivUnitProcessor::initWithType(KivUnitTypeLength));
        property->setPxUnitDecimalPlaces(1);
        property->setSave(false);
        properties_->addProperty(property, point.key);
    }
    // With the four point properties marked in the loop above, this makes all nine symmetry
    // properties unsaved.
    for (const QString& key : {kSymmEnabled, kSymmVisible, kSymmEditable, kSymmMultiline, kSymmCount})
        properties_->propertyForKey(key)->setSave(false);
    // The starting values differ from the defaults above: the line now begins at y 0 and ends at
    // the document height, without the overhang.
    resetSymmetryToHorizontal();
}

void KivImage3::buildProperties() {
    buildSymmetryProperties();
    // These keys are looked up again as plain strings by the draw and snap queries and by
    // updateBasicSettingsFromKivImage, so a renamed key has to change there as well.
    const struct {
        const char* key;
        const char* title;
        float defaultValue;
    } switches[] = {
        {"showHelpers", "Show Helpers", 1}, {"showGuidelines", "Show Guidelines", 1}, {"showGrid", "Show Grid", 0}};
    for (const auto& s : switches)
        properties_->addProperty(documentProperty(QString::fromLatin1(s.title), 0, 1, s.defaultValue),
                                 QString::fromLatin1(s.key));
    // The minimum of 1 for spacing and subdivisions keeps zero out of the allowed range. The
    // defaults 100 and 4 match the initial values of the grid fields in KivGuidelines.
    properties_->addProperty(countProperty(QStringLiteral("Grid Spacing"), 1, 10000, 100, KivUnitPixel),
                             QStringLiteral("gridSpacing"));
    properties_->addProperty(countProperty(QStringLiteral("Grid Subdivisions"), 1, 100, 4, KivUnitNone),
                             QStringLiteral("gridSubdivisions"));
    const struct {
        const char* key;
        const char* title;
        float defaultValue;
    } snapping[] = {{"showPixelGrid", "Show Pixel Grid", 0},          {"snap", "Snap", 1},
                    {"snapToGuidelines", "Snap To Guidelines", 1},    {"snapToGrid", "Snap To Grid", 1},
                    {"snapToImageBounds", "Snap To Image Bounds", 1}, {"snapToImageCenter", "Snap To Image Center", 1},
                    {"snapToLayerBounds", "Snap To Layer Bounds", 1}, {"snapToLayerCenter", "Snap To Layer Center", 1}};
    for (const auto& s : snapping)
        properties_->addProperty(documentProperty(QString::fromLatin1(s.title), 0, 1, s.defaultValue),
                                 QString::fromLatin1(s.key));
    properties_->addProperty(documentProperty(QStringLiteral("Resolution"), 1, 5000, 72), kResolution);
}

// The symmetry line itself is upright: at 800 by 600 it runs from (400, 0) to (400, 600). The
// count returns to 2, while the enabled, visible, editable and multiline switches stay as they
// are.
void KivImage3::resetSymmetryToHorizontal() {
    properties_->setFloat(static_cast<float>(size_.width * 0.5), kSymmP1X);
    properties_->setFloat(0, kSymmP1Y);
    properties_->setFloat(static_cast<float>(size_.width * 0.5), kSymmP2X);
    properties_->setFloat(static_cast<float>(size_.height), kSymmP2Y);
    properties_->setInteger(2, kSymmCount);
}

// The counterpart with a level line: at 800 by 600 it runs from (0, 300) to (800, 300).
void KivImage3::resetSymmetryToVertical() {
    properties_->setFloat(0, kSymmP1X);
    properties_->setFloat(static_cast<float>(size_.height * 0.5), kSymmP1Y);
    properties_->setFloat(static_cast<float>(size_.width), kSymmP2X);
    properties_->setFloat(static_cast<float>(size_.height * 0.5), kSymmP2Y);
    properties_->setInteger(2, kSymmCount);
}

// Takes over the display, snapping and grid settings of another document. Symmetry and resolution
// are not copied, and a null source changes nothing.
void KivImage3::updateBasicSettingsFromKivImage(const std::shared_ptr<KivImage3>& other) {
    if (!other) return;
    for (const char* key :
         {"showHelpers", "showGuidelines", "showGrid", "showPixelGrid", "snap", "snapToGuidelines", "snapToGrid",
          "snapToImageBounds", "snapToImageCenter", "snapToLayerBounds", "snapToLayerCenter"})
        properties_->setBool(other->properties_->boolForKey(QString::fromLatin1(key)), QString::fromLatin1(key));
    for (const char* key : {"gridSpacing", "gridSubdivisions"})
        properties_->setInteger(other->properties_->integerForKey(QString::fromLatin1(key)), QString::fromLatin1(key));
}

// showHelpers is the master switch: with it off, guidelines, grid and pixel grid are all hidden
// whatever their own switches say.
bool KivImage3::drawGuidelines() const {
    return properties_->boolForKey(QStringLiteral("showHelpers")) &&
           properties_->boolForKey(QStringLiteral("showGuidelines"));
}

bool KivImage3::drawGrid() const {
    return properties_->boolForKey(QStringLiteral("showHelpers")) && properties_->boolForKey(QStringLiteral("showGrid"));
}

bool KivImage3::drawPixelGrid() const {
    return properties_->boolForKey(QStringLiteral("showHelpers")) &&
           properties_->boolForKey(QStringLiteral("showPixelGrid"));
}

// A tool that has its own snap property overrides the document in both directions: it can turn
// snapping off while the document has it on, and the reverse. The document's value counts only
// without an active tool or when the tool lacks the property.
bool KivImage3::snap() const {
    const QString key = QStringLiteral("snap");
    if (const auto tool = KivPresetGroup::activeTool()) {
        const auto& toolProperties = tool->properties();
        if (toolProperties && toolProperties->hasPropertyForKey(key)) return toolProperties->boolForKey(key);
    }
    return properties_->boolForKey(key);
}

// disableSnappingToGuidelines_ suspends this kind of snapping without touching the stored setting.
bool KivImage3::snapToGuidelines() const {
    return properties_->boolForKey(QStringLiteral("snapToGuidelines")) && snap() && !disableSnappingToGuidelines_;
}

// Unlike the other snapping queries, this one also requires the grid to be drawn, so turning off
// showGrid or showHelpers ends snapping to it.
bool KivImage3::snapToGrid() const {
    return properties_->boolForKey(QStringLiteral("snapToGrid")) && drawGrid() && snap();
}

bool KivImage3::snapToImageBounds() const {
    return properties_->boolForKey(QStringLiteral("snapToImageBounds")) && snap();
}

bool KivImage3::snapToImageCenter() const {
    return properties_->boolForKey(QStringLiteral("snapToImageCenter")) && snap();
}

bool KivImage3::snapToLayerBounds() const {
    return properties_->boolForKey(QStringLiteral("snapToLayerBounds")) && snap();
}

bool KivImage3::snapToLayerCenter() const {
    return properties_->boolForKey(QStringLiteral("snapToLayerCenter")) && snap();
}

// The same nine symmetry keys that buildSymmetryProperties marks as unsaved. propertyChanged still
// redraws for them but records no undo step.
QStringList KivImage3::propertiesIgnoredUndoKeys() const {
    return {kSymmEnabled, kSymmVisible, kSymmEditable, kSymmMultiline, kSymmCount,
            kSymmP1X,     kSymmP1Y,     kSymmP2X,      kSymmP2Y};
}

void KivImage3::setSize(CGSize size) {
    size_ = size;
    // KivGuidelines keeps its own copy of the document size for the grid, so it has to take the
    // new one after size_ is set. This does not redraw the canvas.
    if (guidelines_) guidelines_->configureGrid();
}

void KivImage3::propertyChanged(const std::optional<QString>& key) {
    // The refresh below redraws the rebuilt grid.
    if (guidelines_ && (key == QStringLiteral("gridSpacing") || key == QStringLiteral("gridSubdivisions")))
        guidelines_->configureGrid();
    // Runs for every change, including those without a key and those that are left out of undo
    // below.
    if (const auto shown = canvas()) shown->fullRefresh();
    // Without a key there is no single property whose change could be recorded.
    if (!key || propertiesIgnoredUndoKeys().contains(*key)) return;
    properties_->addUndoWithKey(*key);
}

// --- Graph -------------------------------------------------------------------------------------

void KivImage3::updateGraph() {
    invalidateGraph();
    updateGraphIfNecessary();
}

// Rebuilds the node connections only when they are marked invalid, but brings the parameters up to
// date on each call. Once cleanup() has dropped the tree, the rebuild is skipped and the flag
// stays set.
void KivImage3::updateGraphIfNecessary() {
    if (graphIsInvalid_ && rootLayers_) {
        rebuildGraph();
        graphIsInvalid_ = false;
    }
    updateGraphParameters();
}

void KivImage3::rebuildGraph() {
    // Reconnection comes first, so that the mipmap connections are invalidated on the display node
    // of the new wiring.
    rootLayers_->reconnectNodes();
    if (const auto node = displayNode()) node->invalidateMipmapConnections();
}

void KivImage3::updateGraphParameters() {
    if (rootLayers_) rootLayers_->updateParametersIfNecessary();
    if (selectable_) selectable_->updateParametersIfNecessary();
}

std::shared_ptr<KivNode3> KivImage3::displayNode() const {
    if (!rootLayers_ || !rootLayers_->display()) return nullptr;
    return rootLayers_->display()->mergeNode();
}

// --- Selection ------------------------------------------------------------------------------------

void KivImage3::setSelect(std::shared_ptr<KivImageSelect> select) {
    // The comparison matters: setting the object that is already held must not clean it up.
    // Passing null cleans up and drops the current one.
    if (select_ && select_ != select) select_->cleanup();
    select_ = std::move(select);
}

void KivImage3::updateSelectedLayerSizesIfNecessary() {
    // The null rectangle is the neutral start for a union: the first raster layer's rectangle
    // replaces it. If it is still null after the loop, no raster layer was selected and the mask
    // is left alone.
    CGRect covered = CGRectNull;
    for (const auto& layer : selectedLayers()) {
        const auto raster = layer->isLoadContentType() ? std::dynamic_pointer_cast<KivLoadContentMerger>(layer) : nullptr;
        if (!raster) continue;
        // The layer's size is settled before its rectangle is read, so the union uses the updated
        // extent.
        raster->updateSizeIfNecessary();
        covered = CGRectUnion(covered, raster->rectInDocumentSpace());
    }
    if (!selectable_ || CGRectIsNull(covered)) return;
    // The mask reaches as far as the layers it may be applied to.
    const CGRect rect = selectable_->rectInDocumentSpace();
    // Including the present rectangle means the mask only ever grows here. A mask spanning x 0 to
    // 800 and a layer spanning -50 to 300 give -50 to 800.
    const CGRect grown = CGRectUnion(rect, covered);
    if (!CGRectEqualToRect(grown, rect))
        selectable_->setRectAndUpdateTiles(grown, selectable_->offsetToDocumentTopLeftCornerInDocumentSpace(), false);
}

// --- Canvas ---------------------------------------------------------------------------------------

void KivImage3::refreshCanvas() {
    // Without a canvas there is nothing to redraw, so this and the two methods below do nothing.
    if (const auto shown = canvas()) shown->refresh();
}

void KivImage3::updateCanvasContent() {
    if (const auto shown = canvas()) shown->updateCanvasContent();
}

void KivImage3::updateLayerThumbnails() {
    if (const auto shown = canvas()) shown->updateLayerThumbnails();
}

// --- Changes spread over several layers ----------------------------------------------------------

void KivImage3::multiSetLayerProperty(const QString& key, float value,
                                      const std::vector<std::shared_ptr<KivMerger>>& layers) {
    // An open effects edit becomes its own step first.
    applyAndFinishEditingLayerEffects();
    // Only collects the changes; addMultiLayerUndoWithArray reads the old values and writes the
    // new ones.
    std::vector<MultiLayerChange> changes;
    for (const auto& layer : layers) changes.push_back({layer->properties(), key, value});
    addMultiLayerUndoWithArray(changes);
}

void KivImage3::multiSetLayerFillEffectProperty(const QString& key, float value,
                                                const std::vector<std::shared_ptr<KivMerger>>& layers) {
    // Layers without a fill effect are passed over. If none has one, the list stays empty and no
    // undo step is made.
    std::vector<MultiLayerChange> changes;
    for (const auto& layer : layers)
        if (layer->effects() && layer->effects()->fillEffect())
            changes.push_back({layer->effects()->fillEffect()->properties(), key, value});
    addMultiLayerUndoWithArray(changes);
}

// Applies the changes and registers their inverse as one undo step. Repeats on the same key and
// layers replace the previous step: going 1.0, 0.8, 0.6 leaves a single step that returns to 1.0.
// The registered step calls this method again, so undoing in turn registers the way forward.
void KivImage3::addMultiLayerUndoWithArray(const std::vector<MultiLayerChange>& changes) {
    if (changes.empty()) return;
    // Reached when the fold further down undoes the previous step. The values that step would
    // restore are handed over through undoObject_ instead of being applied, so the layers keep
    // their new values.
    if (isRemovingUndo(*undoManager_)) {
        undoObject_ = changes;
        return;
    }
    std::vector<MultiLayerChange> inverse;
    QString identifiers;
    QString title;
    for (const auto& change : changes) {
        const auto property = change.properties->propertyForKey(change.key);
        // The old value must be read before the writes below. A key that a layer lacks is recorded
        // as 0.
        inverse.push_back({change.properties, change.key, property ? property->value() : 0.0f});
        identifiers += change.properties->identifier();
        if (property) title = property->title();
    }
    // Identifies an edit by its key and the layers' identifiers in order, so the same layers
    // listed differently count as another edit. The last change's key can stand for all, as both
    // callers use one key per list.
    const QString signature = QStringLiteral("addMultiLayerUndoWithArray %1 %2").arg(changes.back().key, identifiers);

    // Raised only while the values are written, marking these writes as part of one spread change.
    multiLayerChangeProperty_ = true;
    for (const auto& change : changes) change.properties->setFloat(change.value, change.key);
    multiLayerChangeProperty_ = false;

    const QString detailsKey = QStringLiteral("undoMultiLayersDetails");
    const auto previous = undoAuxData(*undoManager_);
    // Folding is barred during undo and redo, where the step being registered is the opposite one
    // and must stay separate.
    if (!undoManager_->isUndoing() && !undoManager_->isRedoing() && previous &&
        previous->value(detailsKey).toString() == signature) {
        startRemovingUndo(*undoManager_);
        undoManager_->undo();
        finishRemovingUndo(*undoManager_);
        // In the 1.0, 0.8, 0.6 example the inverse just read is 0.8; the removed step hands over
        // 1.0, which takes its place. The pointer form of any_cast yields null if something else
        // is stored, and then the inverse just read is kept.
        if (const auto* handed = std::any_cast<std::vector<MultiLayerChange>>(&undoObject_)) inverse = *handed;
    }

    prepareToUndo(*undoManager_);
    // The step holds the document weakly: the document owns the undo manager.
    undoManager_->registerUndo([weak = weak_from_this(), inverse] {
        if (const auto image = weak.lock()) image->addMultiLayerUndoWithArray(inverse);
    });
    // The signature travels with the step as its details, which is where the next call finds it to
    // decide whether to fold.
    finalizeUndoWithTitle(*undoManager_, QStringLiteral("Set %1").arg(title), shared_from_this(),
                          QJsonObject{{detailsKey, signature}});
}

// --- Import check ----------------------------------------------------------------------------------

bool KivImage3::canImportImageWithSize(CGSize size) {
    // A size exactly at the limit passes. With a limit of 16 million pixels, 5000 by 4000 is 20
    // million and is refused.
    const auto maxPixels = static_cast<float>(KivStorageManager::sharedInstance().maxImagePixels());
    if (static_cast<float>(size.width * size.height) > maxPixels) {
        const Error error = MVDocumentErrorWithInfo(106, {{QStringLiteral("maxPixels"), maxPixels}});
        // The user is told here, so a caller that gets false only has to stop. The alert names the
        // clipboard as the source whatever the caller was importing.
        showAlertWithError(error, QStringLiteral("image from clipboard"));
        return false;
    }
    return true;
}

// The two-argument arg() fills both places in a single pass, so a document name that itself
// contains "%2" is shown unchanged.
void KivImage3::showAlertWithError(const Error& error, const QString& duringDocumentImport) {
    KivRequestShowProgress(
        QStringLiteral("Import Error"),
        QStringLiteral("Failed to import \"%1\": %2").arg(duringDocumentImport, error.localizedDescription()),
        KivProgressAlertKind::Information, true, nullptr);
}
