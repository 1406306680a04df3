#pragma once

#include "engine/graph/KivOperationClassRef.h"
#include "engine/properties/KivPropertiesDelegate.h"
#include "foundation/KivPerspectiveTransform.h"
#include "platform/CGPoint.h"
#include "platform/CGRect.h"
#include "platform/CGSize.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <typeinfo>
#include <vector>

class Color;
class Error;
class KivEffects;
class KivGroupMerger;
class KivMergerImage;
class KivMipmapBuffer;
class KivNode3;
class KivProperties;
class KivProperty;
class FileWrapper;
class QUrl;

// A node of a document's layer tree: raster layers, text layers, groups, the
// root, adjustment layers, the selection mask, drawables, features, filters and
// transforms all derive from it. It gives every node its identity, its property
// set (with the five layer properties for kinds that are layers in the user's
// sense), its effects set, its weak link to the parent group, its dictionary
// form, its kind tests, and the operations through which the document and the
// compositing graph drive every kind alike.
//
// A node is made by a class's factory (initWithImage, initWithDictionary,
// initWithPSDDictionary), which constructs it and then runs the matching init
// step; the constructors only exist for those factories. Main thread only.
class KivMerger : public KivPropertiesDelegate, public std::enable_shared_from_this<KivMerger> {
public:
    using MergerPtr = std::shared_ptr<KivMerger>;
    using MergerList = std::vector<MergerPtr>;
    using NodePtr = std::shared_ptr<KivNode3>;

    KivMerger() = default;
    ~KivMerger() override;
    KivMerger(const KivMerger&) = delete;
    KivMerger& operator=(const KivMerger&) = delete;

    // --- Creation and end of life
    // -------------------------------------------------- Makes a node of class T
    // for the image (a new identifier, fresh effects).
    template <class T>
    static std::shared_ptr<T> makeWithImage(const std::shared_ptr<KivMergerImage>& image) {
        auto merger = std::make_shared<T>();
        merger->initNew(image);
        return merger;
    }
    template <class T>
    static std::shared_ptr<T> makeWithDictionary(const QVariantMap& dictionary,
                                                 const std::shared_ptr<KivMergerImage>& image) {
        auto merger = std::make_shared<T>();
        merger->initFromDictionary(dictionary, image);
        return merger;
    }
    template <class T>
    static std::shared_ptr<T> makeWithPSDDictionary(const QVariantMap& dictionary, int64_t srcFormat,
                                                    const std::shared_ptr<KivMergerImage>& image) {
        auto merger = std::make_shared<T>();
        merger->initFromPSDDictionary(dictionary, srcFormat, image);
        return merger;
    }

    // The init steps the factories run; subclasses extend them, calling the base
    // first.
    virtual void initNew(const std::shared_ptr<KivMergerImage>& image);
    virtual void initFromDictionary(const QVariantMap& dictionary, const std::shared_ptr<KivMergerImage>& image);
    virtual void initFromPSDDictionary(const QVariantMap& dictionary, int64_t srcFormat,
                                       const std::shared_ptr<KivMergerImage>& image);
    virtual void commonInit();
    // Releases the graph resources; subclasses extend it and call the base last.
    virtual void cleanup();

    // A duplicate in the node's own image; copyWithImage() for another image. The
    // copy has a new identifier, the name, values and an independent effects set,
    // and is in no group and unconnected.
    MergerPtr copy() const { return copyWithImage(image()); }
    virtual MergerPtr copyWithImage(const std::shared_ptr<KivMergerImage>& image) const;

    // --- Identity and dictionary form
    // ---------------------------------------------
    const QString& name() const { return name_; }
    bool hasName() const { return !name_.isNull(); }
    // Stores the name and, for layers, announces the layer-tree change.
    virtual void setName(const QString& name);
    void setNameQuiet(const QString& name) { name_ = name; }
    // Undoable rename titled "Rename Layer"; nothing for the same name.
    void renameTo(const QString& name);
    const QString& identifier() const { return identifier_; }
    // Gives the node a new identifier (a UUID string).
    void renewIdentifier();
    // Whether a read identifier may name a file: letters, digits and "-" only.
    static bool isFileSafeIdentifier(const QString& identifier);

    // The type name of the node's exact class; none for a class without one.
    std::optional<QString> type() const;
    // The dictionary form: "identifier", "name", "type", "properties", "effects".
    virtual QVariantMap dictionaryValue();
    // Debug text: the name followed by the kind's suffix.
    virtual QString description() const;

    // --- Kind values
    // ---------------------------------------------------------------- A layer in
    // the user's sense: layer properties and an effects set.
    virtual bool hasEffects() const;
    virtual bool hasMergeNode() const { return true; }
    virtual bool usePropertiesUndo() const { return false; }
    virtual bool movable() const { return false; }
    virtual bool rasterizable() const { return false; }
    // 1 not transformed itself, 2 pixels resampled, 3 own transform edited.
    virtual int transformMethod() const { return 1; }
    // Whether the free transform tool may distort the layer in perspective.
    virtual bool perspectiveTransformAllowed() const { return true; }

    // --- Kind tests
    // -------------------------------------------------------------------
    virtual bool isGroupMergerType() const { return false; }
    virtual bool isLayersGroupType() const { return false; }
    virtual bool isRootLayersType() const { return false; }
    virtual bool isLayerType() const { return false; }
    virtual bool isTextType() const { return false; }
    virtual bool isContentType() const { return false; }
    virtual bool isLoadContentType() const { return false; }
    virtual bool isDrawableContentType() const { return false; }
    virtual bool isDrawableOrAuxDrawableContentType() const { return false; }
    virtual bool isSelectableType() const { return false; }
    virtual bool isAdjustmentType() const { return false; }

    // --- Parts
    // ---------------------------------------------------------------------------
    std::shared_ptr<KivMergerImage> image() const { return image_.lock(); }
    void setImage(const std::weak_ptr<KivMergerImage>& image) { image_ = image; }
    const std::shared_ptr<KivProperties>& properties() const { return properties_; }
    const std::shared_ptr<KivEffects>& effects() const { return effects_; }
    void setEffects(std::shared_ptr<KivEffects> effects);
    std::shared_ptr<KivGroupMerger> groupMerger() const { return groupMerger_.lock(); }
    void setGroupMerger(const std::weak_ptr<KivGroupMerger>& group) { groupMerger_ = group; }

    // --- Layer state
    // ------------------------------------------------------------------ Raise
    // KivMergerError for kinds that are not layers.
    bool isEnabled() const;
    bool isReallyVisible() const;
    bool isSelected() const;
    void select();
    void deselect();
    bool isMask() const;
    bool isClippingMask() const;
    // Either of the two, from one reading of the masking.
    bool isMaskOrClippingMask() const;
    bool areEffectsEnabled() const;
    bool hasAnyEffectEnabled() const;
    bool canLockTransparency() const;
    bool canLockPosition() const;
    bool isTransparencyLocked() const;
    bool isPositionLocked() const;
    // The fill effect's blend mode; 0 without effects.
    int blending() const;

    // --- Tree navigation
    // ------------------------------------------------------------------
    bool isConnected() const;
    // Index in the parent's children (0 = bottom); -1 without a parent.
    int indexInGroup() const;
    // The enclosing groups, innermost first, the root excluded.
    std::vector<std::shared_ptr<KivGroupMerger>> allAscendants() const;
    void doAllAscendants(std::vector<std::shared_ptr<KivGroupMerger>>& list) const;
    // The outermost group below the root that holds the node; none under the
    // root.
    std::shared_ptr<KivGroupMerger> topGroupMerger() const;
    int childLevel() const;
    void expandAllParentGroups();
    bool hasMask() const;
    bool hasConnectedMask() const;
    bool hasConnectedClippingMask() const;

    // --- Compositing wiring
    // ------------------------------------------------------------
    virtual void connectNodes();
    virtual void disconnectNodes();
    bool needsMergeNode() const;
    bool needsGroupMergeNode() const;
    // Made on first use with the operation the wiring asks for; none when the
    // node needs no merge node. Raise KivMergerError for kinds without merge
    // nodes.
    NodePtr mergeNode();
    NodePtr groupMergeNode();
    // The merge nodes the wiring asks for are drawn again over their whole area.
    void dirtyMergeNodes();
    // Whether the node's merge nodes exist, without making them.
    bool hasMergeNodeCreated() const { return mergeNode_ != nullptr; }
    // The operation classes the merge nodes run, chosen from their inputs.
    virtual KivOperationClassRef mergeNodeOperation();
    virtual KivOperationClassRef groupMergeNodeOperation();
    virtual NodePtr mergeInputNode1();
    virtual NodePtr mergeInputNode2();
    virtual NodePtr groupMergeInputNode1();
    virtual NodePtr groupMergeInputNode2();
    // The node holding the layer's own content; each kind supplies it.
    virtual NodePtr realContentNode();
    NodePtr effectsBackgroundNode() { return mergeInputNode1(); }
    NodePtr effectsGroupBackgroundNode() { return groupMergeInputNode1(); }
    NodePtr effectsContentNode();
    NodePtr effectsMaskNode();
    // The effects composite the layer onto the chain below it for its merge
    // node, or, for the topmost child of a pass-through group shown in place,
    // which has none, for the group's own picture.
    bool effectsMustPrepareOutputNode() const;
    // Whether the group merge chain, rather than the merge chain, is what the
    // parent group's picture is made of: inside a pass-through group that is
    // composited as one layer.
    bool groupChainIsShown() const;
    bool effectsMustPrepareGroupOutputNode() const { return needsGroupMergeNode(); }
    NodePtr lastConnectedMaskMergeNode();

    void invalidateParameters() { parametersAreInvalid_ = true; }
    bool parametersAreInvalid() const { return parametersAreInvalid_; }
    virtual float mergeNodeOpacity() const;
    virtual void updateOperationsParameters();
    virtual void updateParametersIfNecessary();
    bool nodesConnected() const { return nodesConnected_; }

    // --- Property changes
    // ------------------------------------------------------------------
    void propertyChanged(const std::optional<QString>& key) override;
    virtual QStringList propertiesIgnoredUndoKeys() const;
    virtual QStringList propertiesForMultiLayerChange() const;
    // Marks the node changed since the last write and its thumbnail invalid.
    virtual void changed();
    void invalidateBoundsDependantEffects();
    void lockTransparency();
    void unlockTransparency();
    void lockPosition();
    void unlockPosition();
    void enableEffects();
    void disableEffects();
    void enableEffectsQuiet();
    void disableEffectsQuiet();
    void setBlendingQuiet(int blending);
    void setOpacityQuiet(float opacity);
    void addEffectsValuesFullUndo();
    void updateEffectsPropertiesWith(const QVariantMap& values);

    // --- Geometry
    // ------------------------------------------------------------------------------
    // Whole-image changes; the base only marks the node changed.
    virtual void resizeTo(CGSize size, int interpolation, float resolution);
    virtual void transform(const KivPerspectiveTransform& transform, int interpolation);
    virtual void offsetBy(CGPoint offset);
    virtual void cropToRect(CGRect rect);
    // The rectangle scaled to a new size: origin scaled and rounded, size S.
    static CGRect resizedRectForRect(CGRect rect, CGSize newSize);
    // The bounding rectangle of the transformed corners, each value rounded.
    static CGRect transformedRect(CGRect rect, const KivPerspectiveTransform& transform);
    // The rectangle limited to a window of the largest image side around the
    // image.
    CGRect clampedRectForRect(CGRect rect) const;
    // A one-level content buffer of the rectangle, offset and format, named after
    // the node.
    std::shared_ptr<KivMipmapBuffer> createContentMipmapBufferWithRect(CGRect rect, CGPoint offset,
                                                                       int64_t format) const;

    // --- Writing, thumbnails, undo
    // -----------------------------------------------------------
    bool writeToURL(const QUrl& url);
    bool writeToURL(const QUrl& url, Error* error);
    virtual bool writeToURL(const QUrl& url, const QUrl* originalContentsURL, Error* error);
    // Adds the node's pixel file to the package's layer folder; nothing in the base.
    virtual void writeToFileWrapper(const std::shared_ptr<FileWrapper>& layersWrapper) { (void)layersWrapper; }
    virtual QImage thumbnailWithSize(CGSize size, double scale, const Color& bgColor);
    // Records the node's whole state for undo; nothing in the base.
    virtual void addFullUndo() {}

    // --- Plain fields
    // --------------------------------------------------------------------------
    QString blitReason() const;
    void setBlitReason(const QString& reason);
    bool cleanupping() const { return cleanupping_; }
    bool dirtyAllAfterReconnect() const { return dirtyAllAfterReconnect_; }
    void setDirtyAllAfterReconnect(bool value) { dirtyAllAfterReconnect_ = value; }
    // The node's content differs from what the document's file holds.
    bool changedSinceLastWrite() const { return changedSinceLastWrite_; }
    void setChangedSinceLastWrite(bool value) {
        if (value) ++changeSerial_;
        changedSinceLastWrite_ = value;
    }
    // Counts the changes; a write that saw this number knows whether the
    // node changed after it.
    uint64_t changeSerial() const { return changeSerial_; }
    // The package that the last writeToURL filled has replaced the document's
    // file (`saved`), or it has not and never will; nothing in the base.
    virtual void writtenFileDidBecomeSaved(bool saved) { (void)saved; }
    bool thumbnailIsInvalid() const { return thumbnailIsInvalid_; }
    void setThumbnailIsInvalid(bool value) { thumbnailIsInvalid_ = value; }
    bool removingUndo() const { return removingUndo_; }
    void setRemovingUndo(bool value) { removingUndo_ = value; }
    bool enabledBak() const { return enabledBak_; }
    void setEnabledBak(bool value) { enabledBak_ = value; }
    bool effectsEnabledBak() const { return effectsEnabledBak_; }
    void setEffectsEnabledBak(bool value) { effectsEnabledBak_ = value; }
    float opacityBak() const { return opacityBak_; }
    void setOpacityBak(float value) { opacityBak_ = value; }
    int blendingBak() const { return blendingBak_; }
    void setBlendingBak(int value) { blendingBak_ = value; }
    int maskingBak() const { return maskingBak_; }
    void setMaskingBak(int value) { maskingBak_ = value; }

protected:
    // A new node of the same class, not yet initialised.
    virtual MergerPtr instantiate() const;
    // Adds the properties of the kind; the base adds the five layer properties.
    virtual void buildProperties();
    // A property of the range and default, conversion factor 1 unless given.
    static std::shared_ptr<KivProperty> makeProperty(const QString& title, float minimum, float maximum,
                                                     float defaultValue, float conversionFactor = 1);
    // "Unimplemented method" with "<selector> in <class>".
    [[noreturn]] void unimplemented(const char* selector) const;
    QString className() const { return classNameOf(typeid(*this)); }
    // A class's plain name from its type information.
    static QString classNameOf(const std::type_info& type);

private:
    NodePtr clippingMaskInputNode(const KivGroupMerger& group, bool groupChain);
    NodePtr mergeNodeWithOperation(NodePtr& node, const QString& suffix, bool group);
    bool quietSetFloat(const QString& key, float value);

    bool parametersAreInvalid_ = false;
    bool cleanupping_ = false;
    NodePtr cachedMergeInputNode1_;
    NodePtr cachedGroupMergeInputNode1_;
    bool mergeInput1Cached_ = false;
    bool groupMergeInput1Cached_ = false;
    bool dirtyAllAfterReconnect_ = false;
    bool changedSinceLastWrite_ = false;
    uint64_t changeSerial_ = 0;
    bool thumbnailIsInvalid_ = false;
    bool removingUndo_ = false;
    bool enabledBak_ = false;
    bool effectsEnabledBak_ = false;
    bool nodesConnected_ = false;
    float opacityBak_ = 0;
    std::weak_ptr<KivMergerImage> image_;
    QString name_;
    QString identifier_;
    std::shared_ptr<KivProperties> properties_;
    NodePtr mergeNode_;
    NodePtr groupMergeNode_;
    std::shared_ptr<KivEffects> effects_;
    mutable std::mutex blitReasonMutex_;
    QString blitReason_;
    std::weak_ptr<KivGroupMerger> groupMerger_;
    int blendingBak_ = 0;
    int maskingBak_ = 0;
};
