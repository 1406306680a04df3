#pragma once

#include "engine/document/KivMerger.h"

#include <array>
#include <optional>
#include <vector>

// The base of layers with pixel content of their own (raster layers, the
// selection mask, drawables, text layers). It turns the content node a kind
// supplies into the layer's full-resolution output and three reduced copies
// (a chain of four mipmap nodes sharing one buffer), keeps the layer's place in
// the document (its rectangle, the anchor of its tile grid, its origin) with
// moving, caches the bounds of its content and trims its rectangle to them.
class KivContentMerger : public KivMerger {
public:
    ~KivContentMerger() override;
    void commonInit() override;
    void cleanup() override;
    bool isContentType() const override { return true; }
    bool usePropertiesUndo() const override { return true; }
    bool movable() const override { return !isPositionLocked(); }
    void setName(const QString& name) override;

    // Whether the point lies on the layer's text; only text layers have any.
    virtual bool isTouchingTextAtLocation(CGPoint location) const {
        (void)location;
        return false;
    }

    // --- Graph -----------------------------------------------------------------------------
    // The node whose buffer holds the pixels; each kind supplies it.
    virtual NodePtr contentNode() { unimplemented("contentNode"); }
    // Mipmap levels 1 to 4; none after cleanup.
    NodePtr mipmapNodeForLevel(int level) const;
    NodePtr firstMipmapNode() const { return mipmapNodeForLevel(1); }
    void dirtyAllMipmapNodes();
    // The same, carrying the change past the mipmap nodes only within `shown`.
    void dirtyAllMipmapNodesShownOnlyWithin(CGRect shown);
    void updateMipmapNodesNames();
    // The level-1 mipmap node: the content before effects.
    NodePtr realContentNode() override { return firstMipmapNode(); }
    // The effects' output for layers; the level-1 node for kinds without effects.
    NodePtr mergeInputNode2() override;
    void connectNodes() override;
    void disconnectNodes() override;
    // Preloads the tiles of the mipmap nodes' buffer.
    virtual void prepare();

    // --- Geometry (document pixels) ----------------------------------------------------------
    // The area the content buffer covers; null without one.
    virtual CGRect rectInDocumentSpace() const;
    virtual void setRectInDocumentSpace(CGRect rect);
    CGPoint offsetToDocumentTopLeftCornerInDocumentSpace() const;
    virtual void setOffsetToDocumentTopLeftCornerInDocumentSpace(CGPoint offset);
    CGPoint origin() const { return rectInDocumentSpace().origin; }
    // Moves the rectangle and the tile anchor by the point's offset from the
    // origin rounded to whole pixels (halves away from zero): layers stay on
    // whole pixels, so a saved and reopened layer lies where it was.
    void setOrigin(CGPoint origin);
    // setOrigin for a layer whose readers show its pixels only within `shown`
    // (document space; empty: nowhere), as a clone's source is shown only where
    // the stroke's coverage cuts it out: the layer's own nodes are marked all
    // over, what reads them only there. It moves this layer's buffer alone,
    // not a drawable of its (which setOrigin moves with it).
    void setOriginShownOnlyWithin(CGPoint origin, CGRect shown);
    // The layer rectangle united with the document rectangle.
    CGRect mipmapRect() const;
    void updateMipmapBufferRect();
    virtual void updateTilesData();
    virtual void lockSize();
    virtual void unlockSize();

    // --- Content ---------------------------------------------------------------------------------
    // Cached; null for an empty layer, the document rectangle without a content buffer.
    CGRect contentBoundsInDocumentSpace();
    void updateContentBounds();
    void invalidateContentBounds() {
        cachedContentBounds_ = CGRectInfinite;
        bufferContentBounds_.reset();
    }
    // The content buffer's content bounds (null: none) behind the cached
    // content bounds, before they were cut to the buffer's rectangle; none
    // while they are not known.
    std::optional<CGRect> knownBufferContentBounds() const { return bufferContentBounds_; }
    // Caches the content bounds from the content buffer's, as a scan of every
    // tile would have found them.
    void setBufferContentBounds(CGRect bounds);
    void changed() override;
    virtual bool canBeTrimmed() const { unimplemented("canBeTrimmed"); }
    // Shrinks the rectangle to the content (clipped to the rectangle) united with the document.
    virtual void trim();
    // Copies the other layer's level-1 tiles into this layer's: all of them, or
    // only those at the tile locations given.
    void copyContentFromMerger(KivContentMerger& other, const std::vector<CGPoint>* locations = nullptr);
    virtual bool packContentCopy() const { return false; }
    // Whether the copy of a tile the other layer holds in RAM is made by the
    // CPU and kept in RAM, where CPU loops rework it next.
    virtual bool keepsContentCopyInRAM() const { return false; }

    // --- Moving ------------------------------------------------------------------------------------
    void startMoving();
    void endMoving();
    void cancelMoving() { moving_ = false; }
    bool isMoving() const { return moving_; }
    CGPoint moveDelta() const;
    CGPoint initialOriginBeforeMoving() const { return initialOriginBeforeMoving_; }
    void setInitialOriginBeforeMoving(CGPoint origin) { initialOriginBeforeMoving_ = origin; }

    // --- Geometry edits -------------------------------------------------------------------------------
    void resizeTo(CGSize size, int interpolation, float resolution) override;
    void transform(const KivPerspectiveTransform& transform, int interpolation) override;
    void offsetBy(CGPoint offset) override;
    void cropToRect(CGRect rect) override;
    virtual void startTransforming() { transforming_ = true; }
    virtual void endTransforming() { transforming_ = false; }
    virtual void applyTransforming() {}
    bool isTransforming() const { return transforming_; }
    void addFullUndo() override;
    void doFullUndoWithRect(CGRect rect, CGPoint offset);

protected:
    // The layer properties, then "lockPosition".
    void buildProperties() override;
    // The buffer of the content node; none before the kind made one.
    virtual std::shared_ptr<KivMipmapBuffer> contentMipmapBuffer() const { return nullptr; }
    void createMipmapNodes();
    // The content buffer takes the rectangle without a change mark.
    void setContentRectQuietly(CGRect rect);
    CGRect documentRect() const;

private:
    // The rectangle and the tile anchor of the layer moved to the origin.
    struct Placement {
        CGRect rect;
        CGPoint anchor;
    };
    Placement placementAtOrigin(CGPoint origin) const;
    // The content buffer takes the rectangle; what reads the layer is marked only within `shown`.
    void moveContentRect(CGRect rect, CGRect shown);

    std::array<NodePtr, 4> mipmapNodes_;
    bool cleanedUp_ = false;
    CGRect cachedContentBounds_ = CGRectInfinite;
    std::optional<CGRect> bufferContentBounds_;
    bool moving_ = false;
    CGPoint initialOrigin_{};
    CGPoint initialOriginBeforeMoving_{};
    bool transforming_ = false;
};
