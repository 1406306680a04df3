/*
 * Carries a gradient from the first touch to pixels on the active layer. The settings and the
 * dots' positions are copied into the layer's drawable as they change, and the drawable shows the
 * preview and makes the final blit. The line doubles as the gesture's state: no line means idle,
 * one point means a marked start, and two points mean the next lift commits. Commit and cancel
 * both end in finish(), which returns the tool to idle.
 */
#include "engine/tools/KivGradientFillTool.h"

#include "engine/tools/KivBlackToWhiteGradient.h"
#include "engine/tools/KivDotHelper.h"
#include "engine/tools/KivEvent.h"
#include "engine/tools/KivFillToolSupport.h"
#include "engine/tools/KivLineHelper.h"
#include "engine/tools/KivToolDocument.h"
#include "engine/tools/KivToolOptions.h"

#include "engine/brush/KivGradientDrawable.h"
#include "engine/brush/KivGradientItem.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/properties/KivProperties.h"
#include "platform/CGRect.h"

const KivToolClass& KivGradientFillTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivGradientFillTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivGradientFillTool>()); },
        &KivTool::itemClass(), static_cast<qint64>(KivToolType::GradientFill), QStringLiteral("gradientfill"));
    return c;
}

void KivGradientFillTool::buildProperties() {
    KivTool::buildProperties();
    // The option names are the property keys that updateParametersOfDrawable reads, so a renamed
    // option has to be renamed there as well.
    KivAddToolOptions(*properties(),
                      {{"opacity", "Opacity", KivToolOption::Percent, 0, 1, 1, 0.05f, nullptr, false},
                       {"blending", "Blend Mode", KivToolOption::Choice, 1, 27, 1, 0, "layerBlendingsContainer"},
                       {"shape", "Shape", KivToolOption::Choice, 1, 6, 1, 0, "gradientShapesContainer"},
                       {"repeat", "Repeat", KivToolOption::Choice, 1, 3, 1, 0, "gradientRepeatsContainer"},
                       {"invert", "Invert", KivToolOption::Choice, 0, 1, 0, 0, nullptr, false},
                       {"dither", "Dither", KivToolOption::Choice, 0, 1, 1, 0, nullptr, false},
                       {"preview", "Preview", KivToolOption::Choice, 0, 1, 1, 0, nullptr, false},
                       {"lockTransparency", "Lock Transparency", KivToolOption::Choice, 0, 1, 0, 0, nullptr, false}});
}

// Activation ------------------------------------------------------------------------------------------

void KivGradientFillTool::activate() {
    KivTool::activate();
    // No dots exist yet at this point, so this loads the settings and gradient but leaves the
    // drawable hidden.
    if (KivFillToolSupport::activeLayer()) updateParametersOfDrawable(true);
}

void KivGradientFillTool::deactivate() {
    KivTool::deactivate();
    // A line still in progress is dropped without being applied.
    removeHelpersIfExist();
}

// Each helper is taken off the canvas before its pointer is cleared. The null line is what lets
// beginWithEvent start afresh.
void KivGradientFillTool::removeHelpersIfExist() {
    if (lineHelper_) removeHelper(lineHelper_);
    if (startDotHelper_) removeHelper(startDotHelper_);
    if (endDotHelper_) removeHelper(endDotHelper_);
    lineHelper_.reset();
    startDotHelper_.reset();
    endDotHelper_.reset();
}

std::shared_ptr<KivGradientItem> KivGradientFillTool::currentGradient() const {
    // The cast yields null both for no gradient and for an object of another kind, so either falls
    // through to the defaults. The last fallback is built on the spot, so the result is never
    // null.
    if (auto own = std::dynamic_pointer_cast<KivGradientItem>(gradient())) return own;
    if (auto installed = KivGradientItem::defaultGradient()) return installed;
    return std::make_shared<KivBlackToWhiteGradient>();
}

void KivGradientFillTool::updateParametersOfDrawable(bool withGradient) {
    const auto drawable = KivFillToolSupport::activeDrawable<KivGradientDrawable>();
    const auto& own = properties();
    if (!drawable || !own) return;
    drawable->setOpacity(own->floatForKey(QStringLiteral("opacity")));
    drawable->setBlendMode(own->integerForKey(QStringLiteral("blending")));
    drawable->setShape(own->integerForKey(QStringLiteral("shape")));
    drawable->setRepeat(own->integerForKey(QStringLiteral("repeat")));
    drawable->setInvert(own->boolForKey(QStringLiteral("invert")));
    drawable->setDither(own->boolForKey(QStringLiteral("dither")));
    // Without dots both ends are zero, which does not show because the gradient is hidden below in
    // that case.
    drawable->setPoint1(startDotHelper_ ? startDotHelper_->locationInDocumentSpace() : CGPointZero);
    drawable->setPoint2(endDotHelper_ ? endDotHelper_->locationInDocumentSpace() : CGPointZero);
    drawable->setLockTransparency(own->boolForKey(QStringLiteral("lockTransparency")));
    // Both dots must exist, so calling this after they are removed is enough to turn the preview
    // off.
    drawable->setShowGradient(startDotHelper_ && endDotHelper_ && own->boolForKey(QStringLiteral("preview")));
    // Moves pass false here to avoid looking up and handing over an unchanged gradient at each
    // step.
    if (withGradient)
        if (const auto item = currentGradient()) drawable->setGradientItem(item);
    // Refreshing last lets the drawable redraw once with the whole set of values.
    drawable->refresh();
}

// Gestures --------------------------------------------------------------------------------------------

void KivGradientFillTool::beginWithEvent(const std::shared_ptr<KivEvent>& event) {
    if (!event) return;
    const auto document = KivToolDocument::active();
    if (document) document->configureDynamicGuidesForHandle();
    event->updateSnappedLocation();
    // The gradient is handed over once per touch; the updates that follow during the drag send
    // only settings and ends.
    updateParametersOfDrawable(true);
    const CGPoint location = event->snappedLocation();
    if (!lineHelper_) {
        lineHelper_ = std::make_shared<KivLineHelper>();
        addHelper(lineHelper_);
        // Just one point is added, which is how endWithEvent tells a tap from a drag.
        lineHelper_->addPoint(location);
        startDotHelper_ = std::make_shared<KivDotHelper>();
        endDotHelper_ = std::make_shared<KivDotHelper>();
        for (const auto& dot : {startDotHelper_, endDotHelper_}) {
            // The dots only mark the ends and are positioned by this code, so they can't be
            // dragged themselves.
            dot->setMovable(false);
            addHelper(dot);
            dot->setLocationInDocumentSpace(location);
        }
    } else if (lineHelper_->numberOfPoints() == 1) {
        // A touch after a tap supplies the second point, so lifting commits even without a move: a
        // tap at (10, 10) and then a touch at (50, 10) paints between those two places.
        lineHelper_->addPoint(location);
        if (endDotHelper_) endDotHelper_->setLocationInDocumentSpace(location);
        updateParametersOfDrawable(false);
    }
}

void KivGradientFillTool::mouseMoveOrDragWithEvent(const std::shared_ptr<KivEvent>& event) {
    if (!event || !lineHelper_) return;
    const CGPoint location = event->snappedLocation();
    // Mouse movement also arrives here, so after a tap the end can follow the pointer before the
    // next press. That press then finds two points and leaves the line as it is.
    if (lineHelper_->numberOfPoints() == 1) lineHelper_->addPoint(location);
    lineHelper_->moveLastPointTo(location);
    // The drawable takes its end from the dot, not the line, so the dot must move before the
    // update below.
    if (endDotHelper_) endDotHelper_->setLocationInDocumentSpace(location);
    if (const auto document = KivToolDocument::active()) {
        const CGPoint end = endDotHelper_ ? endDotHelper_->locationInDocumentSpace() : location;
        document->updateDynamicGuidesWithRect(CGRectMake(end.x, end.y, 0, 0));
    }
    updateParametersOfDrawable(false);
}

void KivGradientFillTool::endWithEvent(const std::shared_ptr<KivEvent>& event) {
    (void)event;
    // A touch that did not move leaves the start marked for the next touch.
    if (!lineHelper_ || lineHelper_->numberOfPoints() == 1) return;
    // Applying must come first, because finish() removes the dots and resets the drawable's ends
    // to zero.
    apply();
    finish();
    if (const auto document = KivToolDocument::active()) {
        document->resetDynamicGuides();
        document->fullRefreshSynchronously();
    }
}

void KivGradientFillTool::apply() {
    // The ends are not copied here; the drawable uses those from the last update, so that must
    // have run after the last change to the dots.
    const auto drawable = KivFillToolSupport::activeDrawable<KivGradientDrawable>();
    const auto layer = KivFillToolSupport::activeLayer();
    if (!drawable || !layer) return;
    // With "Preview" off the drawable is still hidden, so it is shown and refreshed before the
    // blit.
    drawable->setShowGradient(true);
    layer->updateSizeIfNecessary();
    drawable->refresh();
    layer->setBlitReason(name());
    drawable->blit();
    // The commit is made before the gradient is hidden again.
    drawable->finishPendingCommit();
    drawable->setShowGradient(false);
}

void KivGradientFillTool::finish() {
    // The dots go first so that the update finds none and hides the gradient.
    removeHelpersIfExist();
    updateParametersOfDrawable(false);
}

// Keys and changes ------------------------------------------------------------------------------------

QVariantList KivGradientFillTool::keyCommands() const {
    return {QVariant(QVariantList{int(CancelKey), NoModifierKeyCommand, QString()})};
}

bool KivGradientFillTool::keyDown(int key) {
    // Escape with no line in progress returns false, like any other key.
    if (key != CancelKey || !lineHelper_) return false;
    finish();
    return true;
}

void KivGradientFillTool::propertyChanged(const std::optional<QString>& key) {
    static const QStringList previewed{"opacity", "blending", "shape", "repeat", "invert", "dither", "lockTransparency"};
    // A change without a key, or while the tool is inactive, skips the drawable but still reaches
    // the base class.
    if (key && isActive() && previewed.contains(*key)) updateParametersOfDrawable(false);
    KivTool::propertyChanged(key);
}

void KivGradientFillTool::objectChanged(const QString& name) {
    KivTool::objectChanged(name);
    if (isActive() && name == QLatin1String("gradient")) updateParametersOfDrawable(true);
}

void KivGradientFillTool::childObjectOrPropertyChanged() {
    // The change may lie inside the gradient itself, so it is handed over again, but only while a
    // line is being drawn.
    if (lineHelper_) updateParametersOfDrawable(true);
    KivTool::childObjectOrPropertyChanged();
}
