/*
 * Checks a brush preset as a whole: what it writes and restores, how its parameters and tips act
 * on each other, how it is copied and compared, which changes it reports and how its big thumbnail
 * is put together. The helpers supply a pattern class, a brushes library that records calls, and a
 * log of change notifications. Stored dictionaries are mostly sent through JSON text before
 * loading, as a file would do. The class registry, the brushes container and the screen scale are
 * shared by the whole process, so a test that changes one of them puts it back before it ends.
 */
#include "engine/presets/KivBrushPresetItem.h"

#include "engine/brush/KivCircleStamp.h"
#include "engine/brush/KivPaintStroke.h"
#include "engine/brush/KivSquareStamp.h"
#include "engine/presets/KivBrushParameters.h"
#include "engine/presets/KivBrushesContainerInterface.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivClassRegistry.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

#include "platform/MainScreen.h"
#include "platform/NotificationCenter.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// A stand-in texture: a preset item with a scale of its own, registered under
// the pattern class's name while a test needs one.
class TestPattern : public KivPresetItem {
public:
    // The class description is a function-local static, so registration, unregistration and
    // comparison refer to one object. Its name is the key under which a stored pattern is looked
    // up, and the lambda is how the registry's users create an instance.
    static const KivPresetItemClass& itemClass() {
        static const KivPresetItemClass c(QStringLiteral("KivPatternPresetItem"), [] { return make<TestPattern>(); },
                                          &KivPresetItem::itemClass());
        return c;
    }
    const KivPresetItemClass& presetClass() const override { return itemClass(); }
    qint64 type() const override { return 1; }
    // The class is checked before the properties, so an item of an unrelated class is unequal even
    // if its values happen to match.
    bool isEqual(const KivPresetItem& other) const override {
        return other.presetClass().isSubclassOfClass(itemClass()) && properties()->isEqual(*other.properties());
    }

protected:
    // Lets code in KivPresetItem call the protected buildProperties directly on a TestPattern.
    friend class KivPresetItem;
    void buildProperties() override {
        // The base class builds its part first, and scale is then added to the same set.
        KivPresetItem::buildProperties();
        auto scale = KivProperty::property();
        scale->setTitle("Scale");
        properties()->addProperty(scale, "scale");
    }
};

// Ties the registration to a scope. A failed ASSERT returns from the test early, and the
// destructor still removes the class, which matters because another test depends on that name
// being unknown.
class RegisteredPattern {
public:
    RegisteredPattern() { KivClassRegistry::shared().registerClass(TestPattern::itemClass()); }
    ~RegisteredPattern() { KivClassRegistry::shared().unregisterClass(TestPattern::itemClass().name()); }
};

// A brushes library that records what brushes ask of it.
class RecordingContainer : public KivBrushesContainerInterface {
public:
    // Plain addresses are kept, which do not keep a brush alive; the tests use just their number.
    void storePatternDataFromBrush(const KivBrushPresetItem& brush) override { patternStores.push_back(&brush); }
    // The picture is null until a test sets one, and a null picture makes the brush draw its
    // thumbnail anew.
    QImage cachedThumbnailForBrush(const KivBrushPresetItem&, CGSize) override { return cached; }
    void cacheSaveThumbnailForBrush(const KivBrushPresetItem&, const QImage& image) override { saved = image; }
    void cacheInvalidateThumbnailForBrush(const KivBrushPresetItem&) override { ++invalidations; }
    // Returns a plain red picture of exactly the requested pixel size, so that a pixel test can
    // tell the stroke from the label.
    QImage previewImageForBrush(KivBrushPresetItem&, CGSize pixelSize) override {
        previewPixelSize = pixelSize;
        QImage stroke(int(pixelSize.width), int(pixelSize.height), QImage::Format_ARGB32_Premultiplied);
        stroke.fill(Qt::red);
        // The ratio makes the picture cover the right area when it is painted: at scale 2, 500 ×
        // 76 pixels fill 250 × 38 points.
        stroke.setDevicePixelRatio(MainScreen::scale());
        return stroke;
    }

    std::vector<const KivBrushPresetItem*> patternStores;
    QImage cached;
    QImage saved;
    CGSize previewPixelSize;
    int invalidations = 0;
};

// Going through text turns the numbers into the types JSON knows. When two dictionaries are
// compared, both have to take this way, or equal values could differ in type.
QVariantMap throughJSON(const QVariantMap& dictionary) {
    const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(dictionary)).toJson();
    return QJsonDocument::fromJson(text).object().toVariantMap();
}

// The key of the size is asked of the tip itself, so the helper does not depend on the kind of
// tip.
float stampSize(const std::shared_ptr<KivStamp>& stamp) {
    return stamp->properties()->floatForKey(stamp->sizePropertyName());
}

// The size is set through the tip's properties, as an edit would do it. The brush is not told
// directly, so the tests also show that it notices.
void setStampSize(const std::shared_ptr<KivStamp>& stamp, float size) {
    stamp->properties()->setFloat(size, stamp->sizePropertyName());
}

// Counts the brush's change reports by key.
class ChangeLog {
public:
    // The handler holds the item by shared pointer, so the brush stays alive until the observer is
    // removed.
    explicit ChangeLog(const std::shared_ptr<KivPresetItem>& item) {
        NotificationCenter::defaultCenter()->addObserver(
            this, KivPresetItem::DidChangeNotification, nullptr, [this, item](const Notification& n) {
                const QVariantMap payload = n.object().toMap();
                // Other items report under the same notification name, and comparing the payload's
                // item by pointer leaves their reports out.
                if (payload.value("presetItem").value<std::shared_ptr<KivPresetItem>>() == item)
                    keys << payload.value("key").toString();
            });
    }
    // The handler writes to keys through this, so it must be removed before the log is gone.
    ~ChangeLog() { NotificationCenter::defaultCenter()->removeObserver(this); }
    QStringList keys;
};

TEST(KivBrushPresetItem, ANewBrushWritesItsTipColourAnd76Parameters) {
    auto brush = KivBrushPresetItem::defaultBrush();
    ASSERT_TRUE(brush->stamp());
    EXPECT_EQ(brush->stamp()->type(), KivStampTypeCircle);
    ASSERT_TRUE(brush->dynamicColor());
    EXPECT_EQ(brush->dynamicPaintColor(), Color::colorWithRed(1, 1, 1, 1));
    EXPECT_EQ(brush->type(), 1);

    const QVariantMap stored = throughJSON(brush->dictionaryValue());
    // A QVariantMap keeps its keys sorted, so the comparison does not depend on the order of
    // writing. Neither pattern nor secondStamp appears, since their switches are off by default.
    EXPECT_EQ(stored.keys(), (QStringList{"dynamicColor", "identifier", "name", "properties", "stamp"}));
    EXPECT_EQ(stored.value("identifier").toString(), brush->storedIdentifier());
    EXPECT_EQ(stored.value("stamp").toMap().value("type"), "circle");
    const QVariantMap properties = stored.value("properties").toMap();
    EXPECT_EQ(properties.size(), 76);
    EXPECT_FALSE(properties.contains("stampType"));
    EXPECT_FALSE(properties.contains("showColoredPreview"));
    EXPECT_EQ(stored.value("dynamicColor").toMap().value("properties").toMap().value("a").toFloat(), 1.0f);

    // The main tip's size limit is the brush's maximum size.
    const auto size = brush->stamp()->properties()->propertyForKey("diameter");
    // The 4000 is the default of the brush parameter maxSize, not a limit of the tip itself.
    EXPECT_EQ(size->maximumValue(), 4000.0f);
}

TEST(KivBrushPresetItem, LoadingRoundsValuesAndSettlesTheObjects) {
    auto brush = KivBrushPresetItem::initWithStamp(KivSquareStamp::stamp());
    QVariantMap stored = brush->dictionaryValue();
    // Settling a complete brush after loading is no change of it.
    EXPECT_FALSE(KivBrushPresetItem::initWithDictionary(throughJSON(stored))->changedAfterLastLoadOrSave());
    // Taking these two keys out gives a stored brush without a name or colour, to see what loading
    // fills in.
    stored.remove("name");
    stored.remove("dynamicColor");
    // toMap returns a copy, so an edited inner map has to be put back into the outer one. Without
    // the assignments further down, the changes would not reach the loaded brush.
    QVariantMap properties = stored.value("properties").toMap();
    properties["spacing"] = 20;
    properties["airbrush"] = 0.5;
    properties["autosetBlending"] = 12.6;
    properties["maxSize"] = 50;
    properties["dynamicsSize"] = 6;
    properties["dynamicsStylusTiltEffect"] = 1.5;
    properties["stampType"] = 3;  // not saved, and overruled by the tip
    stored["properties"] = properties;
    QVariantMap tip = stored.value("stamp").toMap();
    QVariantMap tipProperties = tip.value("properties").toMap();
    // The size 300 lies above the maxSize of 50 set in the same dictionary, so loading has to
    // bring the tip and the brush's parameters together before the limit can take effect.
    tipProperties["diameter"] = 300;
    tip["properties"] = tipProperties;
    stored["stamp"] = tip;

    auto loaded = KivBrushPresetItem::initWithDictionary(throughJSON(stored));
    const KivProperties& set = *loaded->properties();
    EXPECT_EQ(set.floatForKey("spacing"), 10.0f);
    EXPECT_EQ(set.floatForKey("airbrush"), 1.0f);
    EXPECT_EQ(set.floatForKey("autosetBlending"), 13.0f);
    EXPECT_EQ(set.integerForKey("stampType"), KivStampTypeSquare);
    ASSERT_TRUE(loaded->stamp());
    EXPECT_EQ(stampSize(loaded->stamp()), 50.0f);  // lowered to the maximum size
    // The expected scale is 1 plus the tilt effect, 1 + 1.5 = 2.5.
    EXPECT_EQ(loaded->stamp()->magnificationMipmapScale(), 2.5f);
    // The missing name stays null in memory, and "Untitled" is put in when the brush is written.
    EXPECT_TRUE(loaded->name().isNull());  // not the base's "Item"
    EXPECT_EQ(loaded->dictionaryValue().value("name"), "Untitled");
    ASSERT_TRUE(loaded->dynamicColor());  // a missing colour becomes white, and is written next time
    EXPECT_EQ(loaded->dynamicPaintColor(), Color::colorWithRed(1, 1, 1, 1));
    EXPECT_TRUE(loaded->dictionaryValue().contains("dynamicColor"));

    // A tip of an unknown kind (or none) gives the default circle tip.
    stored["stamp"] = QVariantMap{{"type", "triangle"}};
    auto unknownTip = KivBrushPresetItem::initWithDictionary(stored);
    ASSERT_TRUE(unknownTip->stamp());
    EXPECT_EQ(unknownTip->stamp()->type(), KivStampTypeCircle);
    stored.remove("stamp");
    ASSERT_TRUE(KivBrushPresetItem::initWithDictionary(stored)->stamp());
}

TEST(KivBrushPresetItem, TheSecondTipFollowsTheMainTipWhileTheRatioIsKept) {
    auto brush = KivBrushPresetItem::defaultBrush();
    auto second = KivCircleStamp::stamp();
    // Both sizes are set before the second tip is attached, so attaching has to work out the
    // ratio: 30 / 60 = 0.5.
    setStampSize(brush->stamp(), 60);
    setStampSize(second, 30);
    brush->setSecondStamp(second);
    EXPECT_EQ(brush->properties()->floatForKey("auxSizeRatio"), 0.5f);

    setStampSize(brush->stamp(), 80);
    // The second tip becomes 80 × 0.5 = 40, and the ratio must come out unchanged. Resizing the
    // second tip also sets the ratio, so the two reactions must not disturb each other.
    EXPECT_EQ(stampSize(second), 40.0f);
    EXPECT_EQ(brush->properties()->floatForKey("auxSizeRatio"), 0.5f);

    // The second tip's own size sets the ratio.
    setStampSize(second, 20);
    // The ratio is now 20 / 80 = 0.25, taken from the main tip's current size.
    EXPECT_EQ(brush->properties()->floatForKey("auxSizeRatio"), 0.25f);

    // Without the switch the main tip goes alone; switching recomputes the ratio.
    brush->properties()->setBool(false, "auxKeepSizeRatio");
    setStampSize(brush->stamp(), 100);
    EXPECT_EQ(stampSize(second), 20.0f);
    // The true proportion is now 20 / 100, but the stored ratio keeps its old value while the
    // switch is off. Turning it on brings the ratio to 0.2 and leaves the sizes alone.
    EXPECT_EQ(brush->properties()->floatForKey("auxSizeRatio"), 0.25f);
    brush->properties()->setBool(true, "auxKeepSizeRatio");
    EXPECT_EQ(brush->properties()->floatForKey("auxSizeRatio"), 0.2f);

    // A ratio of 0 leaves the second tip alone.
    brush->properties()->setFloat(0, "auxSizeRatio");
    setStampSize(brush->stamp(), 10);
    // Multiplying by the ratio would have shrunk the second tip to 0.
    EXPECT_EQ(stampSize(second), 20.0f);

    // Another brush's tips are none of this brush's business.
    auto other = KivBrushPresetItem::defaultBrush();
    // Setting the ratio does not itself resize the second tip, which is still 20 at the end. Had
    // the brush followed the other brush's tip, the size would have become 70 × 0.5 = 35.
    brush->properties()->setFloat(0.5f, "auxSizeRatio");
    setStampSize(other->stamp(), 70);
    EXPECT_EQ(stampSize(second), 20.0f);
}

TEST(KivBrushPresetItem, MaxSizeAndDynamicsShapeTheMainTip) {
    auto brush = KivBrushPresetItem::defaultBrush();
    setStampSize(brush->stamp(), 300);
    brush->properties()->setFloat(100, "maxSize");
    const auto size = brush->stamp()->properties()->propertyForKey("diameter");
    // Lowering maxSize has to change both the tip's limit and its current value, from 300 to 100.
    EXPECT_EQ(size->value(), 100.0f);
    EXPECT_EQ(size->maximumValue(), 100.0f);
    EXPECT_EQ(size->curvatureType(), 1);

    EXPECT_EQ(brush->stamp()->magnificationMipmapScale(), 1.0f);
    brush->properties()->setInteger(KivDynamicsModeTouchRadius, "dynamicsSize");
    EXPECT_EQ(brush->stamp()->magnificationMipmapScale(), 2.0f);
    // Touch radius is turned off again so that the value after the next change comes from tilt
    // alone: 1 + 3 = 4.
    brush->properties()->setInteger(KivDynamicsModeOff, "dynamicsSize");
    EXPECT_EQ(brush->stamp()->magnificationMipmapScale(), 1.0f);
    brush->properties()->setFloat(3, "dynamicsStylusTiltEffect");
    brush->properties()->setInteger(KivDynamicsModeTilt, "dynamicsSizeStylus");
    EXPECT_EQ(brush->stamp()->magnificationMipmapScale(), 4.0f);

    // A new tip gets the limit too.
    auto big = KivCircleStamp::stamp();
    // The tip is not yet part of the brush, so it can take the size 500, and setStamp then lowers
    // it to the maxSize of 100.
    setStampSize(big, 500);
    brush->setStamp(big);
    EXPECT_EQ(stampSize(big), 100.0f);
}

TEST(KivBrushPresetItem, PatternAndSecondTipAreWrittenOnlyWhenEnabled) {
    RegisteredPattern registered;
    auto brush = KivBrushPresetItem::defaultBrush();
    auto pattern = TestPattern::itemClass().instantiate();
    pattern->properties()->setFloat(0.3f, "scale");
    brush->setPattern(pattern);
    brush->setSecondStamp(KivSquareStamp::stamp());

    // The brush holds a pattern and a second tip at this point, but both switches are off, and
    // writing goes by the switches.
    QVariantMap stored = brush->dictionaryValue();
    EXPECT_FALSE(stored.contains("pattern"));
    EXPECT_FALSE(stored.contains("secondStamp"));
    auto loaded = KivBrushPresetItem::initWithDictionary(throughJSON(stored));
    EXPECT_FALSE(loaded->pattern());
    EXPECT_FALSE(loaded->secondStamp());

    brush->properties()->setBool(true, "patternEnabled");
    brush->properties()->setBool(true, "auxStampEnabled");
    stored = brush->dictionaryValue();
    EXPECT_EQ(stored.value("secondStamp").toMap().value("type"), "square");
    // The pattern comes back because its class is registered for the length of this test.
    loaded = KivBrushPresetItem::initWithDictionary(throughJSON(stored));
    ASSERT_TRUE(loaded->pattern());
    EXPECT_EQ(loaded->pattern()->properties()->floatForKey("scale"), 0.3f);
    ASSERT_TRUE(loaded->secondStamp());
    EXPECT_EQ(loaded->secondStamp()->type(), KivStampTypeSquare);
    // Written and read again, the brush is equal to the one it was written from.
    EXPECT_TRUE(loaded->isEqual(*brush));
    EXPECT_TRUE(brush->isEqual(*loaded));
    loaded->properties()->setFloat(0.5f, "jitterSize");
    EXPECT_FALSE(loaded->isEqual(*brush));
}

TEST(KivBrushPresetItem, APatternOfAnUnknownClassIsKeptAsStored) {
    auto brush = KivBrushPresetItem::defaultBrush();
    brush->properties()->setBool(true, "patternEnabled");
    QVariantMap stored = brush->dictionaryValue();
    const QVariantMap pattern{{"name", "Canvas"}, {"properties", QVariantMap{{"scale", 0.5}}}};
    // The pattern is put in by hand, since no class of that name is registered here to create one.
    stored["pattern"] = pattern;
    auto loaded = KivBrushPresetItem::initWithDictionary(throughJSON(stored));
    EXPECT_FALSE(loaded->pattern());
    // The stored pattern has to survive loading, copying and writing, though pattern() is null
    // throughout. A brush saved again then keeps a pattern that could not be built.
    EXPECT_EQ(throughJSON(loaded->copyBrush()->dictionaryValue()).value("pattern"), throughJSON(pattern));
}

TEST(KivBrushPresetItem, CopiesHoldCopiesOfEveryObject) {
    RegisteredPattern registered;
    auto brush = KivBrushPresetItem::defaultBrush();
    brush->setNameQuiet("Chalk");
    // The switches for the second tip and the pattern stay off here. Copying takes the objects the
    // brush holds, unlike writing, which goes by the switches.
    brush->setSecondStamp(KivSquareStamp::stamp());
    brush->setPattern(TestPattern::itemClass().instantiate());
    brush->properties()->setFloat(0.4f, "jitterSize");

    auto copy = brush->copyBrush();
    EXPECT_NE(copy->storedIdentifier(), brush->storedIdentifier());
    EXPECT_EQ(copy->name(), "Chalk");
    EXPECT_EQ(copy->properties()->floatForKey("jitterSize"), 0.4f);
    // The pairs are typed by the base class so that tips, pattern and colour can go through one
    // loop. Different pointers with equal contents show a real copy and not a shared object.
    for (const auto& [mine, theirs] :
         {std::pair<std::shared_ptr<KivPresetItem>, std::shared_ptr<KivPresetItem>>{brush->stamp(), copy->stamp()},
          {brush->secondStamp(), copy->secondStamp()},
          {brush->pattern(), copy->pattern()},
          {brush->dynamicColor(), copy->dynamicColor()}}) {
        ASSERT_TRUE(theirs);
        EXPECT_NE(mine, theirs);
        EXPECT_TRUE(mine->isEqual(*theirs));
    }
    // The identifiers differ, as checked above, so equality does not take them into account.
    EXPECT_TRUE(copy->isEqual(*brush));

    // Without a second tip (or a pattern) a brush equals only itself.
    auto plain = KivBrushPresetItem::defaultBrush();
    EXPECT_TRUE(plain->isEqual(*plain));
    EXPECT_FALSE(plain->copyBrush()->isEqual(*plain));

    // The copy's tips are its own: resizing them leaves the original alone.
    setStampSize(copy->stamp(), 33);
    EXPECT_NE(stampSize(brush->stamp()), 33.0f);
}

TEST(KivBrushPresetItem, ReportsObjectChanges) {
    auto brush = KivBrushPresetItem::defaultBrush();
    auto container = std::make_shared<RecordingContainer>();
    KivBrushPresetItem::setBrushesContainer(container);
    // The log starts after the brush is built, so reports from building it are not counted.
    ChangeLog log(brush);

    brush->setStamp(brush->stamp());  // the tip held: nothing
    EXPECT_TRUE(log.keys.isEmpty());
    // The value is null before and after, and still both calls are reported and passed to the
    // library. The tip above behaves differently: setting the same one again reports nothing.
    brush->setPattern(nullptr);  // always reported, and remembered by the library
    brush->setPattern(nullptr);
    EXPECT_EQ(log.keys, (QStringList{"pattern", "pattern"}));
    EXPECT_EQ(container->patternStores.size(), 2u);

    log.keys.clear();
    brush->properties()->setFloat(0.5f, "jitterHue");
    brush->setDynamicColor(KivColorPresetItem::redColor());
    EXPECT_EQ(log.keys, (QStringList{"jitterHue", "dynamicColor"}));

    // A tip built with another kind keeps the type the parameters had until loaded.
    auto square = KivBrushPresetItem::initWithStamp(KivSquareStamp::stamp());
    // Circle is the default of stampType, and building a brush from a square tip does not change
    // it until updateStampTypeProperty is called.
    EXPECT_EQ(square->properties()->integerForKey("stampType"), KivStampTypeCircle);
    square->updateStampTypeProperty();
    EXPECT_EQ(square->properties()->integerForKey("stampType"), KivStampTypeSquare);
    // The container is static, so it is taken out here to keep later tests from calling this
    // recorder.
    KivBrushPresetItem::setBrushesContainer({});
}

TEST(KivBrushPresetItem, BigThumbnailShowsTheStrokeAboveALabel) {
    MainScreen::setScaleOverride(2.0);
    auto container = std::make_shared<RecordingContainer>();
    KivBrushPresetItem::setBrushesContainer(container);
    auto brush = KivBrushPresetItem::defaultBrush();
    brush->setNameQuiet("Round");

    const QImage image = brush->bigThumbnailWithSize(CGSizeMake(250, 50));
    // At scale 2 the 250 × 50 points become 500 × 100 pixels. The stroke gets the upper 76 rows,
    // which leaves 24 pixels, or 12 points, for the label.
    EXPECT_EQ(container->previewPixelSize, CGSizeMake(500, 76));
    EXPECT_EQ(image.size(), QSize(500, 100));
    EXPECT_EQ(image.pixelColor(10, 10), QColor(255, 0, 0));       // the stroke
    // Row 98 lies in the strip below the stroke, close to the left edge. White 0.18 gives 0.18 ×
    // 255 = 45.9, rounded to 46.
    EXPECT_EQ(image.pixelColor(2, 98), QColor(46, 46, 46));  // the label strip, white 0.18
    // The finished picture with its label goes to the cache, not the bare stroke.
    EXPECT_EQ(container->saved, image);

    // A cached picture is used as it is; an edit drops the cache.
    container->cached = QImage(4, 4, QImage::Format_ARGB32);
    EXPECT_EQ(brush->bigThumbnailWithSize(CGSizeMake(250, 50)).size(), QSize(4, 4));
    brush->bigThumbnail();
    brush->properties()->setFloat(0.7f, "jitterSize");
    // The check asks for at least one call, as the number of invalidations for an edit is not
    // fixed.
    EXPECT_GE(container->invalidations, 1);
    KivBrushPresetItem::setBrushesContainer({});
    // An empty optional lifts the override, so later tests do not run at scale 2.
    MainScreen::setScaleOverride(std::nullopt);
}

}  // namespace
