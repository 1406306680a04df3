#pragma once

#include "engine/brush/KivCurve.h"
#include "engine/brush/KivStrokeDrawable.h"

#include <cstdint>
#include <memory>

class KivStorage2;

// The stroke drawable of the paint, pencil and brush-preview tools, and the
// base of the eraser, sponge and dodge-and-burn drawables. Its content holds
// the stroke in half floats; the aux drawable holds the second tip's coverage.
//
// A plain brush draws each dab in its colour straight into the content, which
// the blend operation of the stroke's blend mode merges over the layer. A wet
// brush, a second tip or a pattern laid once over the whole stroke put a
// finalize node between the two: the dabs then lay coverage only, and the
// finalize pass turns it into the stroke's colour and alpha (through the wet
// curve when wet, combined with the second tip's coverage, modulated by the
// pattern). The freehand tool sets the properties before every path.
class KivPaintDrawable : public KivStrokeDrawable {
public:
    // Registers the drawables of the painting tools by their class names
    // ("KivPaintDrawable", "KivEraserDrawable", "KivSpongeDrawable",
    // "KivDodgeBurnDrawable") with the document's drawable kinds.
    static void registerClasses();

    ~KivPaintDrawable() override;
    void cleanup() override;

    // --- Settings the tool hands over ------------------------------------------------------------
    int64_t paintBlendMode() const { return paintBlendMode_; }
    void setPaintBlendMode(int64_t mode) { paintBlendMode_ = mode; }
    bool paintWet() const { return paintWet_; }
    void setPaintWet(bool wet) { paintWet_ = wet; }
    bool paintPatternEnabled() const { return paintPatternEnabled_; }
    void setPaintPatternEnabled(bool enabled) { paintPatternEnabled_ = enabled; }
    // The pattern modulates each dab (true) or the finished stroke once (false).
    bool paintPatternEachStroke() const { return paintPatternEachStroke_; }
    void setPaintPatternEachStroke(bool each) { paintPatternEachStroke_ = each; }
    // Each dab carries its own colour (colour jitter or colour dynamics).
    bool paintColorsDynamics() const { return paintColorsDynamics_; }
    void setPaintColorsDynamics(bool dynamics) { paintColorsDynamics_ = dynamics; }
    // Kept for the tool; the drawables do not read it.
    bool paintFlowPerStrokeDynamics() const { return paintFlowPerStrokeDynamics_; }
    void setPaintFlowPerStrokeDynamics(bool perStroke) { paintFlowPerStrokeDynamics_ = perStroke; }
    int64_t patternBlending() const { return patternBlending_; }
    void setPatternBlending(int64_t blending) { patternBlending_ = blending; }
    int64_t auxStampBlending() const { return auxStampBlending_; }
    void setAuxStampBlending(int64_t blending) { auxStampBlending_ = blending; }
    // The pattern's pixels (the first component is read); none turns the pattern off.
    const std::shared_ptr<KivStorage2>& patternStorage() const { return patternStorage_; }
    void setPatternStorage(std::shared_ptr<KivStorage2> storage) { patternStorage_ = std::move(storage); }
    float patternScale() const { return patternScale_; }
    void setPatternScale(float scale) { patternScale_ = scale; }
    float patternOpacity() const { return patternOpacity_; }
    void setPatternOpacity(float opacity) { patternOpacity_ = opacity; }
    float patternBrightness() const { return patternBrightness_; }
    void setPatternBrightness(float brightness) { patternBrightness_ = brightness; }
    float patternContrast() const { return patternContrast_; }
    void setPatternContrast(float contrast) { patternContrast_ = contrast; }
    bool patternInvert() const { return patternInvert_; }
    void setPatternInvert(bool invert) { patternInvert_ = invert; }

    // The curve from stroke coverage to alpha when painting wet: half coverage
    // gives 0.75, full coverage only 0.6, so overlapping wet strokes never
    // reach full opacity. Made on first use and kept.
    KivCurve& wetCurve();

    // --- Kind hooks ---------------------------------------------------------------------------------
    bool cleanAfterBlit() const override { return true; }
    bool selectionCutsCurrentContent() const override { return false; }
    bool ditheringAllowed() const override { return true; }
    bool highQualityResizeAllowed() const override { return true; }
    bool allowSortedDrawing() const override { return true; }
    // The blend operation of the stroke's blend mode (normal for a number outside 2 to 27).
    KivOperationClassRef mergeNodeOperation() override;
    bool hasFinalizeNode() const override;
    // Dabs accumulate coverage through GL blending instead of a dab program.
    virtual bool useGLMonoOperation() const { return false; }
    void updateDrawOperationWithSecondBrush(bool secondBrush) override;
    void updateFromToolPropertiesWithSecondBrush(bool secondBrush) override;

protected:
    // Puts the pattern parameters (or the pattern switched off) on an operation.
    void applyPattern(KivOperation2& operation, bool on) const;

private:
    std::unique_ptr<KivCurve> wetCurve_;
    int64_t paintBlendMode_ = 0;
    bool paintWet_ = false;
    bool paintPatternEnabled_ = false;
    bool paintPatternEachStroke_ = false;
    bool paintColorsDynamics_ = false;
    bool paintFlowPerStrokeDynamics_ = false;
    int64_t patternBlending_ = 0;
    int64_t auxStampBlending_ = 0;
    std::shared_ptr<KivStorage2> patternStorage_;
    float patternScale_ = 0;
    float patternOpacity_ = 0;
    float patternBrightness_ = 0;
    float patternContrast_ = 0;
    bool patternInvert_ = false;
    bool cleanedUp_ = false;
};
