/*
 * Copies layers through the controller's layer pasteboard and checks the menu titles, the pasted
 * pixels and when a copy stops being available. The pasteboard belongs to the controller and not
 * to a document, which is what lets a layer go from A to B. Copying takes the selection of the
 * active document and pasting goes into the active one, so the order in which documents are opened
 * matters. The offer lasts only as long as the copied layer and its document do.
 */
#include "OpenerTestSupport.h"
#include "app/documents/MVDocumentImage.h"
#include "app/documents/MVDocumentLayerPasteboard.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivMerger.h"
#include "PictureTestSupport.h"

#include <QPainter>

#include <optional>

namespace {

// Two real documents, A and B, copying layers between them through the controller's layer pasteboard.
class MVDocumentLayerPasteboardTest : public openertests::ImportTest {
protected:
    // Opens a picture as a new document and waits for it. Returns null when the completion never
    // came or brought no document, after a failed check.
    std::shared_ptr<MVDocument> open(const QImage& picture, const QString& name) {
        std::optional<std::shared_ptr<MVDocument>> made;
        documents_->openDocumentWithImage(picture, name, {},
                                          MVDocumentController::MVDocumentCompletion(
                                              [&](std::shared_ptr<MVDocument> d) { made = d; }));
        settle();
        EXPECT_TRUE(made && *made);
        return made ? *made : nullptr;
    }
    // Null at each missing link of the chain, so tests can assert on the result before using it.
    static std::shared_ptr<KivImage3> kiv(const std::shared_ptr<MVDocument>& document) {
        return document && document->image() ? document->image()->kivImage() : nullptr;
    }
    // The coloured square lies in the same place in each picture, so the topmost layer hides the
    // ones beneath. The temporary painter is gone by the end of its statement, so painting is
    // finished before the picture is returned.
    static QImage square(QColor colour) {
        QImage picture(40, 30, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        QPainter(&picture).fillRect(QRect(10, 5, 20, 20), colour);
        return picture;
    }
    std::shared_ptr<MVDocumentLayerPasteboard> layers() { return documents_->layerPasteboard(); }
};

TEST_F(MVDocumentLayerPasteboardTest, TitlesFollowTheSelectionAndSurviveUntilTheNextCopy) {
    const auto a = open(square(Qt::red), "A");
    const auto image = kiv(a);
    ASSERT_TRUE(image);
    image->addLayerWithOSImage(square(Qt::green), "Add");
    image->addLayerWithOSImage(square(Qt::blue), "Add");
    // Taken before the group is added, so the list holds the opened picture and the two layers
    // added to it.
    const auto all = image->allLayers();
    ASSERT_EQ(all.size(), 3u);
    const auto group = image->addLayersGroup(false);
    ASSERT_TRUE(group);

    struct Row {
        const char* name;
        std::function<void()> select;
        const char* copy;
        const char* paste;
    };
    const Row rows[] = {
        {"group", [&] { image->activateMerger(group); }, "Copy Group", "Paste Group"},
        {"layer", [&] { image->activateMerger(all[0]); }, "Copy Layer", "Paste Layer"},
        {"three layers", [&] { image->activateMerger(all[0]); all[1]->select(); all[2]->select(); }, "Copy Layers", "Paste Layers"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.select();
        EXPECT_EQ(layers()->copyMenuTitle(), row.copy);
        layers()->copySelectedLayers();
        EXPECT_TRUE(layers()->canPasteLayers());
        EXPECT_EQ(layers()->pasteMenuTitle(), row.paste);
    }
    // Copying with nothing selected forgets the earlier copy.
    image->deselectLayers();
    // With nothing selected the title falls back to the plural, although copying is not possible.
    EXPECT_EQ(layers()->copyMenuTitle(), "Copy Layers");
    EXPECT_FALSE(layers()->canCopySelectedLayers());
    layers()->copySelectedLayers();
    EXPECT_FALSE(layers()->canPasteLayers());
    EXPECT_EQ(layers()->pasteMenuTitle(), "Paste Layers");
}

TEST_F(MVDocumentLayerPasteboardTest, LayersCopiedInOneDocumentArePastedIntoAnotherWithTheirPixels) {
    const auto a = open(square(Qt::red), "A");
    const auto source = kiv(a);
    ASSERT_TRUE(source);
    const auto green = source->addLayerWithOSImage(square(Qt::green), "Add");
    ASSERT_TRUE(green);
    source->activateMerger(green);
    layers()->copySelectedLayers();

    const auto b = open(square(Qt::white), "B");
    const auto target = kiv(b);
    ASSERT_TRUE(target);
    // Opening B made it the active document, so the paste lands there and not in A.
    ASSERT_EQ(documents_->activeMVDocument(), b);
    const auto before = target->allLayers().size();
    ASSERT_TRUE(layers()->canPasteLayers());
    layers()->pasteLayers();
    settle();
    ASSERT_EQ(target->allLayers().size(), before + 1);
    // The pasted layer holds the source layer's pixels: B's composite now shows A's green square.
    const QImage composite = target->getOSImageWithMaxSize(target->size(), 1);
    // Comparing whole composites works because green covers A's red square and, once pasted, B's
    // white one.
    EXPECT_TRUE(picturetests::imagesNear(composite, source->getOSImageWithMaxSize(source->size(), 1), "LayerPastedIntoB", 2));

    // Deleting the copied layer in A, or closing A, ends the offer.
    documents_->setActiveDocument(a);
    // The offer depends on the copied layer itself, so deleting it in A is enough to end it, even
    // though B already has its own pasted layer.
    source->activateMerger(green);
    source->deleteSelectedLayers();
    EXPECT_FALSE(layers()->canPasteLayers());
    EXPECT_EQ(layers()->pasteMenuTitle(), "Paste Layers");
}

TEST_F(MVDocumentLayerPasteboardTest, ClosingTheSourceEndsTheOffer) {
    const auto a = open(square(Qt::red), "A");
    ASSERT_TRUE(kiv(a));
    kiv(a)->activateMerger(kiv(a)->allLayers().front());
    layers()->copySelectedLayers();
    const auto b = open(square(Qt::white), "B");
    EXPECT_TRUE(layers()->canPasteLayers());
    EXPECT_EQ(layers()->pasteMenuTitle(), "Paste Layer");
    // The test still holds A, so the offer must end with the closing and removal, not with the
    // object's destruction.
    a->cleanup();
    documents_->removeDocument(a);
    EXPECT_FALSE(layers()->canPasteLayers());
    EXPECT_EQ(layers()->pasteMenuTitle(), "Paste Layers");
    // Pasting without an offer must be harmless: the count in B stays the same.
    const auto count = kiv(b)->allLayers().size();
    layers()->pasteLayers();
    EXPECT_EQ(kiv(b)->allLayers().size(), count);
}

}  // namespace
