#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>

class KivFilterable;
class KivImage3;
class KivLoadContentMerger;

// The document's filter edit: one filter at a time on an image's active raster
// layer, from its start (the filter tool active, undo registration off so the
// preview records nothing) through apply (registration back on just before the
// filter records its step) to its end or cancel. Each edit gives back exactly
// the registration it took and the event grouping it found, so an edit inside
// an outer group or an outer disabling leaves that alone. The edit remembers
// the last applied filter (its class and settings) for "Apply Last Filter".
// Main thread only.
class KivFilterEdit {
public:
    using FilterMaker =
        std::function<std::shared_ptr<KivFilterable>(std::shared_ptr<KivImage3>, std::shared_ptr<KivLoadContentMerger>)>;
    using CompletionHandler = std::function<void(bool failed)>;
    // Shows the progress alert of the kind, then runs the work (the shell's
    // progress request); without one the work runs at once.
    using ProgressPresenter = std::function<void(int kind, std::function<void()> work)>;

    static KivFilterEdit& shared();
    // The filters that can be started by class name (the catalogue's classes and Clear, Cut, Clear Inverted, Inpaint).
    static void registerFilter(const QString& className, FilterMaker maker);
    static void registerBuiltInFilters();
    // Lets the image's Edit > Clear, Cut and cropping to the selection run through the edit.
    static void installAsFilterRunner();

    void setProgressPresenter(ProgressPresenter presenter) { progressPresenter_ = std::move(presenter); }

    bool canStartFilter(const KivImage3& image) const;
    // 0 for a filter with a panel, else its applyPopup.
    int progressAlertTypeBeforeStart(const QString& className) const;
    // The name of a registered filter class; empty for an unknown one.
    QString nameOfFilterClass(const QString& className) const;
    // Starts the filter on the image's active raster layer; a filter without a
    // panel is applied and ended at once when applyWithoutPreview. False when
    // nothing was started.
    bool startFilter(const std::shared_ptr<KivImage3>& image, const QString& className, bool applyWithoutPreview);
    // The panel's OK: remembers the settings and the last filter, applies
    // (through the progress presenter when the filter asks for one), ends.
    void applyThenEndFilter();
    [[nodiscard]] bool applyFilter();
    void applyFilterWithCompletionHandler(CompletionHandler handler);
    void endFilter() { endFilter(true); }
    // The end without reactivating the previous tool (the filter tool's deactivation).
    void cancelFilter() { endFilter(false); }
    // Runs the given filter at once, as its own edit.
    bool quickFilter(const std::shared_ptr<KivImage3>& image, const std::shared_ptr<KivFilterable>& filter);

    bool isFiltering() const { return filterable_ != nullptr; }
    const std::shared_ptr<KivFilterable>& activeFilterable() const { return filterable_; }

    const QString& lastFilterClass() const { return lastFilterClass_; }
    bool canApplyLastFilter() const { return !lastFilterClass_.isEmpty(); }
    void applyLastFilter(const std::shared_ptr<KivImage3>& image);
    bool isApplyingLast() const { return applyingLast_; }
    void saveLastFilter();
    void rememberFilterSettings();

    // Forgets the last filter, the remembered settings and any running edit; for tests.
    void reset();

private:
    bool begin(const std::shared_ptr<KivImage3>& image, const std::shared_ptr<KivFilterable>& filter);
    void reenableUndo();
    void endFilter(bool activatePreviousTool);

    std::weak_ptr<KivImage3> image_;
    std::shared_ptr<KivFilterable> filterable_;
    QString filterClass_;
    bool registrationTaken_ = false;
    bool switchedTool_ = false;
    bool groupedByEvent_ = true;
    QString lastFilterClass_;
    bool applyingLast_ = false;
    std::map<QString, QVariantMap> rememberedSettings_;
    ProgressPresenter progressPresenter_;
};
