#pragma once

#include "engine/properties/KivPresetItem.h"

#include "platform/Color.h"

#include <QVariantMap>

#include <array>
#include <memory>

class KivProperty;

// The colour value of the whole program: tools, fills, effects, gradient stops,
// the brush's dynamic colour and the colours library all hold one. A colour has
// one master space ("space": 0 RGB, 1 HSV, 2 CMYK, 3 L*a*b*, 4 none) whose
// components are stored in "a", "b", "c" and "d", and keeps the same colour in
// every space as the derived properties "red" ... "labB", each rounded to a
// whole shown unit (RGB to 1/255, hue to 1/360, saturation, value and the inks to
// 1/100, L*a*b* to whole numbers). Editing a derived value makes its family the
// master space. There is no alpha.
//
// Only the master space's components are saved: "space", "a", "b", "c", and
// "d" for CMYK; the derived values never are.
class KivColorPresetItem : public KivPresetItem {
public:
    enum Space { RGB = 0, HSV = 1, CMYK = 2, Lab = 3, NoSpace = 4 };

    static const KivPresetItemClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    // New colours. The values are in the units of the colour-space conversions
    // (0..1, hue a fraction of a turn; L 0..100, a and b about -128..127); they
    // are rounded and clamped as every write is.
    static std::shared_ptr<KivColorPresetItem> colorWithColor(const Color& color);
    static std::shared_ptr<KivColorPresetItem> colorWithRed(double red, double green, double blue);
    static std::shared_ptr<KivColorPresetItem> blackColor();
    static std::shared_ptr<KivColorPresetItem> whiteColor();
    static std::shared_ptr<KivColorPresetItem> redColor();
    // The red, green and blue of the colour (a grey's level for all three); alpha is ignored.
    static std::shared_ptr<KivColorPresetItem> initWithColor(const Color& color);
    static std::shared_ptr<KivColorPresetItem> initWithRed(double red, double green, double blue);
    static std::shared_ptr<KivColorPresetItem> initWithHue(double hue, double saturation, double value);
    static std::shared_ptr<KivColorPresetItem> initWithCyan(double cyan, double magenta, double yellow, double black);
    static std::shared_ptr<KivColorPresetItem> initWithLightness(double L, double componentA, double componentB);
    // One stored colour ({"name", "properties"}).
    static std::shared_ptr<KivColorPresetItem> initWithDictionary(const QVariantMap& dictionary);
    // One swatch of an Adobe swatch file or gradient colour stop ("colorModel",
    // "valueType", "w", "x", "y", "z", "name"); none for a colour model it cannot
    // turn into a colour (grey, the models that have no conversion).
    static std::shared_ptr<KivColorPresetItem> initWithDictACOorASE(const QVariantMap& swatch);

    void readDictionary(const QVariantMap& dictionary) override;
    std::shared_ptr<Copying> copy() const override;
    std::shared_ptr<KivColorPresetItem> copyColor() const;
    qint64 type() const override { return 1; }
    QString description() const override;
    bool isEqual(const KivPresetItem& other) const override;

    // The colour as red, green and blue of the derived values, alpha 1.
    Color color() const;
    // The same object, or a colour whose stored red, green and blue are exactly these.
    bool isEqualToColor(const KivPresetItem& other) const;
    // The properties "a", "b", "c", "d".
    std::array<std::shared_ptr<KivProperty>, 4> componentPropertiesArray() const;

    // Makes `space` the master and refreshes everything from its derived values.
    void updateFromSpace(int space);
    // Components from the derived values of the master space, with the
    // components' ranges, factors and steps for that space.
    void updateABCDProperties();
    // Derived values from the components.
    void updateFromABCD();

    // A picture of the given size filled with the colour, at the screen scale.
    QImage thumbnailWithSize(CGSize size) override;
    // The slider strips of the thirteen derived properties.
    void updateControlImages() override;
    void propertyChanged(const std::optional<QString>& key) override;

protected:
    KivColorPresetItem() = default;
    friend class KivPresetItem;
    void commonInit() override;
    void buildProperties() override;

private:
    // Writes the values into the keys quietly, then makes `space` the master.
    void setUp(int space, std::initializer_list<std::pair<const char*, double>> values);
};
