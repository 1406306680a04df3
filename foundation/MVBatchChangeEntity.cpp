/*
 * Pairs an update callback with its kind and position, and defines the order in which a batch may
 * run such updates without one shifting the position of the next.
 */
#include "foundation/MVBatchChangeEntity.h"

// The type is stored unchecked; a number outside the enum makes an entity that is neither
// constructive nor destructive.
std::shared_ptr<MVBatchChangeEntity> MVBatchChangeEntity::batchChangeEntityWithBlock(std::function<void()> block,
                                                                                    qint64 type, qint64 ranking) {
    auto entity = std::make_shared<MVBatchChangeEntity>();
    entity->setUpdatesBlock(std::move(block));
    entity->setType(type);
    entity->setRanking(ranking);
    return entity;
}

bool MVBatchChangeEntity::constructiveOperation() const { return type_ == Insert || type_ == Expand; }

bool MVBatchChangeEntity::destructiveOperation() const { return type_ == Delete || type_ == Collapse; }

std::weak_ordering MVBatchChangeEntity::compare(const MVBatchChangeEntity& other) const {
    if (destructiveOperation()) {
        // Operands are swapped for descending order: a delete at 5 runs before one at 2, so row 2
        // has not moved when its turn comes.
        if (other.destructiveOperation()) return other.ranking_ <=> ranking_;
        return std::weak_ordering::less;
    }
    if (constructiveOperation()) {
        if (other.constructiveOperation()) return ranking_ <=> other.ranking_;
        return std::weak_ordering::greater;
    }
    // An entity of no known kind runs after the removals and before the additions.
    if (other.destructiveOperation()) return std::weak_ordering::greater;
    if (other.constructiveOperation()) return std::weak_ordering::less;
    return std::weak_ordering::equivalent;
}
