#pragma once

#include "engine/brush/KivStampClass.h"
#include "engine/brush/KivStampType.h"
#include "engine/properties/KivPresetItem.h"

#include "platform/CGPoint.h"
#include "platform/Error.h"

#include <QImage>

#include <memory>
#include <optional>
#include <vector>

class KivStorage2;

// A brush tip: the one-channel coverage image stamped once per dab. The tip is a
// preset item whose property set holds its shape; the kinds (circle, square,
// image) render it, and this base keeps what they share: the lazily rendered
// full tip with its one-pixel transparent border and optional hard edges, the
// reduced (and optionally one enlarged) levels that scaled dabs draw from, the
// preview for panels, the thumbnail, and dropping all of it whenever a
// parameter changes. Every storage the tip drops is cleaned up first.
//
// Main thread only: rendering and level building run GPU operations.
class KivStamp : public KivPresetItem {
public:
    // The largest tip side in pixels a kind renders at (the size properties' maximum).
    static constexpr int kMaxTipSize = 4000;

    ~KivStamp() override;

    // Class objects ----------------------------------------------------------------
    static const KivStampClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }
    // The class of a tip kind (1 circle, 2 square, 3 image), null for any other number.
    static const KivPresetItemClass* classFromType(qint64 type);
    // 1 for "circle", 2 for "square", 3 for "image", 0 otherwise.
    static qint64 typeFromName(const QString& name);
    // The tip a brush dictionary holds: the kind named by its "type", read from
    // the whole dictionary; null when the dictionary names no known kind.
    static std::shared_ptr<KivStamp> stampWithDictionary(const QVariantMap& dictionary);

    std::optional<QString> typeName() const override;
    QString description() const override;
    bool isEqual(const KivPresetItem& other) const override;
    std::shared_ptr<Copying> copy() const override;
    void cleanup() override;
    quint64 estimatedMemoryConsumption() const override;
    QImage thumbnailWithSize(CGSize size) override;
    void propertyChanged(const std::optional<QString>& key) override;
    void readDictionary(const QVariantMap& dictionary) override;

    // Sizes ----------------------------------------------------------------------------
    // The key of the property holding the tip size; the base throws
    // KivUnimplementedMethodError("sizePropertyName: in <class>").
    virtual QString sizePropertyName() const;
    // The size shown in panels; base: the larger side of the rendered tip.
    virtual int infoSize();
    // The length the dab spacing percentage refers to; base: the larger side.
    virtual float spacingSize();
    // The extent scatter refers to; base: (width, height) of the rendered tip.
    virtual CGPoint scatterSize();
    // Memory of the full tip; base: the held rendering's bytes (0 before rendering).
    virtual quint64 sizeInBytes() const;
    // 140 points at the main screen's scale.
    static float maxPreviewSize();
    bool isMono();

    // Rendering --------------------------------------------------------------------------
    // Renders a fresh storage and keeps it with setStorage (setPreviewStorage for a
    // preview); the base throws KivUnimplementedMethodError. A kind that cannot
    // render (a size beyond the storage limits, no image) keeps none and records
    // why in renderError().
    virtual void renderWithPreview(bool preview);
    void render() { renderWithPreview(false); }
    void renderForPreview() { renderWithPreview(true); }
    // Why the last rendering produced no storage (no error after a success).
    const Error& renderError() const { return renderError_; }

    // The full tip, rendered and prepared on first use; null when it cannot be rendered.
    std::shared_ptr<KivStorage2> storage();
    // The panel preview: trimmed, bordered, and RGBA tinted light grey for one-component tips.
    std::shared_ptr<KivStorage2> previewStorage();
    QImage previewImage();
    // A new storage of the same size, format and name with every value above 0.5
    // set to 1 and the rest to 0; the given storage is cleaned up.
    std::shared_ptr<KivStorage2> makeHardEdgesInStorage(const std::shared_ptr<KivStorage2>& storage);

    // The storage a dab drawn at this x and y scale samples: the full tip at
    // exactly (1, 1) (unless an enlarged level exists), otherwise the smallest
    // level made at a scale of at least the smaller of the two (the enlarged level,
    // or the full tip, when none is). `isSmallest` (optional) tells whether the
    // smallest level was returned. The storage's mipmapScale is the scale it was made at.
    std::shared_ptr<KivStorage2> storageWithScale(CGPoint scale, bool* isSmallest = nullptr);
    bool areMipmapsReady() const { return mipmapStorages_.has_value(); }
    void addMipmapStorages();
    void cleanupMipmapStorages();
    const std::vector<std::shared_ptr<KivStorage2>>& mipmapStorages() const;

    // Parameters ----------------------------------------------------------------------------
    int maxSize() const { return maxSize_; }
    void setMaxSize(int maxSize);
    bool hardEdges() const { return hardEdges_; }
    void setHardEdges(bool hardEdges);
    float magnificationMipmapScale() const { return magnificationMipmapScale_; }
    void setMagnificationMipmapScale(float scale);
    float previewScale() const { return previewScale_; }
    float angle() const { return angle_; }

    // Drops every rendering and level and the thumbnails.
    void invalidate();
    void cleanupPeviewImage();
    // Sets the size property's maximum (the brush's "maxSize"), gives it a brush-size
    // curvature over its new range and lowers the size to it when above.
    void updateSizePropertyMaximumValue(float maximum);

protected:
    KivStamp() = default;
    void commonInit() override;

    void setStorage(std::shared_ptr<KivStorage2> storage);
    void setPreviewStorage(std::shared_ptr<KivStorage2> storage);
    void setPreviewScale(float scale) { previewScale_ = scale; }
    void setRenderError(Error error) { renderError_ = std::move(error); }
    // Whether reduced levels are trimmed to their content and tiny ones dropped
    // (the computed tips; an image tip keeps its levels' frames).
    virtual bool trimsMipmapLevels() const { return true; }
    // Adds the size, shape and angle properties shared by the kinds: a tip size
    // property under `key` (1 to 4000 pixels on the brush-size curve), "squeeze" and "angle".
    void addSizeProperty(const QString& key, const QString& title, float defaultValue);
    void addSqueezeProperty();
    void addAngleProperty();
    // A fraction from 0 to 1 shown in percent.
    void addPercentProperty(const QString& key, const QString& title, float defaultValue);
    // The size rounded to the nearest whole pixel, limited by maxSize when that is 1 or more.
    float clampedSizeForValue(float size) const;

    // Is the tip `(width, height)` within the storage limits? Records the error when not.
    bool checkTipSize(double width, double height);

private:
    // The plain colour cleared, a one-pixel border, hard edges when set.
    std::shared_ptr<KivStorage2> prepareRendering(std::shared_ptr<KivStorage2> rendering);
    void dropStorages();

    std::shared_ptr<KivStorage2> storage_;
    std::shared_ptr<KivStorage2> previewStorage_;
    std::optional<std::vector<std::shared_ptr<KivStorage2>>> mipmapStorages_;
    int maxSize_ = 0;
    bool hardEdges_ = false;
    float magnificationMipmapScale_ = 0.0f;
    float previewScale_ = 0.0f;
    float angle_ = 0.0f;
    Error renderError_;
};
