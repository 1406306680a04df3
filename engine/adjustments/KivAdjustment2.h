#pragma once

#include "engine/document/KivImage3.h"
#include "engine/document/KivProcessorMerger.h"

#include <QImage>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class KivColorPresetItem;
class KivHistogram;
class KivImage3;
class KivLoadContentMerger;
class KivOperation2;
class KivStorage2;

// An adjustment: one pixel operation in a node of its own, in one of two forms.
//
// As an adjustment layer it reads the composite of everything below it, runs
// its operation over it and is blended back over that composite by its
// opacity; it is saved with its type name and its values. As a quick
// adjustment it belongs to one raster layer for the length of an edit and is
// baked into that layer's tiles, inside the selection, as one undo step; it is
// never saved.
//
// Each kind names itself, its panel (none: applied at once) and its operation,
// and gives the CPU formula of its pixels (straight RGBA bytes), which the bake
// runs over the worker pool. Main thread only, apart from adjustRow().
class KivAdjustment2 : public KivProcessorMerger {
public:
    // A quick adjustment of the class on the raster layer.
    template <class T>
    static std::shared_ptr<T> makeQuick(const std::shared_ptr<KivImage3>& image,
                                        const std::shared_ptr<KivLoadContentMerger>& layer) {
        auto adjustment = std::make_shared<T>();
        adjustment->quick_ = true;
        adjustment->merger_ = layer;
        adjustment->initNew(image);
        return adjustment;
    }

    ~KivAdjustment2() override;

    // --- What each kind supplies
    virtual QString adjustmentName() const = 0;
    // The panel's name; empty for an adjustment applied at once.
    virtual QString controllerName() const = 0;
    virtual std::shared_ptr<KivOperation2> createAdjustmentOperation() const = 0;
    virtual void resetAdjustments() = 0;
    virtual bool needsColor() const { return false; }
    // Rewrites `count` straight RGBA pixels in place with the kind's formula.
    virtual void adjustRow(uint8_t* rgba, std::size_t count) const = 0;
    // Kinds that need the whole area at once (statistics over it) bake from one
    // RAM copy of the layer or of the selected rectangle.
    virtual bool singleStorageProcessing() const { return false; }
    // Before any row of such a bake: the straight RGBA pixels of the area (and
    // the selection's coverage of them, one byte a pixel, empty without one).
    virtual void prepareWithWholeArea(const KivStorage2& pixels, const std::vector<uint8_t>& coverage) {
        (void)pixels;
        (void)coverage;
    }
    // Touches on the canvas while the quick adjustment is edited.
    virtual void beginWithEvent(CGPoint location) { (void)location; }
    virtual void moveWithEvent(CGPoint location) { (void)location; }
    virtual void endWithEvent(CGPoint location) { (void)location; }

    // --- State
    bool isQuickAdjustment() const { return quick_; }
    const std::shared_ptr<KivLoadContentMerger>& merger() const { return merger_; }
    const NodePtr& adjustmentNode() const { return adjustmentNode_; }
    bool hasPreview() const { return !controllerName().isEmpty(); }
    bool isEditable() const { return hasPreview(); }

    // --- Merger
    bool isAdjustmentType() const override { return !quick_; }
    bool hasEffects() const override { return !quick_; }
    void commonInit() override;
    void initFromDictionary(const QVariantMap& dictionary, const std::shared_ptr<KivMergerImage>& image) override;
    QVariantMap dictionaryValue() override;
    MergerPtr copyWithImage(const std::shared_ptr<KivMergerImage>& image) const override;
    void cleanup() override;
    void connectNodes() override;
    void disconnectNodes() override;
    NodePtr realContentNode() override { return adjustmentNode_; }
    // The quick form's merge inputs: the adjusted pixels, or with a selection the
    // unadjusted ones outside it and the adjusted ones inside it, summed.
    NodePtr mergeInputNode1() override;
    NodePtr mergeInputNode2() override;
    KivOperationClassRef mergeNodeOperation() override;
    void setName(const QString& name) override;
    QString description() const override { return name(); }
    void updateOperationsParameters() override;

    // --- Editing
    // Marks the node and the parameters for a new pass and refreshes the canvas.
    void refresh();
    void prepareModalEditing();
    void cancelModalEditing();
    // The preview switch: a pass-through in the node, the operation kept aside.
    void hidePreview();
    void showPreview();
    // The tools' switch: either of the two, then the node drawn again and the
    // canvas refreshed at once; nothing while the graph is processing.
    void switchPreview(bool show);

    // --- Colour slot (adjustments that needsColor)
    const std::shared_ptr<KivColorPresetItem>& color() const { return color_; }
    // Refreshes when it is another colour object.
    void setColor(std::shared_ptr<KivColorPresetItem> color);
    const std::shared_ptr<KivColorPresetItem>& defaultColor() const { return defaultColor_; }

    // --- Bake
    // Writes the quick adjustment into its layer, mixed by the selection, as one
    // undo step titled with adjustmentName(). False (nothing written, no step)
    // for a layer that is not 8-bit RGBA or a failed read, and for a
    // single-storage bake whose copy the storage manager's limits refuse (an
    // alert says so).
    [[nodiscard]] bool applyQuickAdjustment();

    // --- Catalogue: rows {"title", "uniqId", "group"}
    static QVariantList getAllDicts();
    // Sections {"sectionTitle", "sectionItems"} by group; without the automatic
    // adjustments when adjustmentLayersOnly. Without sections: getAllDicts().
    static QVariantList getDictsWithSections(bool sections, bool adjustmentLayersOnly);

    // --- Histogram picture of what the adjustment works on (cached)
    QImage histogramImageWithType(int type, bool dark);
    void resetHistogram();

protected:
    // Adds a property from −limit to limit, 0 by default, in steps of 1, shown on a slider centred on 0.
    void addCentredProperty(const QString& key, const QString& title, float limit);
    // An on/off value (0 or 1, in steps of 1), which panels show as a check box.
    void addSwitchProperty(const QString& key, const QString& title);
    // The hue of a straight colour on the HSL hexagon, 0 to 1 (0 for a grey), in single precision as the GPU has it.
    static float hueOf(float r, float g, float b);
    // Hands the colour to the active tool, so that it and its colour controls show it.
    static void giveColorToActiveTool(const std::shared_ptr<KivColorPresetItem>& color);
    void buildProperties() override;

private:
    std::shared_ptr<KivImage3> documentImage() const;
    // The document's selection mask when the quick form is restricted to it.
    std::shared_ptr<KivLoadContentMerger> restrictingSelection() const;
    void createSelectionNodesIfNecessary();
    void restrictedTileMask(const KivLoadContentMerger& mask, CGRect rect, std::vector<uint8_t>& coverage) const;

    bool quick_ = false;
    std::shared_ptr<KivLoadContentMerger> merger_;
    NodePtr adjustmentNode_;
    // Quick form with a selection: the adjusted pixels inside it, the unadjusted ones outside.
    NodePtr quickAdjustmentSelectedNode_;
    NodePtr layerWithoutSelectionNode_;
    bool restrictedWiring_ = false;
    bool cleanedUp_ = false;
    std::shared_ptr<KivColorPresetItem> color_;
    std::shared_ptr<KivColorPresetItem> colorForCancel_;
    std::shared_ptr<KivColorPresetItem> defaultColor_;
    std::shared_ptr<KivHistogram> histogram_;
};
