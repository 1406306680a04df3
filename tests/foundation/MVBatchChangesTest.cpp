/*
 * Checks that list updates queued between beginUpdates() and endUpdates() run in an order that
 * keeps their indexes meaningful. Blocks only write to a log, so the log shows the order of
 * execution. Calls nest through a counter, and the queue runs when the outermost batch ends;
 * outside a batch, a block runs immediately.
 */
#include "foundation/MVBatchChanges.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The returned blocks capture this recorder by pointer, so it must outlive every block still
// queued.
struct Recorder {
    QStringList log;
    std::function<void()> note(const QString& text) {
        return [this, text] { log.append(text); };
    }
};

TEST(MVBatchChanges, RemovalsRunFirstHighestDownThenAdditionsLowestUp) {
    MVBatchChanges changes;
    Recorder r;
    changes.beginUpdates();
    changes.insertItemWithBlock(r.note("insert 5"), 5);
    changes.deleteItemWithBlock(r.note("delete 2"), 2);
    changes.expandItemWithBlock(r.note("expand 1"), 1);
    changes.collapseItemWithBlock(r.note("collapse 7"), 7);
    changes.insertItemWithBlock(r.note("insert 3"), 3);
    EXPECT_TRUE(r.log.isEmpty());
    changes.endUpdates();
    // Deletes and collapses run from 7 down to 2, so no removal shifts an index still to be used.
    // Inserts and expands follow from 1 up to 5, each finding the lower positions already filled.
    EXPECT_EQ(r.log, (QStringList{"collapse 7", "delete 2", "expand 1", "insert 3", "insert 5"}));
    EXPECT_FALSE(changes.operationsStorage().has_value());
}

TEST(MVBatchChanges, OutsideABatchAnUpdateRunsAtOnce) {
    MVBatchChanges changes;
    Recorder r;
    changes.deleteItemWithBlock(r.note("delete"), 0);
    EXPECT_EQ(r.log, QStringList{"delete"});
    changes.endUpdates();  // unmatched: ignored
    changes.insertItemWithBlock(r.note("insert"), 0);
    EXPECT_EQ(r.log, (QStringList{"delete", "insert"}));
    // The unmatched end must not take the counter to -1, or the next beginUpdates() would only
    // bring it back to 0.
    EXPECT_EQ(changes.batchChangesCounter(), 0);
}

TEST(MVBatchChanges, NestedBatchesWaitForTheOutermostEnd) {
    MVBatchChanges changes;
    Recorder r;
    changes.beginUpdates();
    changes.insertItemWithBlock(r.note("insert 2"), 2);
    changes.beginUpdates();
    changes.deleteItemWithBlock(r.note("delete 4"), 4);
    // The counter falls from 2 to 1 here, so both blocks stay queued, and they are later sorted
    // together as one batch.
    changes.endUpdates();
    EXPECT_TRUE(r.log.isEmpty());
    changes.endUpdates();
    EXPECT_EQ(r.log, (QStringList{"delete 4", "insert 2"}));
}

TEST(MVBatchChanges, AnUpdateMayOpenABatchOfItsOwn) {
    MVBatchChanges changes;
    Recorder r;
    changes.beginUpdates();
    // This block runs first, at index 0, while the outer queue is being worked off. Its own batch
    // has to sort and finish before "insert 1", so the inner calls must neither join the outer
    // queue nor disturb it.
    changes.insertItemWithBlock(
        [&] {
            changes.beginUpdates();
            changes.insertItemWithBlock(r.note("inner 9"), 9);
            changes.deleteItemWithBlock(r.note("inner delete 1"), 1);
            changes.endUpdates();
        },
        0);
    changes.insertItemWithBlock(r.note("insert 1"), 1);
    changes.endUpdates();
    EXPECT_EQ(r.log, (QStringList{"inner delete 1", "inner 9", "insert 1"}));
}

TEST(MVBatchChangeEntity, OrderIsConsistentForEveryPair) {
    std::vector<std::shared_ptr<MVBatchChangeEntity>> all;
    // Five types and three rankings give 15 entities and 225 ordered pairs, each entity with
    // itself included. Swapping the operands must reverse the result, as sorting relies on. The
    // blocks can be empty because they are never run.
    for (qint64 type = 0; type <= 4; ++type)
        for (qint64 ranking : {-1, 0, 3})
            all.push_back(MVBatchChangeEntity::batchChangeEntityWithBlock({}, type, ranking));
    for (const auto& a : all)
        for (const auto& b : all) EXPECT_TRUE(a->compare(*b) == (0 <=> b->compare(*a)));
}

}  // namespace
