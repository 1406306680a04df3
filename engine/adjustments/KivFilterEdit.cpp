/*
 * Runs one filter edit at a time, from choosing the filter by class name to restoring the image's
 * normal state. begin() suspends undo registration and switches the tool; the edit then either
 * previews or applies at once, and endFilter() undoes that setup. Registration has to be back
 * before the filter applies, so that the change can be recorded for undo, and both apply methods
 * see to that. filterable_ identifies the current edit, and delayed work compares it with the
 * filter it was started for before going on.
 */
#include "engine/adjustments/KivFilterEdit.h"

#include "engine/adjustments/KivAddNoiseFilter.h"
#include "engine/adjustments/KivBlurSimpleFilter.h"
#include "engine/adjustments/KivBoxBlurFilter.h"
#include "engine/adjustments/KivBumpmapFilter.h"
#include "engine/adjustments/KivCheckerboardFilter.h"
#include "engine/adjustments/KivCircleWavesFilter.h"
#include "engine/adjustments/KivClearFilter.h"
#include "engine/adjustments/KivClearInvertedFilter.h"
#include "engine/adjustments/KivCutFilter.h"
#include "engine/adjustments/KivDiffuseFilter.h"
#include "engine/adjustments/KivEdgeDetectFilter.h"
#include "engine/adjustments/KivEdgeDetectSimpleFilter.h"
#include "engine/adjustments/KivEmbossFilter.h"
#include "engine/adjustments/KivFilterable.h"
#include "engine/adjustments/KivGaussianBlurFilter.h"
#include "engine/adjustments/KivHighPassFilter.h"
#include "engine/adjustments/KivInpaintFilter.h"
#include "engine/adjustments/KivMotionBlurFilter.h"
#include "engine/adjustments/KivOffsetFilter.h"
#include "engine/adjustments/KivPatternizeFilter.h"
#include "engine/adjustments/KivPinchFilter.h"
#include "engine/adjustments/KivPixelizeFilter.h"
#include "engine/adjustments/KivPolarCoordinatesFilter.h"
#include "engine/adjustments/KivRadialBlurFilter.h"
#include "engine/adjustments/KivSharpenFilter.h"
#include "engine/adjustments/KivSharpenSimpleFilter.h"
#include "engine/adjustments/KivStripesFilter.h"
#include "engine/adjustments/KivSurfaceBlurFilter.h"
#include "engine/adjustments/KivTwirlFilter.h"
#include "engine/adjustments/KivUnsharpMaskFilter.h"
#include "engine/adjustments/KivVignetteFilter.h"
#include "engine/adjustments/KivZoomBlurFilter.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivRequests.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "platform/UndoManager.h"

namespace {

const QString kFilterTool = QStringLiteral("KivFilterTool");

// The map is built on first use, so makers can be registered at any point of start-up. It is
// shared by the whole program and is not emptied by reset().
std::map<QString, KivFilterEdit::FilterMaker>& makers() {
    static std::map<QString, KivFilterEdit::FilterMaker> all;
    return all;
}

// Wraps a filter type's constructor in the common maker signature; the type must derive from
// KivFilterable and take an image and a layer.
template <class Filter>
KivFilterEdit::FilterMaker makerOf() {
    return [](std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer) {
        return std::static_pointer_cast<KivFilterable>(std::make_shared<Filter>(std::move(image), std::move(layer)));
    };
}

std::shared_ptr<KivToolsPresetContainer> tools() { return KivPresetManager::sharedInstance()->existingToolsContainer(); }

// Shows the filter's own reason if it gives one, otherwise a general sentence.
void reportFailure(const KivFilterable& filter) {
    const QString why = filter.refusal();
    KivRequestShowAlert(filter.name(), why.isEmpty() ? QStringLiteral("The filter could not be applied.") : why);
}

}  // namespace

KivFilterEdit& KivFilterEdit::shared() {
    static KivFilterEdit edit;
    return edit;
}

// Registering a name a second time replaces the earlier maker.
void KivFilterEdit::registerFilter(const QString& className, FilterMaker maker) { makers()[className] = std::move(maker); }

// These strings are the names startFilter() looks up. A filter missing here cannot be started by
// name, and its display name comes back empty.
void KivFilterEdit::registerBuiltInFilters() {
    registerFilter(QStringLiteral("KivGaussianBlurFilter"), makerOf<KivGaussianBlurFilter>());
    registerFilter(QStringLiteral("KivBlurSimpleFilter"), makerOf<KivBlurSimpleFilter>());
    registerFilter(QStringLiteral("KivBoxBlurFilter"), makerOf<KivBoxBlurFilter>());
    registerFilter(QStringLiteral("KivSurfaceBlurFilter"), makerOf<KivSurfaceBlurFilter>());
    registerFilter(QStringLiteral("KivMotionBlurFilter"), makerOf<KivMotionBlurFilter>());
    registerFilter(QStringLiteral("KivRadialBlurFilter"), makerOf<KivRadialBlurFilter>());
    registerFilter(QStringLiteral("KivZoomBlurFilter"), makerOf<KivZoomBlurFilter>());
    registerFilter(QStringLiteral("KivSharpenFilter"), makerOf<KivSharpenFilter>());
    registerFilter(QStringLiteral("KivSharpenSimpleFilter"), makerOf<KivSharpenSimpleFilter>());
    registerFilter(QStringLiteral("KivUnsharpMaskFilter"), makerOf<KivUnsharpMaskFilter>());
    registerFilter(QStringLiteral("KivHighPassFilter"), makerOf<KivHighPassFilter>());
    registerFilter(QStringLiteral("KivEdgeDetectFilter"), makerOf<KivEdgeDetectFilter>());
    registerFilter(QStringLiteral("KivEdgeDetectSimpleFilter"), makerOf<KivEdgeDetectSimpleFilter>());
    registerFilter(QStringLiteral("KivEmbossFilter"), makerOf<KivEmbossFilter>());
    registerFilter(QStringLiteral("KivBumpmapFilter"), makerOf<KivBumpmapFilter>());
    registerFilter(QStringLiteral("KivClearFilter"), makerOf<KivClearFilter>());
    registerFilter(QStringLiteral("KivCutFilter"), makerOf<KivCutFilter>());
    registerFilter(QStringLiteral("KivClearInvertedFilter"), makerOf<KivClearInvertedFilter>());
    registerFilter(QStringLiteral("KivTwirlFilter"), makerOf<KivTwirlFilter>());
    registerFilter(QStringLiteral("KivPinchFilter"), makerOf<KivPinchFilter>());
    registerFilter(QStringLiteral("KivPolarCoordinatesFilter"), makerOf<KivPolarCoordinatesFilter>());
    registerFilter(QStringLiteral("KivOffsetFilter"), makerOf<KivOffsetFilter>());
    registerFilter(QStringLiteral("KivCircleWavesFilter"), makerOf<KivCircleWavesFilter>());
    registerFilter(QStringLiteral("KivPixelizeFilter"), makerOf<KivPixelizeFilter>());
    registerFilter(QStringLiteral("KivAddNoiseFilter"), makerOf<KivAddNoiseFilter>());
    registerFilter(QStringLiteral("KivDiffuseFilter"), makerOf<KivDiffuseFilter>());
    registerFilter(QStringLiteral("KivInpaintFilter"), makerOf<KivInpaintFilter>());
    registerFilter(QStringLiteral("KivStripesFilter"), makerOf<KivStripesFilter>());
    registerFilter(QStringLiteral("KivCheckerboardFilter"), makerOf<KivCheckerboardFilter>());
    registerFilter(QStringLiteral("KivVignetteFilter"), makerOf<KivVignetteFilter>());
    registerFilter(QStringLiteral("KivPatternizeFilter"), makerOf<KivPatternizeFilter>());
}

void KivFilterEdit::installAsFilterRunner() {
    KivImage3::setFilterRunner([](KivImage3& image, const QString& className) {
        // The image must be owned by a shared pointer for shared_from_this() to work. Passing true
        // means that a filter without a preview is applied and ended within this call.
        shared().startFilter(image.shared_from_this(), className, true);
    });
}

bool KivFilterEdit::canStartFilter(const KivImage3& image) const { return image.hasActiveLayerTypeLayer(); }

int KivFilterEdit::progressAlertTypeBeforeStart(const QString& className) const {
    const auto found = makers().find(className);
    // The filter is built with neither image nor layer, just to be asked about itself. Filter
    // constructors, and the questions put to the filter here, therefore have to cope with null
    // pointers.
    const auto probe = found == makers().end() ? nullptr : found->second(nullptr, nullptr);
    // An unknown class and a filter with a preview both give 0, meaning no progress alert before
    // the start.
    return !probe || probe->hasPreview() ? 0 : probe->applyPopup();
}

QString KivFilterEdit::nameOfFilterClass(const QString& className) const {
    const auto found = makers().find(className);
    const auto probe = found == makers().end() ? nullptr : found->second(nullptr, nullptr);
    return probe ? probe->name() : QString();
}

bool KivFilterEdit::begin(const std::shared_ptr<KivImage3>& image, const std::shared_ptr<KivFilterable>& filter) {
    // All refusals come before the first change, so a false result leaves the image, its undo
    // manager and the tools untouched.
    if (!image || !filter || isFiltering() || !image->undoManager()) return false;
    image->deleteDrawableIfExists();
    UndoManager& undo = *image->undoManager();
    // The grouping mode is saved so that reenableUndo() can put back whatever was set before, not
    // a fixed default.
    groupedByEvent_ = undo.groupsByEvent();
    undo.setGroupsByEvent(false);
    undo.disableUndoRegistration();
    // Marks that registration is owed back, so that it is enabled exactly once for this disable.
    registrationTaken_ = true;
    image_ = image;
    filterable_ = filter;
    image->editState().filtering = true;
    // With no tool active (a command that put tools aside) there is none to switch from or back to.
    const auto container = tools();
    switchedTool_ = container && container->activeTool();
    if (switchedTool_) container->setActiveToolWithClassNameIfPresent(kFilterTool);
    return true;
}

bool KivFilterEdit::startFilter(const std::shared_ptr<KivImage3>& image, const QString& className,
                                bool applyWithoutPreview) {
    if (!image || isFiltering() || !canStartFilter(*image)) return false;
    const auto found = makers().find(className);
    if (found == makers().end()) return false;
    const auto filter = found->second(image, image->layerTypeActiveLayer());
    if (!filter) return false;
    const auto remembered = rememberedSettings_.find(className);
    // Restored before the edit begins, so the first preview already shows the settings last used
    // for this class.
    if (remembered != rememberedSettings_.end()) filter->restoreSettings(remembered->second);
    if (!begin(image, filter)) return false;
    // Set once begin() has succeeded; a refused start leaves the name as it was.
    filterClass_ = className;
    if (filter->hasPreview()) {
        filter->startPreview();
        // Helpers are added just when the filter tool could be switched to.
        if (switchedTool_) filter->addHelpers();
        image->updateCanvasContent();
    } else if (applyWithoutPreview) {
        // Has to come before endFilter(), which clears the class name that is saved here.
        saveLastFilter();
        (void)applyFilter();
        endFilter();
    }
    // True means the edit was started, not that the filter succeeded; a failed apply is reported
    // by an alert. A filter without a preview, started with applyWithoutPreview false, is still
    // open at this point and waits for the caller.
    return true;
}

// May be called repeatedly: an apply calls it first and endFilter() calls it again, but the flag
// lets just the first call through. A second enable would upset the balance with the single
// disable in begin().
void KivFilterEdit::reenableUndo() {
    const auto image = image_.lock();
    if (!registrationTaken_ || !image || !image->undoManager()) return;
    image->undoManager()->enableUndoRegistration();
    image->undoManager()->setGroupsByEvent(groupedByEvent_);
    registrationTaken_ = false;
}

bool KivFilterEdit::applyFilter() {
    // The local copy keeps the filter alive even if the edit ends during the apply.
    const auto filter = filterable_;
    if (!filter) return false;
    reenableUndo();
    const bool applied = filter->applyFilter();
    if (!applied) reportFailure(*filter);
    return applied;
}

// The handler receives true on failure, the reverse of what applyFilter() returns. It is not
// called if the edit has ended or been replaced by the time the apply finishes.
void KivFilterEdit::applyFilterWithCompletionHandler(CompletionHandler handler) {
    const auto filter = filterable_;
    if (!filter) return;
    reenableUndo();
    filter->applyFilterWithCompletionHandler([this, filter, handler = std::move(handler)](bool failed) {
        // An apply whose edit has ended meanwhile has nothing left to finish.
        if (filterable_ != filter) return;
        if (failed) reportFailure(*filter);
        if (handler) handler(failed);
    });
}

void KivFilterEdit::applyThenEndFilter() {
    const auto filter = filterable_;
    if (!filter) return;
    // Settings and class name are stored before the apply, so they are kept even if it fails, and
    // before endFilter() drops the filter and its name.
    rememberFilterSettings();
    saveLastFilter();
    if (!filter->hasPreview()) return;
    const int popup = filter->applyPopup();
    // A popup type of 0 means no progress display, so the apply runs to its end here. Other types
    // go through the completion handler, which ends the edit when the work is done.
    if (popup == 0) {
        (void)applyFilter();
        endFilter();
        return;
    }
    auto work = [this, filter] {
        // The presenter may run the work later; if the edit was cancelled or replaced meanwhile,
        // nothing is applied.
        if (filterable_ != filter) return;
        applyFilterWithCompletionHandler([this](bool) { endFilter(); });
    };
    if (progressPresenter_)
        progressPresenter_(popup, std::move(work));
    else
        work();
}

void KivFilterEdit::endFilter(bool activatePreviousTool) {
    // Emptied first, so a completion that arrives during the clean-up no longer finds its filter,
    // and a nested call returns at once. The local pointer keeps the filter alive for the steps
    // below.
    const auto filter = std::exchange(filterable_, nullptr);
    if (!filter) return;
    // A tiled apply still running is dropped with the edit.
    filter->cancel();
    filter->removeHelpers();
    filter->endPreview();
    const auto image = image_.lock();
    if (image) {
        // The filtering mark is cleared before the graph is brought up to date and the canvas
        // redrawn.
        image->editState().filtering = false;
        image->updateGraphIfNecessary();
        if (const auto& layer = filter->layer()) layer->dirtyAllMipmapNodes();
        image->updateCanvasContent();
    }
    // The previous tool comes back just if begin() switched away from one. With
    // activatePreviousTool false the current tool stays, and the flag is still cleared below so
    // that it cannot affect a later edit.
    if (activatePreviousTool && std::exchange(switchedTool_, false)) {
        if (const auto container = tools()) container->setActiveToolToPrevious();
    }
    switchedTool_ = false;
    // For an edit that ends without an apply this is where registration returns, after the preview
    // and the tool have been put back. After an apply it does nothing.
    reenableUndo();
    filterClass_.clear();
}

// Applies a ready-made filter in one call. It has no class name, so it becomes neither the last
// filter nor the owner of remembered settings.
bool KivFilterEdit::quickFilter(const std::shared_ptr<KivImage3>& image, const std::shared_ptr<KivFilterable>& filter) {
    if (!begin(image, filter)) return false;
    const bool applied = applyFilter();
    endFilter();
    return applied;
}

void KivFilterEdit::saveLastFilter() {
    if (filterable_ && filterable_->useAsLastFilter()) lastFilterClass_ = filterClass_;
}

void KivFilterEdit::rememberFilterSettings() {
    if (!filterable_) return;
    filterable_->rememberValues();
    // Settings are stored under the class name, so a filter that was started without one leaves no
    // entry.
    if (!filterClass_.isEmpty()) rememberedSettings_[filterClass_] = filterable_->settings();
}

void KivFilterEdit::applyLastFilter(const std::shared_ptr<KivImage3>& image) {
    if (lastFilterClass_.isEmpty()) return;
    applyingLast_ = true;
    startFilter(image, lastFilterClass_, true);
    // A filter without a preview has already been applied and ended by startFilter(). One with a
    // preview is still open here and is applied with its remembered settings, without waiting for
    // the user.
    if (isFiltering()) applyThenEndFilter();
    applyingLast_ = false;
}

void KivFilterEdit::reset() {
    // The edit is cancelled while image_ still leads to the image; once that is cleared,
    // reenableUndo() could no longer hand registration back.
    cancelFilter();
    image_.reset();
    lastFilterClass_.clear();
    rememberedSettings_.clear();
    KivProperties::resetRememberedValues();
    progressPresenter_ = nullptr;
    applyingLast_ = false;
}
