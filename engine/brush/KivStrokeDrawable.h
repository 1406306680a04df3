#pragma once

#include "engine/brush/KivDabBatch.h"
#include "engine/brush/KivDrawable3.h"
#include "platform/CGRect.h"
#include "platform/CGSize.h"

#include <QHash>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class KivOperation2;
class KivParameterDictionary;
class KivPaintStroke;
class KivTiledBuffer;

// A drawable that draws arrays of dabs into its tiles, one GPU draw per dab and
// tile, processed at once: the base of every brush-driven drawable. Each call
// marks the touched area dirty, lists the layer tiles it met for the next
// commit and posts "KivStrokeDidDraw" with {"blit": NO}, so that the canvas
// shows the dabs before the touch handler returns. An optional finalize node
// between the content and the merge node turns the accumulated coverage into
// the stroke's colour and alpha; a second tip draws into the aux drawable.
//
// Predicted dabs (drawn ahead of the pen to hide latency) are withdrawn before
// the next real dabs: the tiles they touch are saved into a pool of nine
// scratch tiles first and copied back. With the document's symmetry on, every
// dab gets a mirrored copy across the symmetry axis. Main thread only.
class KivStrokeDrawable : public KivDrawable3 {
public:
    using Dabs = std::vector<std::shared_ptr<KivPaintStroke>>;

    // How many tiles predicted dabs may touch between two real calls.
    static constexpr std::size_t kPredictedPoolSize = 9;

    void initWithImage(const std::shared_ptr<KivMergerImage>& image,
                       const std::shared_ptr<KivLoadContentMerger>& merger, int64_t format);
    ~KivStrokeDrawable() override;
    void cleanup() override;

    // --- Drawing ------------------------------------------------------------------------------
    // Draws the dabs of the main tip (secondBrush false) or of the second tip.
    // `display`: the canvas is told now (otherwise the notification is owed to
    // the next call that displays); `predicted`: the dabs are withdrawn again
    // before the next drawing.
    void drawStrokeArray(const Dabs& strokes, bool secondBrush, bool display, bool predicted);
    // Withdraws predicted dabs still on the tiles and forgets them (a revoked
    // stroke, a cleared drawable).
    void discardPredicted();

    bool firstStroke() const { return firstStroke_; }
    void setFirstStroke(bool first) { firstStroke_ = first; }
    bool willDisplay() const { return willDisplay_; }
    int32_t strokeNumber() const { return strokeNumber_; }
    bool paintDualBrush() const { return paintDualBrush_; }
    // Changing it rewires the finalize node at the next graph build.
    void setPaintDualBrush(bool dual);
    bool velocityBasedWetness() const { return velocityBasedWetness_; }
    void setVelocityBasedWetness(bool value) { velocityBasedWetness_ = value; }
    float paintOpacity() const { return paintOpacity_; }
    void setPaintOpacity(float opacity) { paintOpacity_ = opacity; }
    bool symmetryAllowed() const { return symmetryAllowed_; }
    void setSymmetryAllowed(bool allowed) { symmetryAllowed_ = allowed; }
    float dissolveSeed() const { return dissolveSeed_; }
    CGRect dirtyRect() const { return dirtyRect_; }
    CGRect secondBrushDirtyRect() const { return secondBrushDirtyRect_; }
    CGRect dirtyPredictedRect() const { return dirtyPredictedRect_; }
    bool drawingPredicted() const { return drawingPredicted_; }
    bool restorePredicted() const { return restorePredicted_; }

    const std::shared_ptr<KivOperation2>& drawOperation() const { return drawOperation_; }
    // The operation that draws each dab; its filtering now is what every dab
    // but a hard-edged one (which takes nearest) is drawn with.
    void setDrawOperation(std::shared_ptr<KivOperation2> operation);
    // The node "Drawable Finalize", made on demand with the operation the kind asks for.
    NodePtr finalizeNode();

    // --- Kind hooks -----------------------------------------------------------------------------
    virtual bool hasFinalizeNode() const { return false; }
    virtual bool allowSortedDrawing() const { return false; }
    virtual bool ditheringAllowed() const { return false; }
    virtual bool highQualityResizeAllowed() const { return false; }
    // 0: one input; 1: the drawable's content then the aux content; 2: the other way round.
    virtual int useDoubleInputFinalizeNode() const { return paintDualBrush_ ? 1 : 0; }
    virtual KivOperationClassRef finalizeNodeOperation() const;
    // Chooses the operation that draws one dab of the main or the second tip.
    virtual void updateDrawOperationWithSecondBrush(bool secondBrush);
    // Once per dab before its first drawing.
    virtual void prepareStroke(KivPaintStroke& stroke) { (void)stroke; }
    // Once per drawing call.
    virtual void updateFromToolPropertiesWithSecondBrush(bool secondBrush);
    // Once per dab (per dab and tile in tile order).
    virtual void updateFromStrokeProperties(const KivPaintStroke& stroke, const NodePtr& finalizeNode);
    // Lays the dab (its properties set) into the buffer's tiles itself, on the
    // CPU, in place of drawing it tile by tile; false to have it drawn. For
    // dabs that read pixels around them, which the tile-by-tile queue cannot lay.
    virtual bool layStrokeAcrossTiles(const KivPaintStroke& stroke, KivTiledBuffer& buffer) {
        (void)stroke;
        (void)buffer;
        return false;
    }

    // --- Graph and commit --------------------------------------------------------------------------
    NodePtr mergeInputNode2() override;
    void connectNodes() override;
    void disconnectNodes() override;
    void updateOperationsParameters() override;
    // Predicted paint is withdrawn before the canvas shows the stroke for its commit.
    void blit() override;
    // The commit; the saved tiles of predicted dabs are forgotten and the next dab starts a new stroke.
    void doBlit() override;
    void contentWillBeReset() override;

    // --- Symmetry ------------------------------------------------------------------------------------
    // The dabs followed by their mirrored copies when symmetry is on and allowed.
    Dabs strokesAfterApplyingSymmetryFromStrokes(const Dabs& strokes) const;
    bool symmetryApplies() const;
    // The dab mirrored across the document's symmetry axis.
    Dabs symmetryStrokesFromStroke(const KivPaintStroke& stroke) const;

    // --- Device ----------------------------------------------------------------------------------------
    // Whether dabs are drawn straight into their tiles by reading the
    // framebuffer; the device's answer unless set (tests draw both ways).
    bool framebufferReads() const;
    void setFramebufferReads(std::optional<bool> reads) { framebufferReads_ = reads; }
    // Whether dabs are laid by CPU loops into RAM copies of the tiles (sent up to
    // their textures once per call) instead of drawn by the GPU: on a software
    // renderer unless set (tests take both paths).
    bool dabsOnTheCPU() const;
    void setDabsOnTheCPU(std::optional<bool> onTheCPU) { dabsOnTheCPU_ = onTheCPU; }

protected:
    // The CPU dabs of the current call and the RAM pixels of the tiles they are laid into.
    KivDabBatch& dabBatch() { return *dabBatch_; }
    std::shared_ptr<KivOperation2> copyOperation();
    std::shared_ptr<KivStorage2> drawInputStorageCopy();
    std::shared_ptr<KivStorage2> drawOutputStorage();

private:
    // Drawing orders and single dabs.
    // The call's dabs prepared for drawing, with their symmetric copies where symmetry is on:
    // the list given, or the drawable's own list of copies (valid until the next call).
    const Dabs& prepareStrokes(const Dabs& strokes, bool secondBrush);
    void prepareStrokeIfNecessary(KivPaintStroke& stroke);
    bool useSortedDrawingWithStroke(const Dabs& strokes, KivTiledBuffer& buffer) const;
    void drawStrokes(const Dabs& strokes, KivTiledBuffer& buffer, bool secondBrush);
    void drawSortedStrokes(const Dabs& strokes, KivTiledBuffer& buffer, bool secondBrush);
    CGRect drawStroke(KivPaintStroke& stroke, KivTiledBuffer& buffer);
    void drawStrokeOnStorage(KivPaintStroke& stroke, const std::shared_ptr<KivStorage2>& tile);
    void drawMarginStroke(KivPaintStroke& stroke, const std::shared_ptr<KivStorage2>& tile, CGRect source,
                          KivTiledBuffer& buffer);
    void setInputStorageForTile(const std::shared_ptr<KivStorage2>& tile, bool inPlace);
    // The placed dab into the tile: queued for the CPU loops when they can lay it,
    // else drawn now by the draw operation (after the dabs queued before it).
    void drawPlacedStroke(const std::shared_ptr<KivStorage2>& tile, bool inPlace);
    static CGRect boundsOfStroke(const KivPaintStroke& stroke);
    void placeStroke(const KivPaintStroke& stroke, CGPoint origin);
    std::shared_ptr<KivStorage2> scratchStorage(std::shared_ptr<KivStorage2>& slot, const QString& name);
    void notifyDrawn(bool display);
    // One tile's pixels into another of the same size, with the copy operation.
    void copyTile(const std::shared_ptr<KivStorage2>& from, const std::shared_ptr<KivStorage2>& to);

    // Predicted dabs.
    void initPredictiveIfNeeded();
    // Saves the tile before a predicted dab touches it; false when the pool is full.
    bool saveStorageBeforePredictedDrawIfNecessary(const std::shared_ptr<KivStorage2>& tile);
    void restoreBelowPredictiveStoragesIfNecessary();
    void forgetPredicted();

    CGRect dirtyRect_ = CGRectNull;
    CGRect secondBrushDirtyRect_ = CGRectNull;
    float dissolveSeed_ = 0;
    bool displayOwed_ = false;
    std::shared_ptr<KivStorage2> drawInputStorageCopy_;
    std::shared_ptr<KivStorage2> drawOutputStorage_;
    CGSize scratchSize_ = CGSizeMake(512, 512);
    std::shared_ptr<KivOperation2> copyOperation_;
    // Kept from call to call so that a call allocates no lists of its own.
    Dabs symmetricStrokes_;
    std::vector<CGRect> sortedBounds_;
    // The tiles under the dab being drawn, emptied after it.
    std::vector<std::shared_ptr<KivStorage2>> dabTiles_;
    NodePtr drawingFinalizeNode_;
    bool drawingPredicted_ = false;
    bool restorePredicted_ = false;
    // A predicted call that found the pool full draws nothing more until the next real call.
    bool predictionStopped_ = false;
    CGRect dirtyPredictedRect_ = CGRectNull;
    std::array<std::shared_ptr<KivStorage2>, kPredictedPoolSize> belowPredictiveStorages_{};
    std::vector<int64_t> belowPredictiveIdentifiers_;
    std::vector<int64_t> belowPredictiveUsedIdentifiers_;
    QHash<int64_t, std::shared_ptr<KivStorage2>> belowPredictivePairs_;
    bool firstStroke_ = true;
    bool willDisplay_ = false;
    int32_t strokeNumber_ = 0;
    bool paintDualBrush_ = false;
    bool velocityBasedWetness_ = false;
    std::shared_ptr<KivOperation2> drawOperation_;
    // The filtering the draw operation was set with, given back after a hard-edged dab.
    int drawFiltering_ = 0;
    NodePtr finalizeNode_;
    float paintOpacity_ = 1.0f;
    bool symmetryAllowed_ = false;
    std::optional<bool> framebufferReads_;
    std::optional<bool> dabsOnTheCPU_;
    // Shared with the merge operation, which reads the copies of the tiles it keeps.
    std::shared_ptr<KivDabBatch> dabBatch_ = std::make_shared<KivDabBatch>();
    // The merge operation last given the lookup of the batch's pixels.
    std::weak_ptr<KivOperation2> ramPixelsGivenTo_;
    // The draw operation's dab settings, read at a call's first dab. Without a
    // pattern they are kept for the next calls while the operation, its
    // dictionary (its own) and the writes to it stay the same.
    std::optional<KivDabRasterizer::Settings> dabSettings_;
    struct SettingsSource {
        const KivParameterDictionary* dictionary = nullptr;
        uint64_t revision = 0;
    };
    SettingsSource dabSettingsSource_;
    bool dabSettingsHold() const;
    // What a call last set on the merge's or the finalize's parameters (the
    // stroke's opacity and dissolve seed, or the finalize's alpha): while the
    // operation, its dictionary (its own) and the writes to it stay the same,
    // those values are still set and the next call does not look them up again.
    struct ParametersSet {
        std::weak_ptr<KivOperation2> operation;
        SettingsSource source;
        uint32_t alpha = 0, seed = 0;
    };
    ParametersSet mergeParametersSet_, finalizeParametersSet_;
    static bool stillSet(const ParametersSet& set, const std::shared_ptr<KivOperation2>& operation, float alpha,
                         float seed);
    static void noteSet(ParametersSet& set, const std::shared_ptr<KivOperation2>& operation, float alpha, float seed);
    // The device's answers, asked once a call instead of once a dab and tile.
    struct CallDevice {
        bool framebufferReads = false;
        bool onTheCPU = false;
    };
    CallDevice callDevice_;
    bool cleanedUp_ = false;
};
