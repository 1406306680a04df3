/*
 * Queues updates between beginUpdates and the matching outermost endUpdates, then sorts and runs
 * them. The counter holds the nesting depth and the optional storage holds the queue; adding an
 * entity queues it only when both say a batch is open.
 */
#include "foundation/MVBatchChanges.h"

#include <algorithm>
#include <utility>

void MVBatchChanges::beginUpdates() {
    // The setters can make counter and storage disagree; either one missing starts a fresh batch
    // at depth 0.
    if (batchChangesCounter_ <= 0 || !operationsStorage_) {
        batchChangesCounter_ = 0;
        operationsStorage_ = Storage{};
    }
    ++batchChangesCounter_;
}

void MVBatchChanges::endUpdates() {
    if (batchChangesCounter_ <= 0) return;
    if (--batchChangesCounter_ > 0) return;
    // Taken out first: an update may open a new batch of its own.
    Storage entities = operationsStorage_.value_or(Storage{});
    // Counter and storage are both cleared by now, so an update that adds another without opening
    // a batch has it run at once.
    operationsStorage_.reset();
    // Insert 1, delete 2, delete 5 run as delete 5, delete 2, insert 1. Stability keeps equal
    // entries, such as two inserts at 3, in the order they were added.
    std::stable_sort(entities.begin(), entities.end(),
                     [](const auto& a, const auto& b) { return a->compare(*b) < 0; });
    for (const auto& entity : entities) {
        // Calling an empty std::function would throw, so an entity without a callback is passed
        // over.
        if (entity->updatesBlock()) entity->updatesBlock()();
    }
}

void MVBatchChanges::insertItemWithBlock(std::function<void()> block, qint64 index) {
    addBatchChangeEntity(
        MVBatchChangeEntity::batchChangeEntityWithBlock(std::move(block), MVBatchChangeEntity::Insert, index));
}

void MVBatchChanges::expandItemWithBlock(std::function<void()> block, qint64 index) {
    addBatchChangeEntity(
        MVBatchChangeEntity::batchChangeEntityWithBlock(std::move(block), MVBatchChangeEntity::Expand, index));
}

void MVBatchChanges::deleteItemWithBlock(std::function<void()> block, qint64 lastIndex) {
    addBatchChangeEntity(
        MVBatchChangeEntity::batchChangeEntityWithBlock(std::move(block), MVBatchChangeEntity::Delete, lastIndex));
}

void MVBatchChanges::collapseItemWithBlock(std::function<void()> block, qint64 lastIndex) {
    addBatchChangeEntity(
        MVBatchChangeEntity::batchChangeEntityWithBlock(std::move(block), MVBatchChangeEntity::Collapse, lastIndex));
}

void MVBatchChanges::addBatchChangeEntity(const std::shared_ptr<MVBatchChangeEntity>& entity) {
    if (!entity) return;
    if (batchChangesCounter_ < 1 || !operationsStorage_) {
        if (entity->updatesBlock()) entity->updatesBlock()();
        return;
    }
    operationsStorage_->append(entity);
}
