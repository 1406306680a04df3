/*
 * Checks the arithmetic that maps document space onto mipmap tiles, and that tiles keep in step
 * with the buffer holding them. A tile's place follows from its grid location, the tile size of
 * its level and the buffer's offset, and is then cut to the document rectangle. Later tests send
 * rectangles down from the buffer to its tiles, for visibility and for two separate dirty marks,
 * and read content bounds back up. New tiles start out dirty, so the tests of those marks clean
 * them first.
 */
#include "engine/storage/KivMipmapBuffer.h"

#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "tests/engine/storage/MipmapBufferTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(KivMipmapBuffer, TileSizePerLevel) {
    const auto buffer = KivMipmapBuffer::createMipmapBuffer();
    // Levels 0 and 1 share one size; from there each level doubles it, so level 4 gives 512 * 2 *
    // 2 * 2 = 4096.
    EXPECT_EQ(buffer->tileSizeForLevel(0), 512);
    EXPECT_EQ(buffer->tileSizeForLevel(1), 512);
    EXPECT_EQ(buffer->tileSizeForLevel(2), 1024);
    EXPECT_EQ(buffer->tileSizeForLevel(3), 2048);
    EXPECT_EQ(buffer->tileSizeForLevel(4), 4096);
}

TEST(KivMipmapBuffer, TileGeometryWithAnOffset) {
    const auto buffer = makeBuffer(CGRectMake(0, 0, 1000, 800), CGPointMake(-100, -50));
    EXPECT_EQ(buffer->untrimmedTileRectAtLocation(CGPointZero, 1), CGRectMake(-100, -50, 512, 512));
    // Cut to the document, which starts at 0: the right edge is -100 + 512 = 412 and the bottom
    // edge -50 + 512 = 462.
    EXPECT_EQ(buffer->trimmedTileRectAtLocation(CGPointZero, 1), CGRectMake(0, 0, 412, 462));
    // The trimmed part as fractions of the untrimmed tile: it begins 100 in from the tile's left
    // edge and 50 down from its top.
    EXPECT_EQ(buffer->textureCoordsAtLocation(CGPointZero, 1),
              CGRectMake(100.0 / 512, 50.0 / 512, 412.0 / 512, 462.0 / 512));
    // The tile made there carries the same geometry.
    const auto tile = buffer->bufferInLevel(1)->storageAtLocation(CGPointZero);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->rectInDocumentSpace(), CGRectMake(0, 0, 412, 462));
    EXPECT_EQ(tile->untrimmedRectInDocumentSpace(), CGRectMake(-100, -50, 512, 512));
    EXPECT_FALSE(tile->isFullyVisible());
    // Moved after its geometry was read, the tile answers with the new geometry.
    buffer->setOffsetToDocumentTopLeftCornerInDocumentSpace(CGPointZero);
    EXPECT_EQ(tile->rectInDocumentSpace(), CGRectMake(0, 0, 512, 512));
    EXPECT_TRUE(tile->isFullyVisible());
    // A smaller document trims the tile further but leaves its untrimmed rectangle alone, since
    // that depends on offset and level only.
    buffer->setRectInDocumentSpace(CGRectMake(0, 0, 300, 200));
    EXPECT_EQ(tile->untrimmedRectInDocumentSpace(), CGRectMake(0, 0, 512, 512));
    EXPECT_EQ(tile->rectInDocumentSpace(), CGRectMake(0, 0, 300, 200));
    buffer->setOffsetToDocumentTopLeftCornerInDocumentSpace(CGPointMake(-100, -50));
    buffer->setRectInDocumentSpace(CGRectMake(0, 0, 1000, 800));
    // A location wholly outside has an empty trimmed rectangle and no texture.
    EXPECT_TRUE(CGRectIsNull(buffer->trimmedTileRectAtLocation(CGPointMake(5, 0), 1)));
    // With the offset back at -100, column 5 begins at -100 + 5 * 512 = 2460, past the document's
    // right edge at 1000.
    EXPECT_EQ(buffer->textureCoordsAtLocation(CGPointMake(5, 0), 1), CGRectZero);
}

TEST(KivMipmapBuffer, GridRectangles) {
    const auto buffer = makeBuffer(CGRectMake(0, 0, 2000, 2000));
    // The 513th pixel already lies in column 1, so a single pixel of overhang adds a whole column.
    EXPECT_EQ(buffer->gridRectForRect(CGRectMake(0, 0, 513, 1), 1), CGRectMake(0, 0, 2, 1));
    EXPECT_EQ(buffer->gridRectForRect(CGRectMake(0, 0, 2000, 2000), 2), CGRectMake(0, 0, 2, 2));
    EXPECT_TRUE(CGRectIsNull(buffer->gridRectForRect(CGRectMake(3000, 0, 10, 10), 1)));
    EXPECT_TRUE(buffer->storageLocationsInRect(CGRectMake(3000, 0, 10, 10), 1).empty());
    const std::vector<CGPoint> expected{{1, 0}, {2, 0}, {1, 1}, {2, 1}};
    // x from 600 to 1200 meets columns 1 and 2, y from 100 to 600 meets rows 0 and 1. Comparing
    // vectors also fixes the order: row by row, left to right.
    EXPECT_EQ(buffer->storageLocationsInRect(CGRectMake(600, 100, 600, 500), 1), expected);
    // Left of the offset the grid goes negative.
    const auto shifted = makeBuffer(CGRectMake(-600, 0, 1000, 100), CGPointZero);
    // -600 / 512 is about -1.17 and must round down to -2, not towards zero, or the leftmost tile
    // would be missed. The right edge at 400 is in column 0, which makes three columns.
    EXPECT_EQ(shifted->gridRectForRect(shifted->rectInDocumentSpace(), 1), CGRectMake(-2, 0, 3, 1));
}

TEST(KivMipmapBuffer, LevelPixels) {
    // Origin and size are halved and rounded separately, not edge by edge: 0.5 becomes 1 and 1.5
    // becomes 2, so the result reaches to 3 although the halved right edge is at 2.
    EXPECT_EQ(KivMipmapBuffer::rectInPixelsForRect(CGRectMake(1, 1, 3, 3), 2), CGRectMake(1, 1, 2, 2));
    // Level 1 is full resolution, so nothing is divided and the fraction survives unrounded.
    EXPECT_EQ(KivMipmapBuffer::rectInPixelsForRect(CGRectMake(1.3, 1, 3, 3), 1), CGRectMake(1.3, 1, 3, 3));
    // A half below zero rounds away from it: -1.5 becomes -2.
    EXPECT_EQ(KivMipmapBuffer::rectInPixelsForRect(CGRectMake(-3, -3, 3, 3), 2), CGRectMake(-2, -2, 2, 2));
    EXPECT_EQ(KivMipmapBuffer::sizeInPixelsForSize(CGSizeMake(1001, 3), 2), CGSizeMake(501, 2));
    EXPECT_EQ(KivMipmapBuffer::sizeInPixelsForSize(CGSizeMake(1001, 3), 0), CGSizeMake(1001, 3));
    // Level 4 divides by 8: 700 / 8 = 87.5 becomes 88.
    EXPECT_EQ(KivMipmapBuffer::sizeInPixelsForSize(CGSizeMake(1000, 700), 4), CGSizeMake(125, 88));
}

TEST(KivMipmapBuffer, ChildLocations) {
    const CGPoint at = CGPointMake(3, -2);
    // One tile covers two by two tiles of the level below, so both coordinates double; right adds
    // 1 to x and bottom adds 1 to y. The addition comes after doubling, which for row -2 gives -4
    // and -3.
    EXPECT_EQ(KivMipmapBuffer::topLeftMipmapLocationForLocation(at, 2), CGPointMake(6, -4));
    EXPECT_EQ(KivMipmapBuffer::topRightMipmapLocationForLocation(at, 2), CGPointMake(7, -4));
    EXPECT_EQ(KivMipmapBuffer::bottomLeftMipmapLocationForLocation(at, 2), CGPointMake(6, -3));
    EXPECT_EQ(KivMipmapBuffer::bottomRightMipmapLocationForLocation(at, 2), CGPointMake(7, -3));
}

TEST(KivMipmapBuffer, PreparingLevels) {
    auto buffer = KivMipmapBuffer::createMipmapBuffer();
    buffer->setRectInDocumentSpace(CGRectMake(0, 0, 100, 100));
    buffer->setName("Layer Mipmap Buffer");
    auto levelOne = KivTiledBuffer::init();
    buffer->attachBuffer(levelOne, 1);
    EXPECT_EQ(levelOne->name(), "Layer Mipmap Buffer");
    buffer->setName("Layer Mipmap Buffer");
    // Attaching hands the name down as it is, whereas naming the buffer afterwards drops "Mipmap"
    // from the level's name.
    EXPECT_EQ(levelOne->name(), "Layer Buffer");
    buffer->setColorForCreatedStorages(Color::whiteColor());
    // Makes levels 2 to 4 and keeps the attached level 1. Level 0 answers with that same buffer,
    // so four buffers are counted, not five.
    buffer->prepareMipmapsFromLevel(2, 4);
    EXPECT_EQ(buffer->bufferInLevel(1), levelOne);
    EXPECT_EQ(buffer->bufferInLevel(0), levelOne);
    EXPECT_EQ(buffer->levels(), 4);
    EXPECT_EQ(buffer->allBuffers().size(), 4u);
    EXPECT_EQ(buffer->bufferInLevel(3)->level(), 3);
    EXPECT_EQ(buffer->bufferInLevel(3)->mipmapBuffer(), buffer);
    EXPECT_EQ(buffer->colorForCreatedStorages(), Color::clearColor());
    // Lowering the level count does not discard buffers already made.
    buffer->prepareMipmapsFromLevel(1, 1);
    EXPECT_EQ(buffer->levels(), 1);
    EXPECT_EQ(buffer->allBuffers().size(), 4u);
    buffer->cleanup();
    EXPECT_TRUE(buffer->allBuffers().empty());
    // After cleanup, preparing levels creates nothing.
    buffer->prepareMipmapsFromLevel(1, 2);
    EXPECT_TRUE(buffer->allBuffers().empty());
}

// A level taken from another mipmap buffer has its tiles placed by the one it
// joins: its offset, its rectangle and the level it is attached as.
TEST(KivMipmapBuffer, AnAttachedLevelsTilesTakeTheGeometryOfTheBufferTheyJoin) {
    struct Case {
        int32_t level;
        CGRect untrimmed;
    };
    for (const Case& c : {Case{1, CGRectMake(0, 0, 512, 512)}, Case{2, CGRectMake(0, 0, 1024, 1024)}}) {
        const auto from = makeBuffer(CGRectMake(0, 0, 1000, 800), CGPointMake(-100, -50));
        const auto level = from->bufferInLevel(1);
        const auto tile = level->storageAtLocation(CGPointZero);
        ASSERT_TRUE(tile);
        // Reads the geometry before the move, so a tile that held on to its old answer would fail
        // the checks below.
        ASSERT_EQ(tile->untrimmedRectInDocumentSpace(), CGRectMake(-100, -50, 512, 512));
        const auto into = makeBuffer(CGRectMake(0, 0, 300, 200));
        into->attachBuffer(level, c.level);
        EXPECT_EQ(tile->untrimmedRectInDocumentSpace(), c.untrimmed) << c.level;
        EXPECT_EQ(tile->rectInDocumentSpace(), CGRectMake(0, 0, 300, 200)) << c.level;
        EXPECT_EQ(tile->textureCoords(), into->textureCoordsAtLocation(CGPointZero, c.level)) << c.level;
    }
}

TEST(KivMipmapBuffer, VisibilityDirtyingAndContentBounds) {
    const auto buffer = makeBuffer(CGRectMake(0, 0, 1000, 1000));
    const auto level = buffer->bufferInLevel(1);
    ASSERT_EQ(level->allStorages().size(), 4u);
    buffer->updateTilesVisibility(CGRectMake(600, 10, 50, 50));
    ASSERT_EQ(level->visibleStorages().size(), 1u);
    EXPECT_EQ(level->visibleStorages()[0]->location(), CGPointMake(1, 0));
    // An empty rectangle must clear the earlier visibility rather than leave it standing.
    buffer->updateTilesVisibility(CGRectZero);  // no active document
    EXPECT_TRUE(level->visibleStorages().empty());

    for (const auto& tile : level->allStorages()) {
        tile->setDirty(false);
        tile->setMipmapDirty(false);
    }
    buffer->dirtyTilesInRect(CGRectMake(0, 600, 10, 10));
    buffer->mipmapDirtyTilesInRect(CGRectMake(600, 600, 10, 10));
    // One dirty tile, not two: marking a tile's mipmap dirty leaves its own dirty mark unset.
    ASSERT_EQ(level->dirtyStorages().size(), 1u);
    EXPECT_EQ(level->dirtyStorages()[0]->location(), CGPointMake(0, 1));
    EXPECT_TRUE(level->storageAtLocation(CGPointMake(1, 1))->mipmapDirty());
    EXPECT_FALSE(level->storageAtLocation(CGPointMake(1, 0))->mipmapDirty());

    EXPECT_TRUE(CGRectIsNull(buffer->contentBoundsInDocumentSpace()));
    const uint8_t pixel[4] = {255, 0, 0, 255};
    level->loadRawBytes(pixel, KivPixelFormat::RGBA8, CGSizeMake(1, 1), 4, 4, CGPointMake(700, 520));
    // The bounds close around the one pixel, not its tile, and are in document space: within tile
    // (1, 1), which starts at 512, it sits at 188, 8.
    EXPECT_EQ(buffer->contentBoundsInDocumentSpace(), CGRectMake(700, 520, 1, 1));
}

// Each dirtied tile remembers what changed of it, joined over successive marks,
// until it is made clean; a tile dirty as a whole stays so.
TEST(KivMipmapBuffer, TilesRememberTheirDirtyRectangles) {
    const auto buffer = makeBuffer(CGRectMake(0, 0, 1000, 1000));
    const auto level = buffer->bufferInLevel(1);
    const auto tile = level->storageAtLocation(CGPointMake(0, 0));
    EXPECT_TRUE(CGRectIsInfinite(tile->dirtyRectInDocumentSpace())) << "a new tile is dirty as a whole";
    for (const auto& each : level->allStorages()) each->setDirty(false);
    EXPECT_TRUE(CGRectIsNull(tile->dirtyRectInDocumentSpace()));

    buffer->dirtyTilesInRect(CGRectMake(10, 20, 5, 5));
    buffer->dirtyTilesInRect(CGRectMake(500, 30, 40, 4));
    // The union runs from 10 to 540 and from 20 to 34. It is not cut to the tile, whose right edge
    // is at 512.
    EXPECT_EQ(tile->dirtyRectInDocumentSpace(), CGRectMake(10, 20, 530, 14));
    // The neighbour was met by the second rectangle only and keeps it whole, including the part
    // left of its own edge.
    EXPECT_EQ(level->storageAtLocation(CGPointMake(1, 0))->dirtyRectInDocumentSpace(), CGRectMake(500, 30, 40, 4));
    EXPECT_FALSE(level->storageAtLocation(CGPointMake(0, 1))->dirty());

    tile->setDirty(true);
    // A partial mark must not narrow a tile that is dirty as a whole, or the rest of its changes
    // would be forgotten.
    buffer->dirtyTilesInRect(CGRectMake(10, 20, 5, 5));
    EXPECT_TRUE(CGRectIsInfinite(tile->dirtyRectInDocumentSpace()));
    tile->setDirty(false);
    EXPECT_FALSE(tile->dirty());
    EXPECT_TRUE(CGRectIsNull(tile->dirtyRectInDocumentSpace()));
}

TEST(KivMipmapBuffer, GridLimitsRefuseFarAwayRectangles) {
    // Measured from the offset, 65535 spans 128 columns of level 1 tiles, which is still accepted.
    EXPECT_TRUE(KivMipmapBuffer::gridIsWithinLimits(CGRectMake(-100, -100, 65535, 65535), CGPointMake(-100, -100)));
    EXPECT_FALSE(KivMipmapBuffer::gridIsWithinLimits(CGRectUnion(CGRectMake(0, 0, 1000, 1000), CGRectMake(1e9, 0, 10, 10)),
                                                     CGPointMake(1e9, 0)));
    EXPECT_FALSE(KivMipmapBuffer::gridIsWithinLimits(CGRectMake(0, 0, INFINITY, 10), CGPointZero));
    // Comparisons with NaN are false, so a limit check has to be phrased so that it fails for
    // them.
    EXPECT_FALSE(KivMipmapBuffer::gridIsWithinLimits(CGRectMake(0, 0, 10, 10), CGPointMake(NAN, 0)));
}

}  // namespace
