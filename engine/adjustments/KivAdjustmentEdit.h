#pragma once

#include <QString>

#include <functional>
#include <memory>

class KivAdjustment2;
class KivImage3;
class KivLoadContentMerger;

// The document's two adjustment edits, one at a time on one image.
//
// An adjustment layer is edited modally: its values are remembered at the
// start, undo registration is off while they change, OK records them as "Edit
// Adjustment Layer" (or leaves them inside the "Add" step of a layer the same
// command just added), and cancel puts them back and records nothing.
//
// A quick adjustment is made on the active raster layer and baked into it on
// OK as one undo step named after it; one without a panel is baked and ended
// at once. Cancel leaves the layer as it was.
//
// Each edit takes undo registration (and event grouping) once at its start and
// gives back exactly what it took. The host tool is made active for the edit
// and the previous one given back by OK and Cancel; the host tool's
// deactivation cancels without switching tools again. Main thread only.
class KivAdjustmentEdit {
public:
    using LayerMaker = std::function<std::shared_ptr<KivAdjustment2>(const std::shared_ptr<KivImage3>&)>;
    using QuickMaker = std::function<std::shared_ptr<KivAdjustment2>(const std::shared_ptr<KivImage3>&,
                                                                     const std::shared_ptr<KivLoadContentMerger>&)>;

    static KivAdjustmentEdit& shared();
    // Every built-in adjustment by class name, in the forms it takes, and the
    // layer types they are stored under ("invert", "levels", ...).
    static void registerBuiltInAdjustments();
    // A layer maker also makes the class available as a quick adjustment.
    static void registerAdjustment(const QString& className, LayerMaker layerMaker, QuickMaker quickMaker);
    // Whether the class is registered in that form (layer, or quick adjustment).
    static bool hasAdjustment(const QString& className, bool asLayer);

    // --- Adjustment layers
    bool canAddAdjustmentLayer(const KivImage3& image) const;
    // Adds the layer as one step "Add <name>" and starts its edit when it has a
    // panel; none for an unknown class or a document without an active layer.
    std::shared_ptr<KivAdjustment2> addAdjustmentLayer(const std::shared_ptr<KivImage3>& image, const QString& className);
    bool canEditAdjustmentLayer(const KivImage3& image) const;
    bool startEditingActiveAdjustmentLayer(const std::shared_ptr<KivImage3>& image, bool justAdded);
    bool isLayerAdjusting() const { return layerAdjustment_ != nullptr; }
    const std::shared_ptr<KivAdjustment2>& activeAdjustmentLayer() const { return layerAdjustment_; }
    void resetLayerAdjustment();
    // The panel's OK: records the values and ends the edit.
    void applyThenEndLayerAdjustment();
    // The panel's Cancel: puts the values back and ends the edit.
    void endLayerAdjustment() { cancelLayerEdit(true); }
    // The adjustment tool's deactivation: as Cancel, without switching tools.
    void cancelLayerAdjusting() { cancelLayerEdit(false); }

    // --- Quick adjustments
    bool canQuickAdjust(const KivImage3& image) const;
    bool startQuickAdjustment(const std::shared_ptr<KivImage3>& image, const QString& className);
    bool isQuickAdjusting() const { return quickAdjustment_ != nullptr; }
    const std::shared_ptr<KivAdjustment2>& activeQuickAdjustment() const { return quickAdjustment_; }
    void resetLayerQuickAdjustment();
    // The panel's OK: bakes and ends.
    void applyThenEndQuickAdjustment();
    [[nodiscard]] bool applyQuickAdjustment();
    void endQuickAdjustment() { endQuick(true); }
    // The quick tool's deactivation: ends unbaked, without switching tools.
    void cancelQuickAdjustment() { endQuick(false); }

    // Ends any running edit unapplied; for tests.
    void reset();

private:
    bool takeUndo(const std::shared_ptr<KivImage3>& image, bool stopGrouping);
    void giveUndoBack();
    void switchTo(const QString& toolClass);
    void switchBack(bool activatePreviousTool);
    void endLayerEdit(bool activatePreviousTool);
    void cancelLayerEdit(bool activatePreviousTool);
    void endQuick(bool activatePreviousTool);

    std::weak_ptr<KivImage3> image_;
    std::shared_ptr<KivAdjustment2> layerAdjustment_;
    std::shared_ptr<KivAdjustment2> quickAdjustment_;
    bool justAdded_ = false;
    bool registrationTaken_ = false;
    bool groupingTaken_ = false;
    bool groupedByEvent_ = true;
    bool switchedTool_ = false;
};
