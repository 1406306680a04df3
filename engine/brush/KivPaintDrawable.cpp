/*
 * Configures the passes that draw a painted stroke from the settings the tool has handed over.
 * hasFinalizeNode decides whether one pass or two are in use, and
 * updateFromToolPropertiesWithSecondBrush follows that answer, sharing out pattern, colour and wet
 * settings between the draw operation and the finalize operation.
 * updateDrawOperationWithSecondBrush picks the class of the draw operation, which must exist
 * before the settings are written because it is dereferenced unchecked.
 */
#include "engine/brush/KivPaintDrawable.h"

#include "engine/brush/KivCurve.h"
#include "engine/brush/KivDodgeBurnDrawable.h"
#include "engine/brush/KivEraserDrawable.h"
#include "engine/brush/KivSpongeDrawable.h"
#include "engine/document/KivDrawableClass.h"
#include "engine/graph/KivBrushBlendOperation.h"
#include "engine/graph/KivDrawGLMonoOperation.h"
#include "engine/graph/KivDrawGLOneComponentOperation.h"
#include "engine/graph/KivDrawMonoFetchOperation.h"
#include "engine/graph/KivDrawMonoOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivStorage2.h"
#include "platform/GLES.h"

void KivPaintDrawable::registerClasses() {
    KivDrawableClass::registerMaker(QStringLiteral("KivPaintDrawable"), drawableClass<KivPaintDrawable>());
    KivDrawableClass::registerMaker(QStringLiteral("KivEraserDrawable"), drawableClass<KivEraserDrawable>());
    KivDrawableClass::registerMaker(QStringLiteral("KivSpongeDrawable"), drawableClass<KivSpongeDrawable>());
    KivDrawableClass::registerMaker(QStringLiteral("KivDodgeBurnDrawable"), drawableClass<KivDodgeBurnDrawable>());
}

// The call is qualified because a derived part is already destroyed here, so no override of
// cleanup could run. The flag skips the work if cleanup was called earlier.
KivPaintDrawable::~KivPaintDrawable() {
    if (!cleanedUp_) KivPaintDrawable::cleanup();
}

void KivPaintDrawable::cleanup() {
    if (cleanedUp_) return;
    // Set before anything is released, so a second or nested call returns at once.
    cleanedUp_ = true;
    KivStrokeDrawable::cleanup();
    // The pattern belongs to the brush; only the wet curve's table is the drawable's own.
    patternStorage_.reset();
    // A later call of wetCurve() would build the curve anew.
    wetCurve_.reset();
}

KivCurve& KivPaintDrawable::wetCurve() {
    if (!wetCurve_) {
        wetCurve_ = std::make_unique<KivCurve>();
        // Together with the points below the curve is not monotone: it climbs from 0.62 at 0.37 to
        // 0.75 at half coverage, then falls through 0.65 at 0.75 to 0.6 at full coverage.
        wetCurve_->setPoint(CGPointMake(1.0, 0.6), 1);
        wetCurve_->addPoint(CGPointMake(0.37, 0.62));
        wetCurve_->addPoint(CGPointMake(0.5, 0.75));
        wetCurve_->addPoint(CGPointMake(0.75, 0.65));
    }
    return *wetCurve_;
}

KivOperationClassRef KivPaintDrawable::mergeNodeOperation() {
    return KivBrushBlendOperation::classForBlending(static_cast<int>(paintBlendMode_));
}

bool KivPaintDrawable::hasFinalizeNode() const {
    // A pattern applied to each dab needs no second pass, as the draw operation handles it. Only
    // the switch is tested, not the storage: a pattern enabled without pixels still gets the
    // finalize pass, with the pattern turned off in it.
    return useGLMonoOperation() || paintWet_ || paintDualBrush() || (paintPatternEnabled_ && !paintPatternEachStroke_);
}

void KivPaintDrawable::updateDrawOperationWithSecondBrush(bool secondBrush) {
    // The order of the tests is the priority: the second tip's operation wins over GL blending,
    // which wins over framebuffer reads. With none of them the plain mono operation stays.
    KivOperationClassRef wanted = KivOperationClassRef::of<KivDrawMonoOperation>();
    if (secondBrush)
        wanted = KivOperationClassRef::of<KivDrawGLOneComponentOperation>();
    else if (useGLMonoOperation())
        wanted = KivOperationClassRef::of<KivDrawGLMonoOperation>();
    else if (framebufferReads())
        wanted = KivOperationClassRef::of<KivDrawMonoFetchOperation>();
    // An operation of the right class is kept along with the parameters it holds. A replacement
    // gets only its filtering here, so the tool's settings have to be written to it afterwards.
    if (wanted.isClassOf(drawOperation())) return;
    auto operation = wanted.createOperation();
    operation->setFiltering(GL_LINEAR);
    setDrawOperation(std::move(operation));
}

void KivPaintDrawable::applyPattern(KivOperation2& operation, bool on) const {
    if (!on) {
        operation.setAuxStorage(nullptr);
        operation.setAuxFiltering(GL_NEAREST);
        // Width 0 stands for no pattern. The other pattern parameters keep their last values and
        // are written again when the pattern is switched on.
        operation.setParameterIfChanged(KivParameterValue(0), KivParameterKey::patternWidth);
        return;
    }
    // Switching on requires a pattern storage, and the caller checks for one first.
    const KivStorage2& pattern = *patternStorage_;
    const float mipmapScale = pattern.mipmapScale();
    // Dividing by the storage's mipmap scale makes up for pixels held at reduced size: a pattern
    // scale of 1 with a mipmap scale of 0.5 gives 2. A scale of zero or less is ignored, which
    // also avoids dividing by zero.
    const float scale = mipmapScale > 0 ? patternScale_ / mipmapScale : patternScale_;
    operation.setAuxStorage(patternStorage_);
    operation.setAuxFiltering(GL_LINEAR);
    operation.setParameterIfChanged(KivParameterValue(static_cast<double>(pattern.width())), KivParameterKey::patternWidth);
    operation.setParameterIfChanged(KivParameterValue(static_cast<double>(pattern.height())), KivParameterKey::patternHeight);
    operation.setParameterIfChanged(KivParameterValue(scale), KivParameterKey::patternScale);
    operation.setParameterIfChanged(KivParameterValue(patternBrightness_), KivParameterKey::patternBrightness);
    operation.setParameterIfChanged(KivParameterValue(patternContrast_), KivParameterKey::patternContrast);
    operation.setParameterIfChanged(KivParameterValue(patternOpacity_), KivParameterKey::patternOpacity);
    operation.setParameterIfChanged(KivParameterValue(patternInvert_ ? 1 : 0), KivParameterKey::patternInvert);
    operation.setParameterIfChanged(KivParameterValue(static_cast<int>(patternBlending_)), KivParameterKey::patternBlending);
}

// Every call writes the tool's settings again: values the operations hold
// already are left alone, so that what was read of them holds.
void KivPaintDrawable::updateFromToolPropertiesWithSecondBrush(bool secondBrush) {
    const bool finalizes = hasFinalizeNode();
    // The finalize node is asked for only when the settings call for one; otherwise the pointer
    // stays null and the steps below skip that pass.
    const auto finalize = finalizes ? finalizeNode()->operation() : nullptr;
    KivOperation2& draw = *drawOperation();

    if (finalize) {
        finalize->setParameterIfChanged(KivParameterValue(paintWet_ ? 1 : 0), KivParameterKey::wet);
        // Without wet paint the table is detached, so one from an earlier wet stroke does not
        // linger.
        finalize->setAuxStorage2(paintWet_ ? wetCurve().storage() : nullptr);
        if (paintDualBrush())
            finalize->setParameterIfChanged(KivParameterValue(static_cast<int>(auxStampBlending_)), KivParameterKey::blending);
    }

    // A pattern switched on without pixels to read is no pattern at all.
    const bool pattern = paintPatternEnabled_ && patternStorage_;
    // At most one pass carries the pattern. The other is switched off explicitly, because it may
    // still hold the pattern from a stroke with different settings.
    if (pattern && paintPatternEachStroke_) {
        applyPattern(draw, true);
        if (finalize) applyPattern(*finalize, false);
    } else if (pattern) {
        if (finalize) applyPattern(*finalize, true);
        applyPattern(draw, false);
    } else {
        applyPattern(draw, false);
        if (finalize) applyPattern(*finalize, false);
    }

    // With a finalize pass, exactly one of the two operations applies the input colour. Dabs with
    // their own colours must take it while being drawn, since the finalize pass handles the whole
    // stroke at once; otherwise the dabs lay coverage and the finalize pass colours it.
    if (paintColorsDynamics_) {
        draw.setParameterIfChanged(KivParameterValue(1), KivParameterKey::applyInputColor);
        if (finalize) finalize->setParameterIfChanged(KivParameterValue(0), KivParameterKey::applyInputColor);
    } else if (finalize) {
        draw.setParameterIfChanged(KivParameterValue(0), KivParameterKey::applyInputColor);
        finalize->setParameterIfChanged(KivParameterValue(1), KivParameterKey::applyInputColor);
    } else {
        // With no finalize pass the draw operation is the only place left to apply the colour.
        draw.setParameterIfChanged(KivParameterValue(1), KivParameterKey::applyInputColor);
    }

    KivStrokeDrawable::updateFromToolPropertiesWithSecondBrush(secondBrush);
}
