/*
 * Checks that a document renders a thumbnail once for each size, keeps it, and renders again after
 * its image changes.
 */
#include "DocumentControllerFixtures.h"

#include "app/documents/MVDocumentThumbnailCache.h"
#include "platform/MainScreen.h"

using documentfixtures::ControllerTest;
using documentfixtures::WrappedImage;

TEST_F(ControllerTest, ThumbnailsAreRenderedOncePerSizeUntilTheImageChanges) {
    // At scale 2 a thumbnail of 40 points is 80 pixels wide.
    MainScreen::setScaleOverride(2.0);
    const auto document = newDocument({{"MVDocumentPresetWidth", 400},
                                       {"MVDocumentPresetHeight", 200},
                                       {"MVDocumentPresetResolution", 72}});
    ASSERT_TRUE(document);
    auto* image = static_cast<WrappedImage*>(document->image().get());
    const int before = image->renders;

    const QImage small = document->thumbnailOfSize(CGSizeMake(40, 40));
    EXPECT_EQ(small.size(), QSize(80, 80));
    // The 400 x 200 image fits into 80 x 80 as 80 x 40, centred on rows 20 to 59; row 10 is
    // therefore transparent and row 40 is white.
    EXPECT_EQ(qAlpha(small.pixel(40, 10)), 0);  // outside the fitted composite
    EXPECT_EQ(small.pixel(40, 40), qRgb(255, 255, 255));
    (void)document->thumbnailOfSize(CGSizeMake(40, 40));
    (void)document->thumbnailOfSize(CGSizeMake(80, 80));
    // Three requests but two sizes, so the repeated one rendered nothing.
    EXPECT_EQ(image->renders - before, 2);

    // An undo on the image's undo manager makes both stale.
    NotificationCenter::defaultCenter()->postNotificationName(UndoManager::DidUndoChangeNotification,
                                                              document->undoManager().get());
    (void)document->thumbnailOfSize(CGSizeMake(40, 40));
    (void)document->thumbnailOfSize(CGSizeMake(80, 80));
    EXPECT_EQ(image->renders - before, 4);

    document->invalidateThumbnails();
    document->precacheDefaultThumbnail();
    // Invalidating emptied the cache, so only the default thumbnail is in it.
    EXPECT_EQ(document->thumbnailCache()->count(), 1u);
    // The override is process-wide.
    MainScreen::setScaleOverride(std::nullopt);
}
