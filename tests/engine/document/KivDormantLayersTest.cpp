/*
 * Checks the fill layers, mainly gradient and pattern, without drawing real gradients or tiles.
 * Fake preset items stand behind the layers and share an ItemLog, in which the tests see how often
 * an item was copied or cleaned and what tile was asked for. Most tests set a property, have the
 * layer update its operation and read the operation's parameters back. The others add layers to
 * the document, undo that, clean up twice, or ask each kind for its type and effects.
 */
#include "DocumentGraphTest.h"

#include "engine/document/KivColorLayer.h"
#include "engine/document/KivGradientLayer.h"
#include "engine/document/KivGradientPresetItemInterface.h"
#include "engine/document/KivPatternLayer.h"
#include "engine/document/KivPatternPresetItemInterface.h"
#include "engine/document/KivVectorLayer.h"
#include "engine/graph/KivGradientOperation.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivPatternOperation.h"
#include "engine/document/KivRootLayers.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "platform/UndoManager.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "platform/GLES.h"

namespace {

// Items that count their copies' cleanups and hand out one storage.
struct ItemLog {
    int copies = 0;
    int cleanups = 0;
    // Shared by an item and its copies, and null in the tests that need no tile. The items'
    // cleanup only counts, so a test that fills this in also cleans it up.
    std::shared_ptr<KivStorage2> storage;
    // The last tile asked of a pattern item.
    float scale = 0;
    // These start out as the opposite of what the pattern test expects, so a request that never
    // came fails there instead of passing by its defaults.
    bool mono = true, invert = true, premultiply = false;
};

class FakeGradientItem : public KivGradientPresetItemInterface {
public:
    explicit FakeGradientItem(std::shared_ptr<ItemLog> log) : log_(std::move(log)) {}
    // The copy writes to the same log, so a test still sees what happens to the copy a layer keeps
    // for itself.
    std::shared_ptr<KivGradientPresetItemInterface> copyItem() const override {
        ++log_->copies;
        return std::make_shared<FakeGradientItem>(log_);
    }
    std::shared_ptr<KivStorage2> storage() override { return log_->storage; }
    void cleanup() override { ++log_->cleanups; }

private:
    std::shared_ptr<ItemLog> log_;
};

class FakePatternItem : public KivPatternPresetItemInterface {
public:
    explicit FakePatternItem(std::shared_ptr<ItemLog> log) : log_(std::move(log)) {}
    std::shared_ptr<KivPatternPresetItemInterface> copyItem() const override {
        ++log_->copies;
        return std::make_shared<FakePatternItem>(log_);
    }
    // Keeps the last request only, and hands out the one storage whatever scale is asked for.
    std::shared_ptr<KivStorage2> storageForScale(float scale, bool mono, bool invert, bool premultiply) override {
        log_->scale = scale;
        log_->mono = mono;
        log_->invert = invert;
        log_->premultiply = premultiply;
        return log_->storage;
    }
    void cleanup() override { ++log_->cleanups; }

private:
    std::shared_ptr<ItemLog> log_;
};

class KivDormantLayersTest : public DocumentGraphTest {
protected:
    KivDormantLayersTest() : DocumentGraphTest(CGSizeMake(48, 32)) {}

    // Gives the storage a mipmap scale of its own, which tells the layer how large the tile is
    // relative to the pattern at full size.
    std::shared_ptr<ItemLog> logWithStorage(CGSize size, float mipmapScale) {
        auto log = std::make_shared<ItemLog>();
        log->storage = KivStorage2::initWithSize(size, std::nullopt, KivPixelFormat::RGBA8);
        log->storage->setMipmapScale(mipmapScale);
        return log;
    }
};

TEST_F(KivDormantLayersTest, APatternLayerPassesItsScaleRelativeToTheTileItIsGiven) {
    const auto log = logWithStorage(CGSizeMake(10, 12), 0.25f);
    const auto item = std::make_shared<FakePatternItem>(log);
    const auto layer = KivPatternLayer::initWithImage(image, item);
    EXPECT_EQ(log->copies, 1) << "the layer keeps a copy of its own";
    EXPECT_FLOAT_EQ(layer->properties()->floatForKey("scale"), 1.0f);
    layer->properties()->setFloat(0.5f, "scale");
    layer->updateOperationsParameters();
    const auto& operation = *layer->patternNode()->operation();
    EXPECT_TRUE(KivOperationClassRef::of<KivPatternOperation>().isClassOf(operation));
    // The layer's scale of 0.5 divided by the tile's mipmap scale of 0.25 gives 2. The item itself
    // was asked for the undivided 0.5, and the width and height are those of the tile as it
    // stands, 10 by 12.
    EXPECT_DOUBLE_EQ(operation.parameter("scale").doubleValue(), 2.0);
    EXPECT_DOUBLE_EQ(operation.parameter("patternWidth").doubleValue(), 10.0);
    EXPECT_DOUBLE_EQ(operation.parameter("patternHeight").doubleValue(), 12.0);
    EXPECT_EQ(operation.auxStorage(), log->storage);
    EXPECT_EQ(operation.auxFiltering(), GL_LINEAR);
    EXPECT_FLOAT_EQ(log->scale, 0.5f);
    EXPECT_FALSE(log->mono);
    EXPECT_FALSE(log->invert);
    EXPECT_TRUE(log->premultiply);

    layer->setName("Dots");
    // The node's name follows the layer's without another call to updateOperationsParameters().
    EXPECT_EQ(layer->patternNode()->name(), "Dots Pattern Content");
    EXPECT_EQ(layer->description(), "Dots Pattern Layer oper:KivPatternOperation");
    const auto scale = layer->properties()->propertyForKey("scale");
    ASSERT_NE(scale, nullptr);
    EXPECT_FLOAT_EQ(scale->minimumValue(), 0.01f);
    EXPECT_FLOAT_EQ(scale->maximumValue(), 100.0f);
    EXPECT_TRUE(layer->canLockPosition());
    log->storage->cleanup();
}

TEST_F(KivDormantLayersTest, AGradientLayerHandsItsAngleStripAndDocumentSizeToItsOperation) {
    // The strip is 2048 by 2 and the document 48 by 32, so the size parameters below match only if
    // they come from the document and not from the strip.
    const auto log = logWithStorage(CGSizeMake(2048, 2), 1);
    const auto layer = KivGradientLayer::initWithImage(image, std::make_shared<FakeGradientItem>(log));
    EXPECT_EQ(log->copies, 1);
    layer->properties()->setFloat(-45, "angle");
    layer->updateOperationsParameters();
    const auto& operation = *layer->gradientNode()->operation();
    EXPECT_TRUE(KivOperationClassRef::of<KivGradientOperation>().isClassOf(operation));
    EXPECT_DOUBLE_EQ(operation.parameter("angle").doubleValue(), -45.0);
    EXPECT_DOUBLE_EQ(operation.parameter("imageWidth").doubleValue(), 48.0);
    EXPECT_DOUBLE_EQ(operation.parameter("imageHeight").doubleValue(), 32.0);
    EXPECT_EQ(operation.auxStorage(), log->storage);
    EXPECT_EQ(layer->realContentNode(), layer->gradientNode());
    EXPECT_EQ(layer->mergeInputNode2(), layer->gradientNode()) << "without effects, the content itself";
    layer->setName("Sky");
    EXPECT_EQ(layer->gradientNode()->name(), "Sky Content");
    const auto angle = layer->properties()->propertyForKey("angle");
    ASSERT_NE(angle, nullptr);
    EXPECT_FLOAT_EQ(angle->minimumValue(), -180.0f);
    EXPECT_FLOAT_EQ(angle->maximumValue(), 180.0f);
    log->storage->cleanup();
}

TEST_F(KivDormantLayersTest, CleaningUpTwiceCleansTheItemOnce) {
    const auto gradientLog = std::make_shared<ItemLog>();
    const auto patternLog = std::make_shared<ItemLog>();
    const auto gradient = KivGradientLayer::initWithImage(image, std::make_shared<FakeGradientItem>(gradientLog));
    const auto pattern = KivPatternLayer::initWithImage(image, std::make_shared<FakePatternItem>(patternLog));
    // The first pass cleans the layer's copy of the item and lets go of it, so the second finds no
    // item and the count stays at one. The items passed in share the logs but are not cleaned
    // here.
    for (int i = 0; i < 2; ++i) {
        gradient->cleanup();
        pattern->cleanup();
    }
    EXPECT_EQ(gradientLog->cleanups, 1);
    EXPECT_EQ(patternLog->cleanups, 1);
    EXPECT_EQ(gradient->gradientItem(), nullptr);
    EXPECT_EQ(pattern->patternItem(), nullptr);
}

// The fill layers join the tree like any layer, as one step each; a pattern
// layer without a tile composites nothing.
TEST_F(KivDormantLayersTest, FillLayersAreNamedAndAddedAsOneStep) {
    // Counted before adding, so the check below holds whatever steps the document already has.
    const std::size_t steps = image->undoManager()->undoCount();
    const auto gradient = image->addGradientLayerWithGradient(std::make_shared<FakeGradientItem>(std::make_shared<ItemLog>()));
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->name(), "Layer 1");
    EXPECT_EQ(gradient->groupMerger(), image->rootLayers());
    const auto pattern = image->addPatternLayerWithPattern(std::make_shared<FakePatternItem>(std::make_shared<ItemLog>()));
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->groupMerger(), image->rootLayers());
    EXPECT_EQ(image->activeLayer(), pattern);
    EXPECT_EQ(image->undoManager()->undoCount(), steps + 2);
    EXPECT_EQ(undoTitle(*image->undoManager()), "Add Layer");
    const auto composite = image->mergedRAMStorage(true);
    ASSERT_NE(composite, nullptr);
    // Neither item has a storage to give, so an alpha of 0 shows that the gradient layer draws
    // nothing either.
    EXPECT_EQ(composite->colorAtLocation(CGPointMake(5, 5))->alpha(), 0);
    composite->cleanup();
    image->undoManager()->undo();
    // One undo takes back the last step alone, the pattern layer. It loses its group, while the
    // object lives on through the test's pointer.
    EXPECT_EQ(pattern->groupMerger(), nullptr);
}

// The four kinds have no type name, so no document description can hold them.
TEST_F(KivDormantLayersTest, TheDormantKindsHaveNoTypeName) {
    const auto color = KivMerger::makeWithImage<KivColorLayer>(image);
    // A layer may be made without an item, and the cleanup at the end of the test has to cope with
    // that too.
    const auto gradient = KivGradientLayer::initWithImage(image, nullptr);
    const auto pattern = KivPatternLayer::initWithImage(image, nullptr);
    EXPECT_FALSE(color->type());
    EXPECT_FALSE(gradient->type());
    EXPECT_FALSE(pattern->type());
    EXPECT_TRUE(color->hasEffects());
    EXPECT_FALSE(gradient->hasEffects());
    EXPECT_TRUE(pattern->hasEffects());
    EXPECT_EQ(color->realContentNode(), nullptr);
    // Made directly and without an image, so nothing but this answer is asked of it.
    EXPECT_TRUE(KivVectorLayer().hasEffects());
    color->cleanup();
    gradient->cleanup();
    pattern->cleanup();
}

}  // namespace
