#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivTiledBuffer.h"

#include "engine/storage/KivHalfPacking.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelTools.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2BMP.h"
#include "tests/engine/storage/MipmapBufferTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// RGBA pixels whose colour tells their place: (x, y, 7, 255) for x, y below 256.
std::vector<uint8_t> placePixels(int width, int height) {
    std::vector<uint8_t> pixels(size_t(width * height * 4));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[size_t((y * width + x) * 4)];
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 7, p[3] = 255;
        }
    return pixels;
}

const uint8_t* pixelAt(const KivStorage2& storage, int x, int y) {
    return storage.data8() + y * storage.bytesPerRow() + x * storage.bytesPerPixel();
}

TEST(KivTiledBuffer, KeysAndNames) {
    EXPECT_EQ(KivTiledBuffer::storageKeyAtTileLocation(CGPointMake(-1, 2)), "-1_2");
    EXPECT_EQ(KivTiledBuffer::storageKeyAtTileLocation(CGPointMake(0.9, -0.5)), "0_0");
    const auto mip = makeBuffer(CGRectMake(-600, 0, 1100, 1600));
    const auto buffer = mip->bufferInLevel(1);
    const auto tile = buffer->storageAtLocation(CGPointMake(-1, 2));
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->name(), "B -1x+2");
    EXPECT_EQ(tile->level(), 1);
    EXPECT_TRUE(tile->dirty());
    EXPECT_EQ(tile->tiledBuffer().lock().get(), buffer.get());
    buffer->setName("C");
    EXPECT_EQ(tile->name(), "C l1 #loc#-1x+2");
    buffer->setLevel(3);
    EXPECT_EQ(tile->level(), 3);
    EXPECT_TRUE(buffer->description().startsWith("TiledBuffer name: 'C' level: '3' grid:"));
}

// A tile handed to another buffer becomes that buffer's: it is marked changed,
// takes the buffer's level and geometry, and follows the buffer's anchor.
TEST(KivTiledBuffer, AnAddedTileBelongsToTheBufferItIsGiven) {
    const auto source = makeBuffer(CGRectMake(0, 0, 1000, 700));
    const auto from = source->bufferInLevel(1)->storageAtLocation(CGPointMake(1, 0));
    ASSERT_TRUE(from);
    from->setDirty(false);
    const auto copy = KivStorage2::initWithRAMStorage(*from);
    copy->setDirty(false);
    const auto mip = makeBuffer(CGRectMake(0, 0, 1000, 700));
    const auto buffer = mip->bufferInLevel(1);
    buffer->addStorage(copy, CGPointMake(1, 0));
    EXPECT_EQ(copy->tiledBuffer().lock().get(), buffer.get());
    EXPECT_TRUE(copy->dirty());
    EXPECT_EQ(copy->level(), 1);
    EXPECT_EQ(buffer->storageAtLocation(CGPointMake(1, 0), false), copy);
    mip->setOffsetToDocumentTopLeftCornerInDocumentSpace(CGPointMake(12, 4));
    EXPECT_EQ(copy->rectInDocumentSpace(), mip->trimmedTileRectAtLocation(CGPointMake(1, 0), 1));
    EXPECT_EQ(CGRectGetMinX(copy->rectInDocumentSpace()), 512 + 12);
    EXPECT_EQ(from->rectInDocumentSpace(), CGRectMake(512, 0, 488, 512));
}

TEST(KivTiledBuffer, GridAndTilesOfADocument) {
    const auto mip = makeBuffer(CGRectMake(0, 0, 1000, 700));
    const auto buffer = mip->bufferInLevel(1);
    EXPECT_EQ(buffer->gridRect(), CGRectMake(0, 0, 2, 2));
    buffer->updateTileDataIfNecessary();
    EXPECT_EQ(buffer->allStorages().size(), 4u);
    for (const auto& tile : buffer->allStorages()) EXPECT_TRUE(tile->isEmpty());
    EXPECT_EQ(buffer->storageAtLocation(CGPointMake(1, 1))->rectInDocumentSpace(), CGRectMake(512, 512, 488, 188));
    EXPECT_EQ(buffer->tileSizeInDocumentSpace(), 512);
    mip->prepareMipmapsFromLevel(2, 2);
    EXPECT_EQ(mip->bufferInLevel(2)->gridRect(), CGRectMake(0, 0, 1, 1));
    EXPECT_EQ(mip->bufferInLevel(2)->tileSizeInDocumentSpace(), 1024);
    // Locations outside the document, and any location of a detached buffer, give no tile.
    EXPECT_FALSE(buffer->storageAtLocation(CGPointMake(2, 0)));
    EXPECT_EQ(buffer->allStorages().size(), 4u);
    const auto detached = KivTiledBuffer::init();
    EXPECT_FALSE(detached->storageAtLocation(CGPointZero));
    EXPECT_TRUE(detached->allStorages().empty());
    EXPECT_FALSE(detached->storageAtPoint(CGPointZero));
    EXPECT_TRUE(detached->storagesInRect(CGRectMake(0, 0, 100, 100)).empty());
    EXPECT_FALSE(detached->isAnyVisibleStorageDirty());
    EXPECT_FALSE(detached->containsHalfPacked());
}

TEST(KivTiledBuffer, QueriesByRectangleAndPoint) {
    const auto mip = makeBuffer(CGRectMake(0, 0, 1000, 700));
    const auto buffer = mip->bufferInLevel(1);
    EXPECT_EQ(buffer->storagesInRect(CGRectMake(500, 0, 20, 20)).size(), 2u);
    EXPECT_EQ(buffer->storagesInRect(CGRectMake(512, 0, 20, 20)).size(), 1u);
    EXPECT_EQ(buffer->storageAtPoint(CGPointMake(512, 511.5))->location(), CGPointMake(1, 0));
    EXPECT_FALSE(buffer->storageAtPoint(CGPointMake(1000, 0)));
    for (const auto& tile : buffer->allStorages()) tile->setDirty(false);
    buffer->dirtenStoragesInRect(CGRectMake(0, 600, 1, 1));
    ASSERT_EQ(buffer->dirtyStorages().size(), 1u);
    EXPECT_FALSE(buffer->isAnyVisibleStorageDirty());
    buffer->dirtyStorages()[0]->setVisible(true);
    EXPECT_TRUE(buffer->isAnyVisibleStorageDirty());
    EXPECT_EQ(buffer->dirtyVisibleStorages().size(), 1u);
    const std::vector<CGPoint> locations{{0, 0}, {1, 0}};
    EXPECT_EQ(buffer->storagesLocationsInPixelsRect(CGRectMake(10, 10, 600, 10)), locations);
}

// The tiles a rectangle meets are those whose own rectangle shares area with
// it, whichever way round it is given: touching an edge or being empty meets none.
TEST(KivTiledBuffer, QueriesByRectangleMeetTheTilesSharingArea) {
    const auto mip = makeBuffer(CGRectMake(-600, 0, 1100, 1600));
    const auto buffer = mip->bufferInLevel(1);
    const CGRect rects[] = {
        CGRectMake(-10, 500, 20, 20),      // across the corner of four tiles
        CGRectMake(10, 520, -20, -20),     // the same, given from its far corner
        CGRectMake(0, 0, 0, 100),          // no width
        CGRectMake(-512, 0, 0.5, 0.5),     // within one tile, on its corner
        CGRectMake(-600, -20, 1100, 20),   // touching the top edge from outside
        CGRectMake(-700, -10, 2000, 2000), // over all of them
        CGRectNull,
        CGRectInfinite,
    };
    for (const CGRect rect : rects) {
        std::vector<std::shared_ptr<KivStorage2>> sharing;
        for (const auto& tile : buffer->allStorages())
            if (CGRectIntersectsRect(tile->rectInDocumentSpace(), rect)) sharing.push_back(tile);
        EXPECT_EQ(buffer->storagesInRect(rect), sharing)
            << rect.origin.x << ", " << rect.origin.y << " " << rect.size.width << " x " << rect.size.height;
    }
    EXPECT_EQ(buffer->storagesInRect(rects[0]).size(), 4u);
    EXPECT_EQ(buffer->storagesInRect(rects[1]).size(), 4u);
    EXPECT_EQ(buffer->storagesInRect(rects[4]).size(), 0u);
    EXPECT_EQ(buffer->storagesInRect(rects[5]).size(), buffer->allStorages().size());
}

// Rectangles find their tiles from the grid cells they cover, which holds
// while every tile lies in the cell of its key: across documents and anchors
// off the origin, coarser levels, a document resized and an anchor moved, each
// tile lies in its key's cell, and the tiles found, dirtied and marked for
// their smaller levels are those of a walk over every tile. A tile put at a
// location that is not whole lies outside its key's cell and is still found.
TEST(KivTiledBuffer, RectanglesFindTheTilesOfTheCellsTheyCover) {
    struct Case {
        CGRect document;
        CGPoint offset;
        int32_t levels;
        // Applied after the tiles are made: a new document rectangle and anchor.
        CGRect resized;
        CGPoint moved;
    };
    const Case cases[] = {
        {CGRectMake(0, 0, 1000, 700), CGPointZero, 1, CGRectNull, CGPointZero},
        {CGRectMake(-600, -40, 1100, 1600), CGPointMake(-88, 13), 3, CGRectNull, CGPointZero},
        {CGRectMake(0, 0, 3000, 2000), CGPointMake(0.5, -0.25), 4, CGRectNull, CGPointZero},
        {CGRectMake(0, 0, 1000, 700), CGPointZero, 2, CGRectMake(-300, 0, 2100, 900), CGPointMake(7, -200)},
        {CGRectMake(100, 100, 1800, 1800), CGPointMake(100, 100), 2, CGRectMake(100, 100, 500, 500), CGPointZero},
    };
    const CGRect rects[] = {
        CGRectMake(-10, 500, 20, 20),    CGRectMake(10, 520, -20, -20),  CGRectMake(511.5, 511.5, 1, 1),
        CGRectMake(512, 0, 0.25, 3000),  CGRectMake(-700, -10, 20, 20),  CGRectMake(-700, -700, 4000, 4000),
        CGRectMake(1023, 1023, 2, 2),    CGRectMake(0, 0, 0, 100),       CGRectMake(-88, 13, 512, 512),
        CGRectMake(99.5, 612.75, 3, 0.5), CGRectInfinite,
    };
    const auto cellOf = [](const KivMipmapBuffer& mip, const KivStorage2& tile) {
        const CGPoint location = tile.location();
        const CGPoint key = CGPointMake(std::trunc(location.x), std::trunc(location.y));
        return mip.untrimmedTileRectAtLocation(key, tile.level());
    };
    const auto check = [&](KivMipmapBuffer& mip, int32_t levels, const char* stage) {
        for (int32_t level = 1; level <= levels; ++level) {
            const auto buffer = mip.bufferInLevel(level);
            ASSERT_TRUE(buffer);
            buffer->updateTileDataIfNecessary();
            for (const auto& tile : buffer->allStorages())
                EXPECT_TRUE(CGRectContainsRect(cellOf(mip, *tile), tile->rectInDocumentSpace()))
                    << stage << " level " << level << " tile " << tile->location().x << ", " << tile->location().y;
            for (const CGRect rect : rects) {
                std::vector<std::shared_ptr<KivStorage2>> sharing;
                for (const auto& tile : buffer->allStorages()) {
                    tile->setDirty(false);
                    tile->setMipmapDirty(false);
                    if (CGRectIntersectsRect(tile->rectInDocumentSpace(), rect)) sharing.push_back(tile);
                }
                const auto where = [&] {
                    return ::testing::Message() << stage << " level " << level << " rect " << rect.origin.x << ", "
                                                << rect.origin.y << " " << rect.size.width << " x " << rect.size.height;
                };
                EXPECT_EQ(buffer->storagesInRect(rect), sharing) << where();
                buffer->dirtenStoragesInRect(rect);
                EXPECT_EQ(buffer->dirtyStorages(), sharing) << where();
                for (const auto& tile : sharing) EXPECT_EQ(tile->dirtyRectInDocumentSpace(), rect) << where();
                for (const auto& tile : buffer->allStorages()) tile->setMipmapDirty(false);
                buffer->mipmapDirtenStoragesInRect(rect);
                for (const auto& tile : buffer->allStorages())
                    EXPECT_EQ(tile->mipmapDirty(), std::find(sharing.begin(), sharing.end(), tile) != sharing.end())
                        << where();
            }
        }
    };
    for (const Case& each : cases) {
        const auto mip = makeBuffer(each.document, each.offset);
        mip->prepareMipmapsFromLevel(2, each.levels);
        check(*mip, each.levels, "made");
        if (CGRectIsNull(each.resized)) continue;
        mip->setRectInDocumentSpace(each.resized);
        mip->setOffsetToDocumentTopLeftCornerInDocumentSpace(each.moved);
        check(*mip, each.levels, "resized");
    }
    const auto mip = makeBuffer(CGRectMake(0, 0, 2000, 600));
    const auto buffer = mip->bufferInLevel(1);
    buffer->updateTileDataIfNecessary();
    const auto offGrid = KivStorage2::initWithSize(CGSizeMake(512, 512), Color::clearColor(), KivPixelFormat::RGBA8);
    buffer->addStorage(offGrid, CGPointMake(2.5, 0));
    ASSERT_EQ(offGrid->rectInDocumentSpace(), CGRectMake(1280, 0, 512, 512));
    EXPECT_FALSE(CGRectContainsRect(cellOf(*mip, *offGrid), offGrid->rectInDocumentSpace()));
    const auto found = buffer->storagesInRect(CGRectMake(1700, 10, 10, 10));
    EXPECT_NE(std::find(found.begin(), found.end(), offGrid), found.end());
}

// Marking skips a level while each of its tiles is dirty as a whole, and only
// then: after any tile's dirt or mipmap dirt is cleaned (whichever order the
// marks, the cleanings and the added tiles come in), a mark reaches the tile.
TEST(KivTiledBuffer, MarksReachEveryTileCleanedSinceTheLevelWasWhollyDirty) {
    const auto mip = makeBuffer(CGRectMake(0, 0, 1000, 700));
    mip->prepareMipmapsFromLevel(2, 2);
    const CGRect inFirst = CGRectMake(10, 20, 30, 40), acrossAll = CGRectMake(500, 500, 30, 40);
    for (int32_t level = 1; level <= 2; ++level) {
        const auto buffer = mip->bufferInLevel(level);
        buffer->updateTileDataIfNecessary();
        const auto first = buffer->storageAtLocation(CGPointMake(0, 0));
        ASSERT_TRUE(first);
        const auto whole = [](const KivStorage2& tile) {
            return CGRectIsInfinite(tile.dirtyRectInDocumentSpace()) &&
                   CGRectIsInfinite(tile.mipmapDirtyRectInDocumentSpace());
        };
        // Every tile dirty as a whole: marks leave them so.
        buffer->dirtenStoragesInRect(inFirst);
        buffer->mipmapDirtenStoragesInRect(inFirst);
        for (const auto& tile : buffer->allStorages()) EXPECT_TRUE(whole(*tile)) << level;

        first->setDirty(false);
        buffer->dirtenStoragesInRect(inFirst);
        EXPECT_EQ(first->dirtyRectInDocumentSpace(), inFirst) << level;
        EXPECT_TRUE(CGRectIsInfinite(first->mipmapDirtyRectInDocumentSpace())) << level;

        first->setMipmapDirty(false);
        buffer->mipmapDirtenStoragesInRect(inFirst);
        EXPECT_EQ(first->mipmapDirtyRectInDocumentSpace(), inFirst) << level;

        // A mark of all of it makes every tile whole again; a tile cleaned after that is marked again.
        buffer->dirtenStoragesInRect(CGRectInfinite);
        for (const auto& tile : buffer->allStorages()) EXPECT_TRUE(whole(*tile)) << level;
        first->setMipmapDirty(false);
        buffer->mipmapDirtenStoragesInRect(inFirst);
        EXPECT_EQ(first->mipmapDirtyRectInDocumentSpace(), inFirst) << level;
        first->setDirty(false);
        first->setMipmapDirty(false);
        buffer->dirtenStoragesInRect(acrossAll);
        EXPECT_EQ(first->dirtyRectInDocumentSpace(), acrossAll) << level;
        EXPECT_EQ(first->mipmapDirtyRectInDocumentSpace(), acrossAll) << level;

        // A tile put in place of another comes dirty as a whole and is marked once cleaned.
        buffer->dirtenStoragesInRect(CGRectInfinite);
        const auto fresh = KivStorage2::initWithSize(first->size(), Color::clearColor(), KivPixelFormat::RGBA8);
        buffer->addStorage(fresh, CGPointMake(0, 0));
        first->setTiledBuffer({});
        buffer->dirtenStoragesInRect(inFirst);
        EXPECT_TRUE(whole(*fresh)) << level;
        fresh->setDirty(false);
        buffer->dirtenStoragesInRect(inFirst);
        EXPECT_EQ(fresh->dirtyRectInDocumentSpace(), inFirst) << level;
        first->cleanup();
    }
}

// A mark skipped over a wholly dirty level still does what the walk's geometry
// questions did: after the document grows, the tiles it now needs are made and
// are among the dirty tiles the graph walks; after it shrinks, the tiles it lost
// are gone.
TEST(KivTiledBuffer, AMarkOverAWhollyDirtyLevelBringsItsTilesUpToDate) {
    struct Case {
        CGRect after;
        size_t tiles;
    };
    for (const Case c : {Case{CGRectMake(0, 0, 1600, 1100), 12}, Case{CGRectMake(0, 0, 400, 300), 1}}) {
        SCOPED_TRACE(c.tiles);
        const auto mip = makeBuffer(CGRectMake(0, 0, 1000, 700));
        const auto buffer = mip->bufferInLevel(1);
        buffer->updateTileDataIfNecessary();
        ASSERT_EQ(buffer->storageCount(), 4u);
        buffer->dirtenStoragesInRect(CGRectMake(10, 20, 30, 40));
        mip->setRectInDocumentSpace(c.after);
        buffer->dirtenStoragesInRect(CGRectMake(10, 20, 30, 40));
        EXPECT_EQ(buffer->storageCount(), c.tiles);
        EXPECT_EQ(buffer->dirtyStorages().size(), c.tiles);
        buffer->mipmapDirtenStoragesInRect(CGRectMake(10, 20, 30, 40));
        mip->setRectInDocumentSpace(CGRectMake(0, 0, 1000, 700));
        buffer->mipmapDirtenStoragesInRect(CGRectMake(10, 20, 30, 40));
        EXPECT_EQ(buffer->storageCount(), 4u);
    }
}

// A tile given to another buffer while this one still holds it reports its
// cleaning there: this buffer's marks reach it all the same.
TEST(KivTiledBuffer, MarksReachATileThatReportsToAnotherBuffer) {
    const auto mip = makeBuffer(CGRectMake(0, 0, 1000, 700));
    const auto other = makeBuffer(CGRectMake(0, 0, 1000, 700));
    const auto buffer = mip->bufferInLevel(1);
    buffer->updateTileDataIfNecessary();
    const CGRect inFirst = CGRectMake(10, 20, 30, 40);
    for (const bool relearn : {false, true}) {
        SCOPED_TRACE(relearn);
        buffer->dirtenStoragesInRect(CGRectInfinite);
        const auto first = buffer->storageAtLocation(CGPointMake(0, 0));
        ASSERT_TRUE(first);
        other->bufferInLevel(1)->addStorage(first, CGPointMake(0, 0));
        // Learnt again with the tile still whole: it must not count.
        if (relearn) buffer->dirtenStoragesInRect(CGRectInfinite);
        first->setDirty(false);
        first->setMipmapDirty(false);
        buffer->dirtenStoragesInRect(inFirst);
        EXPECT_EQ(first->dirtyRectInDocumentSpace(), inFirst);
        first->setMipmapDirty(false);
        buffer->mipmapDirtenStoragesInRect(inFirst);
        EXPECT_EQ(first->mipmapDirtyRectInDocumentSpace(), inFirst);
        first->setTiledBuffer(buffer);
    }
}

TEST(KivTiledBuffer, CreationBlockedUntilLifted) {
    auto mip = KivMipmapBuffer::createMipmapBuffer();
    mip->setRectInDocumentSpace(CGRectMake(0, 0, 1000, 700));
    mip->setBlockAutocreateStorages(true);
    mip->prepareMipmapsFromLevel(1, 1);
    const auto buffer = mip->bufferInLevel(1);
    EXPECT_FALSE(buffer->storageAtLocation(CGPointZero));
    EXPECT_TRUE(buffer->allStorages().empty());
    mip->setBlockAutocreateStorages(false);
    buffer->updateTileDataIfNecessary();
    EXPECT_EQ(buffer->allStorages().size(), 4u);
    // Blocked again: existing tiles are still found.
    mip->setBlockAutocreateStorages(true);
    EXPECT_TRUE(buffer->storageAtLocation(CGPointMake(1, 1)));
}

// The tile list answered is reached only once held: its tiles cannot be walked
// or picked out of the temporary, which could take the only owner of the list with it.
template <typename List>
concept ReachableWhileTemporary = requires(List&& list) { *static_cast<List&&>(list); } ||
                                  requires(List&& list) { static_cast<List&&>(list).begin(); } ||
                                  requires(List&& list) { static_cast<List&&>(list)[0]; };
static_assert(!ReachableWhileTemporary<decltype(std::declval<KivTiledBuffer&>().allStorages())>);

// A walk over the tile list whose body makes the buffer drop its copy of the
// list: asking a tile its rectangle after the document shrank brings the tiles
// up to date, which deletes those outside. The walk still sees every tile it
// started with (under AddressSanitizer, a walk over a list nobody owns fails).
TEST(KivTiledBuffer, AWalkOverTheTilesOutlivesTheBuffersCopyOfTheList) {
    const auto mip = makeBuffer(CGRectMake(0, 0, 1000, 1000));
    const auto buffer = mip->bufferInLevel(1);
    buffer->updateTileDataIfNecessary();
    mip->setRectInDocumentSpace(CGRectMake(0, 0, 300, 1000));
    std::vector<CGRect> rects;
    for (const auto& tile : buffer->allStorages()) rects.push_back(tile->rectInDocumentSpace());
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_EQ(buffer->storageCount(), 2u);
    // The deleted tiles answer with no rectangle; the kept ones with their trimmed one.
    EXPECT_EQ(std::count_if(rects.begin(), rects.end(), [](CGRect r) { return CGRectIsNull(r); }), 2);
    EXPECT_EQ(rects[0], CGRectMake(0, 0, 300, 512));
}

TEST(KivTiledBuffer, ShrinkingTheDocumentDeletesTilesOutside) {
    const auto mip = makeBuffer(CGRectMake(0, 0, 1000, 1000));
    const auto buffer = mip->bufferInLevel(1);
    buffer->updateTileDataIfNecessary();
    const auto before = buffer->allStorages();
    ASSERT_EQ(before->size(), 4u);
    std::vector<CGPoint> cleared;
    KivTiledBuffer::setUselessAreasClearer([&](KivStorage2& tile) { cleared.push_back(tile.location()); });
    mip->setRectInDocumentSpace(CGRectMake(0, 0, 300, 1000));
    buffer->updateTileDataIfNecessary();
    KivTiledBuffer::setUselessAreasClearer(nullptr);
    EXPECT_EQ(buffer->allStorages().size(), 2u);
    EXPECT_EQ(cleared.size(), 2u);
    EXPECT_EQ(before->size(), 4u);  // a list handed out before stays as it was
    EXPECT_FALSE(buffer->storageAtLocation(CGPointMake(1, 0), false));
    EXPECT_EQ(buffer->storageAtLocation(CGPointMake(0, 0))->textureCoords(), CGRectMake(0, 0, 300.0 / 512, 1));
}

TEST(KivTiledBuffer, LoadingRawBytesRewritesEveryTile) {
    const auto mip = makeBuffer(CGRectMake(0, 0, 1000, 700));
    const auto buffer = mip->bufferInLevel(1);
    const auto pixels = placePixels(10, 10);
    buffer->loadRawBytes(pixels.data(), KivPixelFormat::RGBA8, CGSizeMake(10, 10), 40, 4, CGPointZero);
    const auto first = buffer->storageAtLocation(CGPointZero);
    ASSERT_FALSE(first->isEmpty());
    for (const auto& location : {CGPointMake(1, 0), CGPointMake(0, 1), CGPointMake(1, 1)})
        EXPECT_TRUE(buffer->storageAtLocation(location)->isEmpty());
    EXPECT_EQ(buffer->colorAtLocation(CGPointMake(9.9, 3.2)), Color::colorWithRed(9 / 255.0, 3 / 255.0, 7 / 255.0, 1));
    EXPECT_EQ(buffer->colorAtLocation(CGPointMake(10, 3)).alpha(), 0.0);
    EXPECT_EQ(buffer->colorAtLocation(CGPointMake(2000, 3)), Color::clearColor());

    // Loading again with nothing leaves every tile transparent.
    buffer->loadStorage(nullptr, CGPointZero);
    for (const auto& tile : buffer->allStorages()) EXPECT_TRUE(tile->isEmpty());

    // A grey source becomes opaque grey; one across a tile border lands in both tiles.
    const std::vector<uint8_t> grey(4, 128);
    buffer->loadRawBytes(grey.data(), KivPixelFormat::OneComponent8, CGSizeMake(2, 2), 2, 1, CGPointMake(511, 0));
    EXPECT_EQ(buffer->colorAtLocation(CGPointMake(511.7, 1.2)), Color::colorWithRed(128 / 255.0, 128 / 255.0, 128 / 255.0, 1));
    EXPECT_EQ(buffer->colorAtLocation(CGPointMake(512, 0)).alpha(), 1.0);
    EXPECT_EQ(buffer->colorAtLocation(CGPointMake(510, 0)).alpha(), 0.0);
}

TEST(KivTiledBuffer, RAMRegionsReadAndWriteBack) {
    const auto mip = makeBuffer(CGRectMake(0, 0, 100, 100));
    const auto buffer = mip->bufferInLevel(1);
    const auto pixels = placePixels(100, 100);
    buffer->loadRawBytes(pixels.data(), KivPixelFormat::RGBA8, CGSizeMake(100, 100), 400, 4, CGPointZero);

    const auto corner = buffer->getRAMStorageWithRect(CGRectMake(-10, -10, 20, 20));
    ASSERT_EQ(corner->size(), CGSizeMake(10, 10));
    EXPECT_EQ(corner->name(), "RAM Storage");
    EXPECT_EQ(pixelAt(*corner, 9, 4)[0], 9);
    EXPECT_EQ(pixelAt(*corner, 9, 4)[1], 4);
    corner->cleanup();

    const auto whole = buffer->exportToRAMStorage();
    ASSERT_EQ(whole->size(), CGSizeMake(100, 100));
    EXPECT_EQ(pixelAt(*whole, 99, 98)[0], 99);
    whole->cleanup();
    const QImage image = buffer->getOSImage();
    ASSERT_EQ(image.size(), QSize(100, 100));
    EXPECT_EQ(image.pixelColor(99, 98), QColor(99, 98, 7, 255));
    const auto attached = buffer->exportWithAttachedCGImage();
    EXPECT_EQ(attached->cgImage().pixelColor(3, 4), QColor(3, 4, 7, 255));
    attached->cleanup();
    const auto outside = buffer->getRAMStorageWithRect(CGRectMake(200, 0, 10, 10));
    EXPECT_EQ(outside->size().width, 0);
    outside->cleanup();

    const CGRect rect = CGRectMake(20, 30, 40, 50);
    const auto region = buffer->getRAMStorageWithRect(rect);
    for (const auto& tile : buffer->allStorages()) tile->setDirty(false);
    buffer->applyRAMStorage(*region, rect);
    EXPECT_TRUE(buffer->storageAtLocation(CGPointZero)->dirty());
    EXPECT_EQ(buffer->colorAtLocation(CGPointMake(25, 35)), Color::colorWithRed(25 / 255.0, 35 / 255.0, 7 / 255.0, 1));
    // A changed pixel goes back to its place and nowhere else.
    uint8_t* changed = region->data8() + 2 * region->bytesPerRow() + 3 * 4;
    changed[0] = 200;
    buffer->applyRAMStorage(*region, rect);
    region->cleanup();
    EXPECT_EQ(buffer->colorAtLocation(CGPointMake(23, 32)).red(), 200 / 255.0);
    EXPECT_EQ(buffer->colorAtLocation(CGPointMake(24, 32)).red(), 24 / 255.0);
}

// The region is written over uncleared memory: what an empty tile or no tile at
// all covers must still read as zero, beside the bytes of a written tile.
TEST(KivTiledBuffer, RAMRegionsAreZeroWhereNoTileHoldsPixels) {
    for (const bool withMissingTile : {false, true}) {
        const auto mip = makeBuffer(CGRectMake(0, 0, 1000, 600), CGPointZero, KivPixelFormat::OneComponent8);
        const auto buffer = mip->bufferInLevel(1);
        const std::vector<uint8_t> ones(size_t(10 * 10), 1);
        buffer->loadRawBytes(ones.data(), KivPixelFormat::OneComponent8, CGSizeMake(10, 10), 10, 1,
                             CGPointMake(600, 0));
        if (withMissingTile) buffer->deleteStorage(buffer->storageAtLocation(CGPointZero, false));
        const auto region = buffer->exportToRAMStorage();
        ASSERT_EQ(region->size(), CGSizeMake(1000, 600));
        ASSERT_TRUE(region->data8());
        int64_t wrong = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 1000; ++x)
                wrong += region->data8()[y * region->bytesPerRow() + x] != (x >= 600 && x < 610 && y < 10 ? 1 : 0);
        EXPECT_EQ(wrong, 0) << (withMissingTile ? "with a missing tile" : "with every tile");
        region->cleanup();
    }
}

TEST(KivTiledBuffer, RAMRegionsOfHalfPackedTilesHoldPlainPixels) {
    const auto mip = makeBuffer(CGRectMake(0, 0, 100, 100), CGPointZero, KivPixelFormat::RGBAHalf);
    const auto buffer = mip->bufferInLevel(1);
    const auto tile = buffer->storageAtLocation(CGPointZero);
    ASSERT_TRUE(tile);
    // Every component of the tile is 0.25, half-packed on the GPU.
    tile->allocRAM();
    const uint16_t packed = KivHalfPacking::packHalf(KivPixelTools::floatToHalf(0.25f));
    for (int y = 0; y < tile->height(); ++y)
        for (int c = 0; c < tile->width() * 4; ++c)
            std::memcpy(tile->data8() + y * tile->bytesPerRow() + 2 * c, &packed, 2);
    tile->setHalfPacked(true);
    tile->setPlainColor(std::nullopt);
    tile->moveToVRAM();
    auto componentOf = [](const KivStorage2& storage, int x, int y, int c) {
        uint16_t half = 0;
        std::memcpy(&half, pixelAt(storage, x, y) + 2 * c, 2);
        return half;
    };

    const CGRect rect = CGRectMake(10, 20, 30, 40);
    const auto region = buffer->getRAMStorageWithRect(rect);
    EXPECT_FALSE(region->halfPacked());
    EXPECT_NEAR(KivPixelTools::halfToFloat(componentOf(*region, 29, 39, 3)), 0.25f, 1e-3f);

    // Written back plain, the pixels go in packed and the tile stays half-packed.
    const uint16_t threeQuarters = KivPixelTools::floatToHalf(0.75f);
    std::memcpy(region->data8() + 2 * 2, &threeQuarters, 2);
    buffer->applyRAMStorage(*region, rect);
    region->cleanup();
    EXPECT_TRUE(tile->halfPacked());
    tile->lockInRAMToRead();
    EXPECT_NEAR(KivHalfPacking::halfUnpack(KivPixelTools::halfToFloat(componentOf(*tile, 10, 20, 2))), 0.75f, 1e-3f);
    EXPECT_NEAR(KivHalfPacking::halfUnpack(KivPixelTools::halfToFloat(componentOf(*tile, 39, 59, 0))), 0.25f, 1e-3f);
    EXPECT_EQ(componentOf(*tile, 9, 20, 0), packed);
    tile->unlock();
}

TEST(KivTiledBuffer, OpacityAndContentBounds) {
    const auto mip = makeBuffer(CGRectMake(-100, -50, 600, 300), CGPointMake(-100, -50));
    const auto buffer = mip->bufferInLevel(1);
    EXPECT_FALSE(buffer->isOpaque());
    EXPECT_TRUE(CGRectIsNull(buffer->contentBounds()) || CGRectIsEmpty(buffer->contentBounds()));
    std::vector<uint8_t> opaque(size_t(600 * 300 * 4), 255);
    buffer->loadRawBytes(opaque.data(), KivPixelFormat::RGBA8, CGSizeMake(600, 300), 600 * 4, 4, CGPointMake(-100, -50));
    EXPECT_TRUE(buffer->isOpaque());
    EXPECT_EQ(buffer->contentBounds(), CGRectMake(0, 0, 600, 300));
    opaque[size_t((299 * 600 + 599) * 4 + 3)] = 254;  // the bottom-right corner
    buffer->loadRawBytes(opaque.data(), KivPixelFormat::RGBA8, CGSizeMake(600, 300), 600 * 4, 4, CGPointMake(-100, -50));
    EXPECT_FALSE(buffer->isOpaque());
}

}  // namespace

namespace {

TEST(KivTiledBuffer, LoadingImages) {
    const auto mip = makeBuffer(CGRectMake(0, 0, 4, 2));
    const auto buffer = mip->bufferInLevel(1);
    buffer->setFormat(KivPixelFormat::OneComponent8);
    QImage grey(4, 2, QImage::Format_Grayscale8);
    grey.fill(128);
    buffer->loadCGImage(grey, 0, CGPointZero);
    EXPECT_EQ(buffer->format(), KivPixelFormat::RGBA8);
    EXPECT_EQ(buffer->colorAtLocation(CGPointMake(3, 1)), Color::colorWithRed(128 / 255.0, 128 / 255.0, 128 / 255.0, 1));

    // A straight half-transparent red keeps its colour with mode 0 and 1; mode 2
    // leaves the drawn, premultiplied pixels.
    QImage red(4, 2, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0, 128));
    const auto expectRed = [&](int64_t mode, double r) {
        const auto rgba = makeBuffer(CGRectMake(0, 0, 4, 2));
        rgba->bufferInLevel(1)->loadCGImage(red, mode, CGPointZero);
        const Color color = rgba->bufferInLevel(1)->colorAtLocation(CGPointMake(1, 1));
        EXPECT_NEAR(color.red(), r, 1.5 / 255) << mode;
        EXPECT_EQ(color.alpha(), 128 / 255.0) << mode;
    };
    expectRed(0, 1.0);
    expectRed(1, 1.0);
    expectRed(2, 128 / 255.0);
}

}  // namespace
