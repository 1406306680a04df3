#pragma once

#include "engine/document/KivLoadContentMerger.h"

// A raster layer (type "layer"): tiled pixel content that is a layer in the
// user's sense and can lock its transparency.
class KivLayer3 : public KivLoadContentMerger {
public:
    // A clear layer over the document.
    static std::shared_ptr<KivLayer3> initWithImage(const std::shared_ptr<KivMergerImage>& image);
    // A layer of the document's size at the origin, filled with the colour unless it is clear.
    static std::shared_ptr<KivLayer3> initWithImage(const std::shared_ptr<KivMergerImage>& image, CGSize size,
                                                    const Color& color);
    static std::shared_ptr<KivLayer3> initWithImage(const std::shared_ptr<KivMergerImage>& image, CGRect rect,
                                                    const Color& color, int64_t format);
    static std::shared_ptr<KivLayer3> initWithImage(const std::shared_ptr<KivMergerImage>& image,
                                                    std::shared_ptr<KivMipmapBuffer> contentMipmapBuffer);
    // A layer showing the picture with its top-left pixel at the origin (document
    // pixels), over the picture's rectangle united with the document's.
    static std::shared_ptr<KivLayer3> initWithImage(const std::shared_ptr<KivMergerImage>& image,
                                                    const QImage& CGImage, CGPoint origin);
    // The same from a bitmap; an unreadable bitmap gives a clear layer over the document.
    static std::shared_ptr<KivLayer3> initWithImage(const std::shared_ptr<KivMergerImage>& image,
                                                    const QByteArray& BMPData, CGPoint origin);
    static std::shared_ptr<KivLayer3> initWithDictionary(const QVariantMap& dictionary,
                                                         const std::shared_ptr<KivMergerImage>& image) {
        return makeWithDictionary<KivLayer3>(dictionary, image);
    }
    static std::shared_ptr<KivLayer3> initWithPSDDictionary(const QVariantMap& dictionary, int64_t srcFormat,
                                                            const std::shared_ptr<KivMergerImage>& image) {
        return makeWithPSDDictionary<KivLayer3>(dictionary, srcFormat, image);
    }

    // The PSD layer description's pixels placed at its "bounds" (the document's
    // size at the bounds' origin when they are empty), read in `srcFormat`.
    void initFromPSDDictionary(const QVariantMap& dictionary, int64_t srcFormat,
                               const std::shared_ptr<KivMergerImage>& image) override;

    bool hasEffects() const override { return true; }
    bool isLayerType() const override { return true; }
    // A rename through the properties is neither dirtying nor undone here.
    void propertyChanged(const std::optional<QString>& key) override;
    QString description() const override;

protected:
    MergerPtr instantiate() const override { return std::make_shared<KivLayer3>(); }
    // The layer properties, "lockPosition", then "lockTransparency".
    void buildProperties() override;
};
