#pragma once

#include "engine/properties/KivPropertiesDelegate.h"
#include "engine/properties/KivUnit.h"
#include "engine/tools/KivImageHelperDelegate.h"
#include "platform/CGRect.h"
#include "platform/Color.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KivFilterPreview;
class KivImage3;
class KivImageHelper;
class KivTool;
class KivLoadContentMerger;
class KivOperation2;
class KivProperties;
class KivProperty;
class KivStorage2;
class KivTiledBuffer;

// A filter on one raster layer: its operation rewrites the layer inside the
// selection (outside it with invertSelection), keeping the layer's alpha when
// its transparency is locked unless the filter ignores the lock. Soft
// selection edges mix filtered and unfiltered pixels in proportion.
//
// Applying computes every tile of the layer from the unfiltered pixels around
// it and writes the results back at the end as one undo step titled with the
// filter's name. With a completion handler one tile is computed per main-queue
// turn and "MVProgressUpdate" is posted before each (0 … (n − 1)/n).
//
// A filter with a centre puts a pivot on the canvas through the active tool
// when its edit starts; dragging it, or touching anywhere on the canvas,
// moves the centre, and a centre typed on the panel moves the pivot.
//
// A filter's values are a property set, built on first use: each value with
// its range, step, unit and default, which the panel shows as its rows. A new
// filter starts with the values its class had when one was last applied in
// the running program; handles on the canvas start afresh.
class KivFilterable : public std::enable_shared_from_this<KivFilterable>,
                      public KivImageHelperDelegate,
                      public KivPropertiesDelegate {
public:
    using CompletionHandler = std::function<void(bool failed)>;

    KivFilterable(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer);
    virtual ~KivFilterable();
    KivFilterable(const KivFilterable&) = delete;
    KivFilterable& operator=(const KivFilterable&) = delete;

    // The filter catalogue of the Filters menu, in menu order: a new list of
    // maps with "title" (the menu title) and "uniqId" (the filter's class
    // name). "Sharpen..." and "Sharpen", "Edge Detect..." and "Edge Detect"
    // are distinct rows naming distinct filters.
    static QVariantList getAllDicts();

    virtual QString name() const = 0;
    // The panel the filter is edited in; none for a filter applied at once.
    virtual QString controllerName() const { return {}; }
    bool hasPreview() const { return !controllerName().isEmpty(); }
    // The progress shown while applying: 0 none, 1 "Processing...", 2 with a bar.
    virtual int applyPopup() const { return 0; }
    // The operation run over the layer's tiles.
    virtual std::shared_ptr<KivOperation2> filterOperation() const = 0;
    // Pushes the filter's values into its operation.
    virtual void updateOperationsParameters() {}
    virtual bool ignoreLockedAlpha() const { return false; }
    // Whether the operation writes its output from the CPU into RAM (so the
    // tiles' output storages need no clearing and no texture).
    virtual bool operationWritesInRAM() const { return false; }
    // The document rectangle an operation that works on one RAM buffer filters
    // in one piece when applied at once; null for the tile by tile apply.
    virtual CGRect plainBufferRect() const { return CGRectNull; }
    virtual bool useAsLastFilter() const { return true; }
    // Why the operation declined the last plain-buffer apply (which then fails
    // and leaves the layer); empty when it did not.
    virtual QString refusal() const { return {}; }
    // The values a later filter of the same class starts with, for the values
    // that are no properties; the properties are remembered by rememberValues.
    virtual QVariantMap settings() const { return {}; }
    virtual void restoreSettings(const QVariantMap& settings) { (void)settings; }

    // The filter's values, made on first use (by a filter that a shared
    // pointer owns, for remembering and telling it of changes).
    std::shared_ptr<KivProperties> properties() const;
    // The keys of the filter's own values in the order they were added, which
    // is the order of the panel's rows.
    const std::vector<QString>& propertyKeys() const;
    // Keeps the current values for the next filter of the same class.
    void rememberValues();
    // A value changed: it reaches the operation and the preview.
    void propertyChanged(const std::optional<QString>& key) override;

    // Runs the filter's operation over every tile of the buffer, each from the
    // unfiltered pixels around it, in place. False when a tile could not be
    // made (the buffer then keeps its pixels).
    [[nodiscard]] bool applyFilterToTiledBuffer(KivTiledBuffer& buffer);
    // The same from the source buffer into the tiles of the destination.
    [[nodiscard]] bool applyFilterToTiledBuffer(KivTiledBuffer& source, KivTiledBuffer& destBuffer);

    // Shows the filter live on the layer in place of its pixels, until endPreview.
    void startPreview();
    void endPreview();
    const std::shared_ptr<KivFilterPreview>& preview() const { return preview_; }
    // The filter's values changed: they reach the operation and the preview is drawn again.
    void refresh();
    // The preview switch: the layer's own pixels while hidden.
    void hideFilterPreview();
    void showFilterPreview();

    bool invertSelection() const { return invertSelection_; }
    void setInvertSelection(bool invert) { invertSelection_ = invert; }

    // Applies at once; false (layer unchanged, no undo step) when it failed.
    [[nodiscard]] bool applyFilter();
    // Applies a tile per main-queue turn, then calls the handler once.
    void applyFilterWithCompletionHandler(CompletionHandler handler);
    // Drops a running tiled apply without touching the layer; its handler is not called.
    void cancel();
    bool isApplying() const { return !pending_.empty() || applying_; }

    const std::shared_ptr<KivLoadContentMerger>& layer() const { return layer_; }

    // The filter's handles on the active tool, placed when its edit starts; none by default.
    virtual void addHelpers() {}
    // Takes the handles off the tool they were put on.
    void removeHelpers();
    void beginHelper(KivImageHelper& helper) override;
    void moveHelper(KivImageHelper& helper) override;
    void endHelper(KivImageHelper&) override {}
    // Told after a handle's drag changed the filter's values (the panel shows them again).
    void setHelperMovedHandler(std::function<void()> handler) { helperMoved_ = std::move(handler); }

protected:
    // Adds the filter's values; the base adds "iosKeyboardUnit" (not saved,
    // not a row). Subclasses call the base first unless they say otherwise.
    virtual void buildProperties();
    // Adds the property under the key, after the ones already added.
    void addProperty(const std::shared_ptr<KivProperty>& property, const QString& key);
    // A number shown in the unit (a type-0 processor: no conversion), times
    // the conversion factor, rounded to the decimals.
    std::shared_ptr<KivProperty> addNumberProperty(const QString& key, const QString& title, float minimum,
                                                   float maximum, float defaultValue, float step = 0.01f,
                                                   KivUnit unit = KivUnitNone, float conversionFactor = 1,
                                                   int decimals = 0);
    // A length in document pixels that the panel may show in other units.
    std::shared_ptr<KivProperty> addLengthProperty(const QString& key, const QString& title, float minimum,
                                                   float maximum, float defaultValue, int decimals, float step = 1);
    // A blur-like radius in pixels: a length on the radius slider curve.
    std::shared_ptr<KivProperty> addRadiusProperty(const QString& key, const QString& title, float minimum,
                                                   float maximum, float defaultValue, int decimals = 1);
    // A fraction shown in per cent.
    std::shared_ptr<KivProperty> addPercentProperty(const QString& key, const QString& title, float minimum,
                                                    float maximum, float defaultValue, int decimals = 0);
    // An angle in radians shown in degrees.
    std::shared_ptr<KivProperty> addAngleProperty(const QString& key, const QString& title, float minimum,
                                                  float maximum, float defaultValue, float step, int decimals = 0);
    // "Edge Mode" among the edge-mode options (1 transparent … 4 black).
    std::shared_ptr<KivProperty> addEdgeModeProperty(int defaultValue = 2, bool withOptions = true);
    // An on/off value (0 or 1).
    std::shared_ptr<KivProperty> addSwitchProperty(const QString& key, const QString& title, bool defaultOn);
    // The stored value of the key (0 without one).
    float floatValue(const QString& key) const;
    int intValue(const QString& key) const;
    bool boolValue(const QString& key) const;
    // Sets the value as the panel would: converted, on the shown grid, within
    // the range; a value that is no number leaves it as it was.
    void setPropertyValue(double value, const QString& key);
    // Sets the value within the range, off the grid, without telling anyone.
    void setPropertyValueQuietly(double value, const QString& key);
    // Called once the values are built and the remembered ones put back.
    virtual void propertiesBuilt() {}
    // "Center X" and "Center Y": document pixels within the range, to a tenth.
    void addCenterProperties(CGRect range, CGPoint start);
    CGPoint centerValue() const;
    // Both within the range; the centre's pivot follows, as it does a centre typed on the panel.
    void moveCenterValueTo(CGPoint location);
    // The centre starts there whatever the last filter's was.
    void startCenterAt(CGPoint location);

    // A pivot on the active tool for the filter's centre, at the location,
    // taken wherever the canvas is touched; nothing without an active tool.
    void addCenterHelper(CGPoint location);
    // Keeps the centre's pivot at the location.
    void placeCenterHelper(CGPoint location);
    // Where the centre's pivot was dragged to.
    virtual void centerHelperMoved(CGPoint location) { (void)location; }

    // The layer's unfiltered pixels of the rectangle in RAM, kept in held and
    // read again only when the rectangle changes; null for an empty rectangle
    // (held then stays as it was).
    std::shared_ptr<KivStorage2> plainCopyOfRect(std::shared_ptr<KivStorage2>& held, CGRect rect) const;

private:
    struct TileResult {
        CGRect rect;
        std::shared_ptr<KivStorage2> pixels;
    };

    bool prepareToApply();
    // The tiles' results, computed together over the rectangle they make up
    // and mixed into the layer's pixels tile by tile.
    bool computeTiles(const std::vector<CGRect>& rects);
    // How many pending tiles from `first` on make one rectangle computed together.
    std::size_t tilesComputedTogether(std::size_t first) const;
    // The operation's result over the rectangle and what it reads around it,
    // computed from the level's pixels; null when a storage could not be made.
    std::shared_ptr<KivStorage2> filteredAround(KivTiledBuffer& level, CGRect rect, CGRect& source) const;
    // The operation's phases over the input (which it takes), each into a fresh
    // storage over the rectangle, filled with the colour when one is given;
    // the last phase need only draw `lastClip` (output pixels) when given.
    static std::shared_ptr<KivStorage2> runOperation(KivOperation2& op, std::shared_ptr<KivStorage2> input, CGRect rect,
                                                     const QString& name, std::optional<Color> fill = std::nullopt,
                                                     bool writesInRAM = false,
                                                     std::optional<CGRect> lastClip = std::nullopt);
    // The filtered pixels (laid out from the origin) over the layer's in each
    // rectangle, by the selection and the lock, kept for the write-back; the
    // rows of all the rectangles in one round of the worker pool.
    bool mixIntoLayerPixels(const std::vector<CGRect>& rects, KivStorage2& result, CGPoint resultOrigin);
    bool applyPlainBufferFilter(CGRect rect);
    void applyNextTile(std::size_t generation);
    bool finishApply();
    void dropResults();

    std::weak_ptr<KivImage3> image_;
    std::shared_ptr<KivLoadContentMerger> layer_;
    std::shared_ptr<KivFilterPreview> preview_;
    bool invertSelection_ = false;
    bool applying_ = false;
    std::vector<CGRect> pending_;
    std::size_t tileCount_ = 0;
    std::vector<TileResult> results_;
    CompletionHandler completion_;
    std::size_t generation_ = 0;
    bool failed_ = false;
    std::weak_ptr<KivTool> helperTool_;
    std::weak_ptr<KivImageHelper> centerHelper_;
    std::function<void()> helperMoved_;
    mutable std::shared_ptr<KivProperties> properties_;
    mutable std::vector<QString> propertyKeys_;
    mutable bool buildingProperties_ = false;
};
