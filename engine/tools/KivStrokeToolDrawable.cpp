/*
 * Passes the tool's stroke calls to one stroke drawable and uses the layer beside it for titling a
 * commit and for clearing. Both are held as shared pointers and checked once at creation, so the
 * methods use them without a test.
 */
#include "engine/tools/KivStrokeToolDrawable.h"

#include "engine/brush/KivStrokeDrawable.h"
#include "engine/document/KivLoadContentMerger.h"

std::shared_ptr<KivStrokeToolDrawable> KivStrokeToolDrawable::initWithLayer(
    const std::shared_ptr<KivLoadContentMerger>& layer, const std::shared_ptr<KivStrokeDrawable>& drawable) {
    if (!layer || !drawable) return nullptr;
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<KivStrokeToolDrawable>(new KivStrokeToolDrawable(layer, drawable));
}

void KivStrokeToolDrawable::drawStrokeArray(const KivPaintPath::Dabs& dabs, bool secondBrush, bool display,
                                            bool predicted) {
    drawable_->drawStrokeArray(dabs, secondBrush, display, predicted);
}

void KivStrokeToolDrawable::blitWithReason(const QString& reason) {
    // Set before the blit, so the reason is in place when the commit runs.
    layer_->setBlitReason(reason);
    drawable_->blit();
}

void KivStrokeToolDrawable::clearStroke() {
    layer_->clearDrawableAndRefresh();
    // After a clear the next dabs count as the start of a new stroke.
    drawable_->setFirstStroke(true);
}

void KivStrokeToolDrawable::updateDrawOperationWithSecondBrush(bool secondBrush) {
    drawable_->updateDrawOperationWithSecondBrush(secondBrush);
}

KivStrokeDrawable* KivStrokeToolDrawable::strokeDrawableOf(KivToolDrawable& drawable) {
    auto* stroke = dynamic_cast<KivStrokeToolDrawable*>(&drawable);
    return stroke ? stroke->drawable_.get() : nullptr;
}
