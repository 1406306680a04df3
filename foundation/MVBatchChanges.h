#pragma once

#include "foundation/MVBatchChangeEntity.h"

#include <QList>

#include <functional>
#include <memory>
#include <optional>

// Collects the updates of a list or tree view while a batch is open and runs them
// together, removals first, when the outermost batch closes. Outside a batch an
// update runs at once.
class MVBatchChanges {
public:
    using Storage = QList<std::shared_ptr<MVBatchChangeEntity>>;

    // Opens a batch (batches nest).
    void beginUpdates();
    // Closes a batch; closing the outermost one runs the collected updates in order.
    // A close without an open batch is ignored.
    void endUpdates();

    void insertItemWithBlock(std::function<void()> block, qint64 index);
    void expandItemWithBlock(std::function<void()> block, qint64 index);
    void deleteItemWithBlock(std::function<void()> block, qint64 lastIndex);
    void collapseItemWithBlock(std::function<void()> block, qint64 lastIndex);
    void addBatchChangeEntity(const std::shared_ptr<MVBatchChangeEntity>& entity);

    // The updates of the open batch; empty when no batch is open.
    const std::optional<Storage>& operationsStorage() const { return operationsStorage_; }
    void setOperationsStorage(std::optional<Storage> storage) { operationsStorage_ = std::move(storage); }
    qint64 batchChangesCounter() const { return batchChangesCounter_; }
    void setBatchChangesCounter(qint64 counter) { batchChangesCounter_ = counter; }

private:
    std::optional<Storage> operationsStorage_;
    qint64 batchChangesCounter_ = 0;
};
