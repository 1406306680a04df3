// The bindings of the Select and Layer items of the program's menu description
// (locks, effects, merges, text layers, copies of layers), run through the
// items as the menu bar runs them.
#include "MenuBindingsFixture.h"

#include "app/menus/MVSubmenuItem.h"
#include "engine/document/KivEffect.h"
#include "engine/document/KivEffectSet.h"
#include "engine/document/KivImageSelect.h"
#include "engine/document/KivSelectable.h"
#include "engine/document/KivTextLayer.h"
#include "engine/text/KivFontManager.h"
#include "engine/text/KivTextAttribute.h"
#include "tests/support/TestSupport.h"

namespace {

using menubindings::imagesNear;
using menubindings::MVMenuBindingsTest;

// The Select menu on a 40 x 20 image: what is enabled without a selection, and
// Invert, Deselect, Reselect and All as the share of selected pixels shows them.
TEST_F(MVMenuBindingsTest, TheSelectMenuInvertsDeselectsReselectsAndSelectsAll) {
    const auto image = imageWithPicture(40, 20);
    ASSERT_TRUE(image && image->select() && image->selectable());
    const QImage layerBefore = composite(*image);
    const struct {
        const char* title;
        const char* parent;
        bool enabled;
    } rows[] = {{"All", nullptr, true},
                {"Deselect", nullptr, false},
                {"Reselect", nullptr, false},
                {"Invert", "Select", false},
                {"New", "Alpha To Selection", true},
                {"Intersect", "Merged Alpha To Selection", true},
                {"Transform Selection...", nullptr, false},
                {"Rotate 90° Right", "Flip/Rotate Selection", false},
                {"Flip Vertical", "Flip/Rotate Selection", false},
                {"Hard Edges", nullptr, false},
                {"Expand...", nullptr, false}};
    for (const auto& row : rows)
        EXPECT_EQ(item(QString::fromUtf8(row.title), row.parent ? QString::fromUtf8(row.parent) : QString())->isEnabled(),
                  row.enabled)
            << row.title;
    // "New" found anywhere stays the File menu's submenu.
    EXPECT_TRUE(std::dynamic_pointer_cast<MVSubmenuItem>(item("New")));

    const auto selected = [&] { return image->selectable()->percentOfSelectedPixels(); };
    image->selectable()->selectRectangle(CGRectMake(0, 0, 10, 10));
    ASSERT_FLOAT_EQ(selected(), 100.0f / 800.0f);
    EXPECT_TRUE(item("Hard Edges")->isEnabled());
    EXPECT_TRUE(item("Rotate 180°", "Flip/Rotate Selection")->isEnabled());
    choose("Invert", "Select");
    EXPECT_FLOAT_EQ(selected(), 700.0f / 800.0f);
    EXPECT_TRUE(imagesNear(composite(*image), layerBefore, "SelectInvertLeavesThePixels"));
    choose("Deselect");
    EXPECT_FALSE(image->select()->hasSelection());
    choose("Reselect");
    EXPECT_FLOAT_EQ(selected(), 700.0f / 800.0f);
    choose("All");
    EXPECT_FLOAT_EQ(selected(), 1.0f);
    choose("Undo");
    EXPECT_FLOAT_EQ(selected(), 700.0f / 800.0f);
}

// The two lock items show a check mark while a selected layer has the lock on,
// and each choice switches it in one undo step.
TEST_F(MVMenuBindingsTest, LockItemsFollowTheSelectedLayersAndSwitchInOneStep) {
    const auto image = imageWithPicture(16, 12);
    ASSERT_TRUE(image);
    // Undo puts back the layers selected when the step was made, as in the program.
    KivActiveImage::setSource([image]() -> std::shared_ptr<KivPropertiesImage> { return image; });
    const auto layer = std::dynamic_pointer_cast<KivLayer3>(image->layerTypeActiveLayer());
    ASSERT_TRUE(layer);
    const struct {
        const char* title;
        bool (KivMerger::*locked)() const;
    } locks[] = {{"Lock Transparency", &KivMerger::isTransparencyLocked}, {"Lock Position", &KivMerger::isPositionLocked}};
    for (const auto& lock : locks) {
        SCOPED_TRACE(lock.title);
        const auto shown = item(lock.title);
        ASSERT_TRUE(shown && shown->isEnabled());
        EXPECT_FALSE(shown->isChecked());
        const std::size_t steps = image->undoManager()->undoCount();
        choose(lock.title);
        EXPECT_TRUE(((*layer).*lock.locked)());
        EXPECT_TRUE(shown->isChecked());
        EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
        choose("Undo");
        EXPECT_FALSE(((*layer).*lock.locked)());
        EXPECT_FALSE(shown->isChecked());
        EXPECT_EQ(image->undoManager()->undoCount(), steps);
        // The redo the property registers while undone does not end the step early and drop the layer's selection.
        EXPECT_TRUE(layer->isSelected());
        // Chosen twice, the lock is off again.
        choose(lock.title);
        choose(lock.title);
        EXPECT_FALSE(((*layer).*lock.locked)());
        EXPECT_FALSE(shown->isChecked());
    }
    // Two layers selected, one of them locked: the mark shows.
    const auto second = KivLayer3::initWithImage(image, image->size(), Color::clearColor());
    image->rootLayers()->attachMerger(second, image->rootLayers()->numberOfMergers());
    second->lockTransparency();
    image->activateMerger(layer);
    second->select();
    ASSERT_EQ(image->selectedLayers().size(), 2u);
    EXPECT_TRUE(item("Lock Transparency")->isChecked());
    EXPECT_FALSE(item("Lock Position")->isChecked());
}

// The Layer Effects items follow the selected layers' effects, each change one undo step.
TEST_F(MVMenuBindingsTest, LayerEffectsItemsFollowTheSelectedLayersEffects) {
    const auto image = imageWithPicture(16, 12);
    ASSERT_TRUE(image);
    KivActiveImage::setSource([image]() -> std::shared_ptr<KivPropertiesImage> { return image; });
    const auto layer = image->layerTypeActiveLayer();
    ASSERT_TRUE(layer);
    const QString effects = QStringLiteral("Layer Effects");
    const auto enabledItems = [&] {
        QStringList titles;
        for (const char* title : {"Enable Effects", "Disable Effects", "Copy Effects", "Paste Effects",
                                  "Clear Effects", "Rasterize Effects"})
            if (item(QString::fromUtf8(title), effects)->isEnabled()) titles << QString::fromUtf8(title);
        return titles.join('|').toStdString();
    };
    EXPECT_EQ(enabledItems(), "");
    image->undoManager()->disableUndoRegistration();
    const auto set = std::dynamic_pointer_cast<KivEffectSet>(layer->effects());
    ASSERT_TRUE(set && set->effectForKey("dropShadow"));
    set->effectForKey("dropShadow")->properties()->setBool(true, "enabled");
    image->undoManager()->enableUndoRegistration();
    EXPECT_EQ(enabledItems(), "Disable Effects|Copy Effects|Clear Effects|Rasterize Effects");

    const std::size_t steps = image->undoManager()->undoCount();
    choose("Disable Effects", effects);
    EXPECT_FALSE(layer->areEffectsEnabled());
    EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
    EXPECT_EQ(enabledItems(), "Enable Effects") << "effects switched off count as none";
    choose("Undo");
    EXPECT_TRUE(layer->areEffectsEnabled());
    EXPECT_EQ(image->undoManager()->undoCount(), steps);
    choose("Disable Effects", effects);
    choose("Enable Effects", effects);
    EXPECT_TRUE(layer->areEffectsEnabled());

    choose("Copy Effects", effects);
    choose("Clear Effects", effects);
    EXPECT_FALSE(layer->hasAnyEffectEnabled());
    EXPECT_EQ(enabledItems(), "Paste Effects");
    choose("Paste Effects", effects);
    EXPECT_TRUE(layer->hasAnyEffectEnabled());
    EXPECT_EQ(enabledItems(), "Disable Effects|Copy Effects|Paste Effects|Clear Effects|Rasterize Effects");
}

// Merge Down, Merge Visible and Flatten Image keep the composite pixel for
// pixel in one undo step each, and Undo gives the layers back.
TEST_F(MVMenuBindingsTest, MergesFromTheMenuKeepTheCompositeInOneStep) {
    const auto image = imageWithPicture(24, 16);
    ASSERT_TRUE(image);
    // A half-transparent layer with a clear band over the picture, active.
    std::vector<uint8_t> bytes;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            bytes.insert(bytes.end(), {uint8_t(200), uint8_t(x * 9), uint8_t(40), uint8_t(x < 6 ? 0 : 128)});
    const auto top = KivLayer3::initWithImage(image, image->size(), Color::clearColor());
    image->rootLayers()->attachMerger(top, image->rootLayers()->numberOfMergers());
    top->contentBuffer()->bufferInLevel(1)->loadRawBytes(bytes.data(), KivPixelFormat::RGBA8, CGSizeMake(24, 16), 24 * 4,
                                                        4, CGPointMake(0, 0));
    top->invalidateContentBounds();
    image->invalidateGraph();
    image->activateMerger(top);
    const QImage before = composite(*image);
    const std::size_t layers = image->allLayers().size();
    for (const char* title : {"Merge Down", "Merge Visible", "Flatten Image"}) {
        SCOPED_TRACE(title);
        const QString name = QString::fromUtf8(title).remove(' ');
        image->activateMerger(top);
        const std::size_t steps = image->undoManager()->undoCount();
        choose(QString::fromUtf8(title));
        EXPECT_LT(image->allLayers().size(), layers);
        EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
        EXPECT_TRUE(imagesNear(composite(*image), before, QStringLiteral("Menu%1").arg(name)));
        choose("Undo");
        EXPECT_EQ(image->allLayers().size(), layers);
        EXPECT_TRUE(imagesNear(composite(*image), before, QStringLiteral("Menu%1Undone").arg(name)));
    }
}

// A merge reached while it cannot run (a stale menu) changes nothing.
TEST_F(MVMenuBindingsTest, AMergeThatCannotRunChangesNothing) {
    const auto image = imageWithPicture(8, 8);
    ASSERT_TRUE(image);
    image->activateMerger(image->allLayers().front());
    ASSERT_FALSE(image->canMergeDown());
    const std::size_t layers = image->allLayers().size();
    const std::size_t steps = image->undoManager()->undoCount();
    EXPECT_FALSE(item("Merge Down")->isEnabled());
    item("Merge Down")->execute();
    MainQueue::shared().drain();
    EXPECT_EQ(image->allLayers().size(), layers);
    EXPECT_EQ(image->undoManager()->undoCount(), steps);
}

// The system's fonts for the text layers of one test.
struct SystemFonts {
    SystemFonts() {
        KivFontManager::setSharedInstance(std::make_shared<KivFontManager>(
            KivFontManager::Sources{true, testsupport::makeTemporaryDirectory(), QString()}));
    }
    ~SystemFonts() { KivFontManager::setSharedInstance(nullptr); }
};

AttributedString largeText(const QString& characters) {
    AttributedString string{characters, {}};
    QTextLayout::FormatRange range;
    range.start = 0;
    range.length = int(characters.size());
    range.format.setProperty(KivTextAttribute::Font, KivTextAttribute::font(QStringLiteral("DejaVuSans"), 20.0f));
    string.attributes.append(range);
    return string;
}

// Rasterize turns the selected text layer into a raster layer in its place
// with its name and opacity, the composite unchanged, in one undo step; it is
// offered only while a text layer is selected.
TEST_F(MVMenuBindingsTest, RasterizeTurnsTheTextLayerIntoARasterLayerWithTheSameComposite) {
    const SystemFonts fonts;
    const auto image = imageWithPicture(64, 64);
    ASSERT_TRUE(image);
    KivActiveImage::setSource([image]() -> std::shared_ptr<KivPropertiesImage> { return image; });
    EXPECT_FALSE(item("Rasterize")->isEnabled());
    const auto text = image->addTextLayerWithString(largeText(QStringLiteral("Ag Ag")), CGPointMake(6, 2));
    ASSERT_TRUE(text);
    // Wrapped onto two lines, at three quarters opacity: the pixels keep the wrapping.
    text->properties()->setFloat(36, KivTextLayer::TextWidthKey);
    text->properties()->setFloat(0.75f, QStringLiteral("opacity"));
    image->activateMerger(text);
    ASSERT_TRUE(item("Rasterize")->isEnabled());
    MainQueue::shared().drain();
    const QImage before = composite(*image);
    const std::size_t layers = image->allMergers().size();
    const int index = text->indexInGroup();
    const std::size_t steps = image->undoManager()->undoCount();

    choose("Rasterize");
    EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
    ASSERT_EQ(image->allMergers().size(), layers);
    const auto raster = std::dynamic_pointer_cast<KivLayer3>(image->rootLayers()->mergerAtIndex(std::size_t(index)));
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster->name(), text->name());
    EXPECT_FLOAT_EQ(raster->properties()->floatForKey(QStringLiteral("opacity")), 0.75f);
    EXPECT_EQ(image->activeLayer(), raster);
    // The pixels are the text's own render: one level of rounding at most.
    EXPECT_TRUE(picturetests::imagesNear(composite(*image), before, "MenuRasterize", 1));
    EXPECT_FALSE(item("Rasterize")->isEnabled());
    EXPECT_FALSE(item("Reset Transform")->isEnabled());

    choose("Undo");
    EXPECT_EQ(image->rootLayers()->mergerAtIndex(std::size_t(index)), text);
    EXPECT_TRUE(picturetests::imagesNear(composite(*image), before, "MenuRasterizeUndone", 1));
    EXPECT_TRUE(item("Rasterize")->isEnabled());
}

// Reset Transform takes the turn off the selected text layer in one undo
// step, and changes nothing while no text layer is selected.
TEST_F(MVMenuBindingsTest, ResetTransformStraightensTheTextLayerInOneStep) {
    const SystemFonts fonts;
    const auto image = imageWithPicture(64, 64);
    ASSERT_TRUE(image);
    KivActiveImage::setSource([image]() -> std::shared_ptr<KivPropertiesImage> { return image; });
    EXPECT_FALSE(item("Reset Transform")->isEnabled());
    const std::size_t rasterSteps = image->undoManager()->undoCount();
    item("Reset Transform")->execute();
    EXPECT_EQ(image->undoManager()->undoCount(), rasterSteps);

    const auto text = image->addTextLayerWithString(largeText(QStringLiteral("Up")), CGPointMake(10, 10));
    ASSERT_TRUE(text);
    const CGAffineTransform turned = CGAffineTransformMake(0, 1, -1, 0, 50, 10);
    text->setStringAndTransform(text->string(), turned);
    image->activateMerger(text);
    // The turn is a step of its own.
    MainQueue::shared().drain();
    const std::size_t steps = image->undoManager()->undoCount();
    choose("Reset Transform");
    EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
    EXPECT_EQ(text->textTransform().a, 1);
    EXPECT_EQ(text->textTransform().b, 0);
    choose("Undo");
    EXPECT_EQ(text->textTransform().a, turned.a);
    EXPECT_EQ(text->textTransform().b, turned.b);
    EXPECT_EQ(text->textTransform().tx, turned.tx);
}

// Duplicate as New Document opens a second document holding the layer's pixels.
TEST_F(MVMenuBindingsTest, DuplicateAsNewDocumentOpensTheSelectedLayersInASecondDocument) {
    const auto source = imageWithPicture(20, 14);
    ASSERT_TRUE(source);
    const auto layer = std::dynamic_pointer_cast<KivLayer3>(source->layerTypeActiveLayer());
    ASSERT_TRUE(layer);
    const QImage pixels = layer->contentBuffer()->bufferInLevel(1)->getOSImage().convertToFormat(QImage::Format_RGBA8888);
    choose("Duplicate as New Document");
    ASSERT_EQ(controller_->mvDocuments().size(), 2u);
    const auto copy = controller_->activeKivImage();
    ASSERT_TRUE(copy && copy != source);
    ASSERT_EQ(copy->allLayers().size(), 1u);
    const auto copied = std::dynamic_pointer_cast<KivLayer3>(copy->allLayers().front());
    ASSERT_TRUE(copied);
    EXPECT_TRUE(imagesNear(copied->contentBuffer()->bufferInLevel(1)->getOSImage().convertToFormat(QImage::Format_RGBA8888),
                           pixels, "DuplicateAsNewDocument"));
}

// "Copy Layers" reads "Copy Group" for one selected group; "Paste Layers" is
// disabled again once the document copied from is closed.
TEST_F(MVMenuBindingsTest, CopyLayersIsTitledByTheSelectionAndPasteEndsWithItsSource) {
    const auto source = imageWithPicture(16, 12);
    ASSERT_TRUE(source);
    const auto sourceDocument = controller_->activeMVDocument();
    choose("Group");
    ASSERT_EQ(source->selectedLayers().size(), 1u);
    const auto copy = item("Copy Layers");
    ASSERT_TRUE(copy->isEnabled());
    EXPECT_EQ(copy->title(), "Copy Group");
    copy->execute();
    ASSERT_TRUE(newDocumentAfterSaving());
    const auto paste = item("Paste Layers");
    EXPECT_TRUE(paste->isEnabled());
    EXPECT_EQ(paste->title(), "Paste Group");
    bool closed = false;
    controller_->closeDocument(sourceDocument, true, [&closed](bool, bool) { closed = true; });
    ASSERT_TRUE(settleUntil([&] { return closed; }));
    ASSERT_EQ(controller_->mvDocuments().size(), 1u);
    EXPECT_FALSE(paste->isEnabled());
    EXPECT_EQ(paste->title(), "Paste Layers");
}

}  // namespace
