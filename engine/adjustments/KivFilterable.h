#pragma once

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
class KivLoadContentMerger;
class KivOperation2;
class KivStorage2;

// A filter on one raster layer: its operation rewrites the layer inside the
// selection (outside it with invertSelection), keeping the layer's alpha when
// its transparency is locked unless the filter ignores the lock. Soft
// selection edges mix filtered and unfiltered pixels in proportion.
//
// Applying computes every tile of the layer from the unfiltered pixels around
// it and writes the results back at the end as one undo step titled with the
// filter's name. With a completion handler one tile is computed per main-queue
// turn and "MVProgressUpdate" is posted before each (0 … (n − 1)/n).
class KivFilterable : public std::enable_shared_from_this<KivFilterable> {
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
    // The values a later filter of the same class starts with.
    virtual QVariantMap settings() const { return {}; }
    virtual void restoreSettings(const QVariantMap& settings) { (void)settings; }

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

protected:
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
    bool computeTile(CGRect rect);
    // The operation's phases over the input (which it takes), each into a fresh
    // storage over the rectangle, filled with the colour when one is given.
    static std::shared_ptr<KivStorage2> runOperation(KivOperation2& op, std::shared_ptr<KivStorage2> input, CGRect rect,
                                                     const QString& name, std::optional<Color> fill = std::nullopt,
                                                     bool writesInRAM = false);
    // The filtered pixels (laid out from the origin) over the layer's in the
    // rectangle, by the selection and the lock, kept for the write-back.
    bool mixIntoLayerPixels(CGRect rect, KivStorage2& result, CGPoint resultOrigin);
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
};
