#pragma once

#include "engine/brush/KivProcessingDrawable.h"
#include "platform/CGSize.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class KivBrushInterface;
class KivOperation2;
class KivPaintStroke;
class KivStorage2;

// The drawable of the wet paint and smudge tools: a brush that carries wet
// paint. The wet content, a small picture of the paint on the brush centred on
// the current dab, picks up the canvas under the dabs (less with more
// wetness) and is blended back into the layer's copy with every dab; the tool
// colour is deposited from a paint load that runs out along the stroke. In
// smudge-only mode no colour is laid: the layer is only smeared. The wet
// content and the remaining load carry over from one stroke to the next.
//
// The drawable owns the storages it makes (the wet content, its copy and the
// layer-below sample) and cleans them up; the source sample belongs to the
// tool and the pattern to the brush, so it only lets go of them. Main thread only.
class KivWetPaintDrawable : public KivProcessingDrawable {
public:
    // Registers the class under its name in the drawable classes.
    static void registerClass();

    void initWithImage(const std::shared_ptr<KivMergerImage>& image,
                       const std::shared_ptr<KivLoadContentMerger>& merger, int64_t format);
    ~KivWetPaintDrawable() override;
    void cleanup() override;

    // The next stroke starts with a full paint load.
    void loadPaint() { forcePaintLoad_ = true; }
    bool forcePaintLoad() const { return forcePaintLoad_; }
    float currentPaintLoadAmount() const { return currentPaintLoadAmount_; }

    // --- Settings the tool hands over -------------------------------------------------------------
    float wetness() const { return wetness_; }
    void setWetness(float value) { wetness_ = value; }
    float paintLoadAmount() const { return paintLoadAmount_; }
    void setPaintLoadAmount(float value) { paintLoadAmount_ = value; }
    float paintAmount() const { return paintAmount_; }
    void setPaintAmount(float value) { paintAmount_ = value; }
    float paintDuration() const { return paintDuration_; }
    void setPaintDuration(float value) { paintDuration_ = value; }
    bool paintAutoload() const { return paintAutoload_; }
    void setPaintAutoload(bool value) { paintAutoload_ = value; }
    bool brushAutoclean() const { return brushAutoclean_; }
    void setBrushAutoclean(bool value) { brushAutoclean_ = value; }
    bool smudgeOnly() const { return smudgeOnly_; }
    void setSmudgeOnly(bool value) { smudgeOnly_ = value; }
    bool paintPatternEnabled() const { return paintPatternEnabled_; }
    void setPaintPatternEnabled(bool value) { paintPatternEnabled_ = value; }
    int64_t patternBlending() const { return patternBlending_; }
    void setPatternBlending(int64_t value) { patternBlending_ = value; }
    const std::shared_ptr<KivStorage2>& patternStorage() const { return patternStorage_; }
    void setPatternStorage(std::shared_ptr<KivStorage2> storage) { patternStorage_ = std::move(storage); }
    float patternScale() const { return patternScale_; }
    void setPatternScale(float value) { patternScale_ = value; }
    float patternOpacity() const { return patternOpacity_; }
    void setPatternOpacity(float value) { patternOpacity_ = value; }
    float patternBrightness() const { return patternBrightness_; }
    void setPatternBrightness(float value) { patternBrightness_ = value; }
    float patternContrast() const { return patternContrast_; }
    void setPatternContrast(float value) { patternContrast_ = value; }
    bool patternInvert() const { return patternInvert_; }
    void setPatternInvert(bool value) { patternInvert_ = value; }
    // Kept for the tool; no wet operation reads them.
    bool paintColorsDynamics() const { return paintColorsDynamics_; }
    void setPaintColorsDynamics(bool value) { paintColorsDynamics_ = value; }
    bool paintFlowPerStrokeDynamics() const { return paintFlowPerStrokeDynamics_; }
    void setPaintFlowPerStrokeDynamics(bool value) { paintFlowPerStrokeDynamics_ = value; }
    int64_t auxStampBlending() const { return auxStampBlending_; }
    void setAuxStampBlending(int64_t value) { auxStampBlending_ = value; }
    // A canvas sample the tool took; the wet content starts from it instead of
    // the canvas when it is (re)initialised. The tool keeps it.
    const std::shared_ptr<KivStorage2>& sourceStorage() const { return sourceStorage_; }
    void setSourceStorage(std::shared_ptr<KivStorage2> storage) { sourceStorage_ = std::move(storage); }
    bool layerBelowStampStoragePrepared() const { return layerBelowStampStoragePrepared_; }
    void setLayerBelowStampStoragePrepared(bool prepared) { layerBelowStampStoragePrepared_ = prepared; }

    // --- Wet content ----------------------------------------------------------------------------------
    // The wet content's size for a dab: the tip's, or a square of 1.5 times its
    // larger side wherever the content must survive a turn of the dab (rounded
    // up to the parity of that side, so that it is centred on the dab).
    CGSize needeWetContentSizeForStroke(const KivPaintStroke& stroke) const;
    // A square of 1.5 times the larger side of the brush tip's scatter size.
    static CGSize needeWetContentSizeForBrush(const KivBrushInterface& brush);
    // The wet content, made anew (clear, not prepared) when the needed size changed.
    std::shared_ptr<KivStorage2> wetContentStorageForStroke(const KivPaintStroke& stroke);
    std::shared_ptr<KivStorage2> wetContentStorageCopyForStroke(const KivPaintStroke& stroke);
    void updateLayerBelowStampStorageWithStroke(const KivPaintStroke& stroke);
    void updateWetOperation();
    // Initialises the wet content, or lets it pick up the canvas under the dab.
    void wetStampStorageWithStroke(const KivPaintStroke& stroke);

    const std::shared_ptr<KivStorage2>& wetContentStorage() const { return wetContentStorage_; }
    const std::shared_ptr<KivStorage2>& layerBelowStampStorage() const { return layerBelowStampStorage_; }
    const std::shared_ptr<KivOperation2>& wetOperation() const { return wetOperation_; }

    // --- Kind hooks --------------------------------------------------------------------------------------
    // Where dabs are drawn straight into the tiles the copy of the layer is held
    // half-packed, as those dabs write it. Dabs drawn through a copy write plain
    // pixels over their own area only, so the tiles they meet stay plain.
    // Dabs laid by CPU loops read and write plain pixels: nothing is packed then.
    bool packContentCopy() const override { return drawsInPlace(); }
    // Where the dabs are laid by CPU loops on a software renderer, the layer's
    // tiles in RAM are copied in by the CPU and the copies stay in RAM, where
    // the loops read them, instead of being drawn into textures first.
    bool keepsContentCopyInRAM() const override;
    bool allowSortedDrawing() const override { return velocityBasedWetness(); }
    void updateDrawOperationWithSecondBrush(bool secondBrush) override;
    void updateFromToolPropertiesWithSecondBrush(bool secondBrush) override;
    void updateFromStrokeProperties(const KivPaintStroke& stroke, const NodePtr& finalizeNode) override;
    void prepareStroke(KivPaintStroke& stroke) override;

private:
    // The wet dabs and the pick-up are programs reading the framebuffer (not
    // where the dabs are laid by CPU loops, which read the pixels as they are).
    bool drawsInPlace() const { return framebufferReads() && !wetOnTheCPU(); }
    // The wet content, the canvas under it and the pick-up are kept in RAM and
    // worked by CPU loops: the dabs are laid on the CPU (smudge and wet paint
    // that deposits colour alike), and the pixels' format allows it.
    bool wetOnTheCPU() const;
    // The pick-up on the CPU: the canvas pixels of the area (the edge pixels
    // repeated beyond the document), read from the tiles as the CPU dabs left
    // them, copied over the wet content (its first pick-up) or mixed into it by
    // one minus the wetness, in RAM, rows split across the worker pool for a
    // large one. False when a tile cannot be read or the wet content cannot be
    // held in RAM; the wet content is then as it was.
    [[nodiscard]] bool pickUpOnTheCPU(CGRect area, KivStorage2& wet, bool initialise);
    // The dabs queued laid in bands of document rows, each band's pick-up (the
    // wet rows [first, end) through takeIn) following as soon as the rows it
    // reads (firstRead to lastRead for the area at originY, height rows) and
    // the wet rows it rewrites are done with; false, with nothing done, where
    // the dab batch cannot lay them so.
    [[nodiscard]] bool layDabsFollowedByPickUp(int originY, int height, int firstRead, int lastRead, double pixels,
                                               const std::function<void(int, int)>& takeIn);
    bool monoFamily() const { return !velocityBasedWetness() || smudgeOnly_; }
    // Whether the wet content is a rotation-proof square rather than the tip's size.
    bool squareWetContent(const KivPaintStroke& stroke) const;
    std::shared_ptr<KivStorage2> newWorkingStorage(CGSize size, const QString& name, bool packed) const;
    // The canvas under the area the CPU pick-up reads and the tiles holding it,
    // kept from dab to dab so that a pick-up allocates nothing.
    struct CanvasUnder;
    struct DeleteCanvasUnder {
        void operator()(CanvasUnder* under) const;
    };
    std::unique_ptr<CanvasUnder, DeleteCanvasUnder> canvasUnder_;
    static void replace(std::shared_ptr<KivStorage2>& slot, std::shared_ptr<KivStorage2> storage);
    // The wet content's turn and scale as last written into the draw
    // operation's parameters, and their revision right after.
    struct WrittenTurn {
        std::weak_ptr<KivOperation2> operation;
        uint64_t revision = 0;
        std::array<float, 3> values{};
    };
    WrittenTurn writtenTurn_;

    std::shared_ptr<KivStorage2> wetContentStorage_;
    std::shared_ptr<KivStorage2> layerBelowStampStorage_;
    std::shared_ptr<KivStorage2> wetContentStorageCopy_;
    std::shared_ptr<KivStorage2> sourceStorage_;
    std::shared_ptr<KivStorage2> patternStorage_;
    std::shared_ptr<KivOperation2> wetOperation_;
    std::shared_ptr<KivOperation2> sourceCopyOperation_;
    float currentPaintLoadAmount_ = 0;
    bool forcePaintLoad_ = true;
    bool layerBelowStampStoragePrepared_ = false;

    float wetness_ = 0;
    float paintLoadAmount_ = 0;
    float paintAmount_ = 0;
    float paintDuration_ = 0;
    bool paintAutoload_ = false;
    bool brushAutoclean_ = false;
    bool smudgeOnly_ = false;
    bool paintPatternEnabled_ = false;
    int64_t patternBlending_ = 0;
    float patternScale_ = 0;
    float patternOpacity_ = 0;
    float patternBrightness_ = 0;
    float patternContrast_ = 0;
    bool patternInvert_ = false;
    bool paintColorsDynamics_ = false;
    bool paintFlowPerStrokeDynamics_ = false;
    int64_t auxStampBlending_ = 0;
    bool cleanedUp_ = false;
};
