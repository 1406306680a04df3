#pragma once

#include "engine/brush/KivBrushInterface.h"
#include "engine/properties/KivPresetItem.h"

#include <QImage>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

class KivBrushesContainerInterface;
class KivColorPresetItem;
class KivObserver;
class KivStamp;
class KivStorage2;
class Notification;

// The brush: a preset item with the brush parameters (declareBrushParameters),
// a main tip, an optional second tip, an optional texture pattern and the
// dynamic colour towards which the colour dynamics move the paint. It keeps them
// consistent: the main tip's size limit follows "maxSize", the second tip's size
// follows the main tip's through "auxSizeRatio", the main tip is prepared for
// magnification while tilt or touch radius drive the size, and "stampType"
// mirrors the main tip after loading.
//
// Its stored form holds "name", "identifier", "properties", "stamp",
// "dynamicColor", and "pattern" and "secondStamp" only while they are enabled.
// Main thread only.
class KivBrushPresetItem : public KivPresetItem, public KivBrushInterface {
public:
    static const KivPresetItemClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    // Creation --------------------------------------------------------------------------
    // A brush with a default circle tip.
    static std::shared_ptr<KivBrushPresetItem> defaultBrush();
    static std::shared_ptr<KivBrushPresetItem> initWithCircleStamp();
    // A brush whose tip is an image tip made from the image.
    static std::shared_ptr<KivBrushPresetItem> brushWithWithOSImage(const QImage& image);
    static std::shared_ptr<KivBrushPresetItem> initWithOSImage(const QImage& image);
    // A brush with that tip, at the parameters' defaults and a white dynamic colour.
    static std::shared_ptr<KivBrushPresetItem> initWithStamp(const std::shared_ptr<KivStamp>& stamp);
    static std::shared_ptr<KivBrushPresetItem> initWithDictionary(const QVariantMap& dictionary);

    // Brushes of Adobe brush (ABR) and tool-preset (TPL) files, from the
    // dictionaries their readers give (KivBrushPresetItemAdobeImport.cpp). Each
    // gives none for a descriptor it cannot make a whole brush of: no main tip,
    // a missing or unreadable tip sample, a switched-on second tip that cannot
    // be made, a negative tip size or any number that is not finite.
    static std::shared_ptr<KivBrushPresetItem> initWithDictABR(const QVariantMap& descriptor,
                                                               const QVariantList& samples);
    static std::shared_ptr<KivBrushPresetItem> initWithDictTPL(const QVariantMap& tool, const QVariantList& resources);
    // A brush "Brush" around the sample of an old ABR file, every other parameter at its default.
    static std::shared_ptr<KivBrushPresetItem> initWithSampleDictABR(const QVariantMap& sample);
    // With `tpl` the name is `tplName` and the tool options at the descriptor's top level are taken too.
    static std::shared_ptr<KivBrushPresetItem> initWithDictABR(const QVariantMap& descriptor,
                                                               const QVariantList& samples, bool tpl,
                                                               const QString& tplName);
    // A tip descriptor's tip and its spacing as a brush spacing fraction; none when it cannot be made.
    struct AdobeTip {
        std::shared_ptr<KivStamp> stamp;
        double spacing = 0;
    };
    static std::optional<AdobeTip> loadSampledBrushFromABRWithDict(const QVariantMap& tip, const QVariantList& samples);
    static std::optional<AdobeTip> loadComputedBrushFromABRWithDict(const QVariantMap& tip,
                                                                   const QVariantList& samples);
    // The first sample whose "identifier" is LIKE `identifier` (KivLikeMatcher); empty when none is.
    static QVariantMap getSampleById(const QString& identifier, const QVariantList& samples);
    // The file's pen and mouse controls as option numbers of the dynamics lists.
    static int adobeControlToKivStylusDynamic(int control);
    static int adobeControlToKivStylusAngleDynamic(int control);
    static int adobeControlToKivFingerOrMouseDynamic(int control);
    static int adobeControlToKivFingerOrMouseAngleDynamic(int control);
    static bool isAdobeControlFade(int control);

    ~KivBrushPresetItem() override;

    // Stored form, copies, comparison ------------------------------------------------------
    void readDictionary(const QVariantMap& dictionary) override;
    QVariantMap dictionaryValue() override;
    // The same parameters and copies of the four objects, stored without any report.
    std::shared_ptr<Copying> copy() const override;
    std::shared_ptr<KivBrushPresetItem> copyBrush() const;
    // Same class, equal parameters, tips and patterns (a missing one is unequal),
    // and the same name when the other has one.
    bool isEqual(const KivPresetItem& other) const override;
    qint64 type() const override { return 1; }
    bool storeIdentifierInFile() const override { return true; }
    QString description() const override;
    quint64 estimatedMemoryConsumption() const override;
    void cleanup() override;

    // Objects -----------------------------------------------------------------------------
    std::shared_ptr<KivStamp> stamp() const override { return stamp_; }
    std::shared_ptr<KivStamp> secondStamp() const override { return secondStamp_; }
    const std::shared_ptr<KivPresetItem>& pattern() const { return pattern_; }
    const std::shared_ptr<KivColorPresetItem>& dynamicColor() const { return dynamicColor_; }
    // Each reports its object's change; the tip setters do nothing for the tip held.
    void setStamp(const std::shared_ptr<KivStamp>& stamp);
    void setSecondStamp(const std::shared_ptr<KivStamp>& stamp);
    // Always stores and reports, and hands the pattern settings to the brushes library.
    void setPattern(const std::shared_ptr<KivPresetItem>& pattern);
    void setDynamicColor(const std::shared_ptr<KivColorPresetItem>& color);
    // Gives the brush a white dynamic colour when it has none.
    void attachNecessaryObjects();
    // "stampType" from the main (second) tip's type, quietly.
    void updateStampTypeProperty();
    void updateStampTypePropertyForSecondStamp();

    // Keeping the objects consistent ----------------------------------------------------
    // The main tip's size limit becomes "maxSize".
    void updateStampSizePropertyMaximumValue();
    // The main tip's magnification is "dynamicsStylusTiltEffect" + 1 while touch
    // radius or tilt drive the size, else 1.
    void updateStampMagnificationMipmapScale();
    // The second tip follows a new main-tip size while the ratio is kept.
    void stampSizeChanged();
    // "auxSizeRatio" = second-tip size / main-tip size.
    void updateAuxSizeRatio();
    void presetItemChanged(const Notification& notification);
    void propertyChanged(const std::optional<QString>& key) override;

    // What the brush engine reads ------------------------------------------------------
    std::shared_ptr<KivProperties> brushProperties() const override { return properties(); }
    Color dynamicPaintColor() const override;
    // The pattern's pixels while the brush has a pattern picture.
    std::shared_ptr<KivStorage2> patternStorage() const override;

    // Pictures -----------------------------------------------------------------------------
    // The main tip's thumbnail; the brush keeps none of its own.
    QImage thumbnail() override;
    void setThumbnailSize(CGSize size) override;
    // The preview stroke above a label with the name and the tip size.
    QImage bigThumbnailWithSize(CGSize size) override;
    void invalidateBigThumbnail() override;
    QImage previewImage() const;

    // The brushes library the brushes talk to; none by default.
    static void setBrushesContainer(std::weak_ptr<KivBrushesContainerInterface> container);
    static std::shared_ptr<KivBrushesContainerInterface> brushesContainer();

protected:
    KivBrushPresetItem() = default;
    friend class KivPresetItem;
    void commonInit() override;
    void buildProperties() override;

private:
    float stampSize(const std::shared_ptr<KivStamp>& stamp) const;

    std::shared_ptr<KivObserver> presetItemDidChangeObserver_;
    bool changingSecondStampSizeFromRatio_ = false;
    std::shared_ptr<KivStamp> stamp_;
    std::shared_ptr<KivStamp> secondStamp_;
    std::shared_ptr<KivPresetItem> pattern_;
    // A stored pattern kept as read while no pattern class is registered, so
    // that it is written back unchanged.
    std::optional<QVariantMap> unreadPattern_;
    std::shared_ptr<KivColorPresetItem> dynamicColor_;
};
