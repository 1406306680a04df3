#pragma once

#include "engine/brush/KivDrawnParts.h"
#include "engine/document/KivDrawableMerger.h"

#include <memory>
#include <optional>
#include <vector>

class KivImage3;
class KivStorage2;

// The temporary paint surface of one raster layer while a painting, retouching
// or fill tool is active: its own tiles (the stroke or fill being made), shown
// combined with the layer through its merge node (only inside the selection
// when there is one), and committed into the layer's tiles as one undo step
// titled with the layer's blit reason. The base of every drawable kind; the
// layer owns it (KivLoadContentMerger::addDrawableWithMode) and it refers back
// to the layer weakly.
//
// A commit is asked with blit() and made by doBlit(): the canvas that shows the
// document makes it after its next display. A document no canvas displays is
// committed at once, and a drawable removed from its layer with a commit still
// owed commits first, so that no painted stroke is ever lost. Main thread only.
class KivDrawable3 : public KivDrawableMerger {
public:
    using StoragePtr = std::shared_ptr<KivStorage2>;

    // The document's notification of drawn dabs; its object is {"blit": bool}.
    static const QString StrokeDidDrawNotification;  // "KivStrokeDidDraw"

    // The init step: content over the layer's rectangle united with the
    // document, clear, in the format.
    void initWithImage(const std::shared_ptr<KivMergerImage>& image,
                       const std::shared_ptr<KivLoadContentMerger>& merger, int64_t format);
    // A maker for KivLoadContentMerger::addDrawableWithMode of drawables of class T.
    template <class T>
    static KivLoadContentMerger::DrawableClass drawableClass() {
        return [](const std::shared_ptr<KivMergerImage>& image, const std::shared_ptr<KivLoadContentMerger>& layer,
                  int64_t format) -> std::shared_ptr<KivDrawableMerger> {
            auto drawable = std::make_shared<T>();
            drawable->initWithImage(image, layer, format);
            return drawable;
        };
    }
    ~KivDrawable3() override;
    // Releases the pixels once; later calls do nothing.
    void cleanup() override;

    // --- Kind hooks ----------------------------------------------------------------------------
    // Inside a selection the drawable's content replaces the layer's instead of
    // lying over it.
    virtual bool selectionCutsCurrentContent() const;
    // After a commit the drawable is cleared (true) or takes the layer's pixels again (false).
    virtual bool cleanAfterBlit() const;
    virtual bool cleanAuxAfterBlit() const { return cleanAfterBlit(); }
    // The operation of the merge node: input 1 the layer, input 2 the drawable.
    KivOperationClassRef mergeNodeOperation() override;
    // The node whose output is the drawable's finished content.
    virtual NodePtr processedMipmapNode() { return firstMipmapNode(); }
    QString description() const override;

    // --- Graph ------------------------------------------------------------------------------------
    NodePtr mergeInputNode1() override;
    NodePtr mergeInputNode2() override;
    void connectNodes() override;
    void disconnectNodes() override;
    // Passes the layer's transparency lock to the merge operation ("lockAlpha").
    void updateOperationsParameters() override;
    // Also when only the layer's parameters changed (its transparency lock).
    void updateParametersIfNecessary() override;

    // --- Commit -----------------------------------------------------------------------------------
    // Asks for a commit: posts "KivStrokeDidDraw" with {"blit": YES} on the
    // document's centre, and commits at once when no canvas displays the document.
    virtual void blit();
    // Makes the commit asked for: the layer's tiles listed for commit (all of
    // them when the list is unset) become the layer and drawable combined, as
    // one undo step, even when nothing changed; then the drawable is emptied
    // (or refilled with the layer). Nothing when no commit is owed.
    virtual void doBlit();
    bool blitPending() const { return blitPending_; }
    // The owed commit, made before the drawable leaves its layer.
    void finishPendingCommit() override;

    // The layer's level-1 tiles to commit at the next commit; unset means every tile.
    const std::optional<std::vector<StoragePtr>>& mergerContentStoragesToBlit() const {
        return mergerContentStoragesToBlit_;
    }
    void setMergerContentStoragesToBlit(std::optional<std::vector<StoragePtr>> storages) {
        mergerContentStoragesToBlit_ = std::move(storages);
    }

protected:
    MergerPtr instantiate() const override { unimplemented("instantiate"); }
    // The document as the full image, when it is one.
    std::shared_ptr<KivImage3> document() const;
    // The selection mask's level-1 mipmap node when the document has a selection with content.
    NodePtr selectionMaskNode() const;
    // Posts "KivStrokeDidDraw" with the blit flag on the document's centre.
    void postStrokeDidDraw(bool blit) const;
    std::optional<std::vector<StoragePtr>> mergerContentStoragesToBlit_;
    // Where the drawable's tiles hold paint, for a kind that notes every draw:
    // the commit then merges and empties only there.
    KivDrawnParts drawnParts_;

private:
    NodePtr selectableMergeNode();
    NodePtr selectableWithoutMergeNode();
    void commit();

    bool cleanedUp_ = false;
    bool blitPending_ = false;
    NodePtr selectableMergeNode_;
    NodePtr selectableWithoutMergeNode_;
};
