#pragma once

#include "engine/document/KivLoadContentMerger.h"

// The base of the paint surfaces a raster layer shows over itself while a
// painting, retouching or fill tool is active: the drawable, composited over the
// layer's content through its merge node (normal blending unless a kind chooses
// otherwise), and its auxiliary buffer, which has no merge node. The brush
// engine derives its drawables from it.
class KivDrawableMerger : public KivLoadContentMerger {
public:
    // The init step: a buffer over the layer's rectangle in the format, then the layer link.
    void initWithLayer(const std::shared_ptr<KivMergerImage>& image, const std::shared_ptr<KivLoadContentMerger>& layer,
                       int64_t format);
    void cleanup() override;

    bool hasEffects() const override { return false; }
    bool hasMergeNode() const override { return !isAuxDrawable(); }
    bool isDrawableContentType() const override { return !isAuxDrawable(); }
    bool isDrawableOrAuxDrawableContentType() const override { return true; }
    // The auxiliary buffer of a drawable rather than the drawable itself.
    virtual bool isAuxDrawable() const { return false; }

    std::shared_ptr<KivLoadContentMerger> layer() const { return layer_.lock(); }
    int drawableMode() const { return drawableMode_; }
    void setDrawableMode(int mode) { drawableMode_ = mode; }
    const std::shared_ptr<KivDrawableMerger>& auxDrawable() const { return auxDrawable_; }
    // A plain auxiliary buffer of the format over the same rectangle; kinds may make their own.
    virtual void addAuxDrawableWithFormat(int64_t format);
    // Whether a user of the auxiliary buffer (the clone tools' source) has filled it.
    bool contentLoaded() const { return contentLoaded_; }
    void setContentLoaded(bool loaded) { contentLoaded_ = loaded; }
    // Makes a commit the drawable still owes into its layer; the layer calls it
    // before it removes the drawable.
    virtual void finishPendingCommit() {}
    // The drawable's pixels are about to be cleared or replaced from outside
    // (a cleared drawable, an undone commit): what it kept of them is stale.
    virtual void contentWillBeReset() {}

    // The layer's own content below the drawable's.
    NodePtr mergeInputNode1() override;
    KivOperationClassRef mergeNodeOperation() override;
    void connectNodes() override;
    void disconnectNodes() override;

protected:
    MergerPtr instantiate() const override { return std::make_shared<KivDrawableMerger>(); }

private:
    std::weak_ptr<KivLoadContentMerger> layer_;
    int drawableMode_ = 1;
    std::shared_ptr<KivDrawableMerger> auxDrawable_;
    bool contentLoaded_ = false;
};
