#pragma once

#include <QtGlobal>

#include <compare>
#include <functional>
#include <memory>

// One update of a list or tree view held back by a batch (MVBatchChanges): an
// insert, expand, delete or collapse at a position, with the callback that does it.
class MVBatchChangeEntity {
public:
    enum Type : qint64 { Insert = 0, Expand = 1, Delete = 2, Collapse = 3 };

    static std::shared_ptr<MVBatchChangeEntity> batchChangeEntityWithBlock(std::function<void()> block, qint64 type,
                                                                           qint64 ranking);

    qint64 type() const { return type_; }
    void setType(qint64 type) { type_ = type; }
    // The index of an insert or expand; the last index of a delete or collapse.
    qint64 ranking() const { return ranking_; }
    void setRanking(qint64 ranking) { ranking_ = ranking; }
    const std::function<void()>& updatesBlock() const { return updatesBlock_; }
    void setUpdatesBlock(std::function<void()> block) { updatesBlock_ = std::move(block); }

    // Insert and expand add rows; delete and collapse remove them.
    bool constructiveOperation() const;
    bool destructiveOperation() const;

    // The running order of a batch: removals before additions, removals from the
    // highest position down, additions from the lowest position up. `less` means
    // this entity runs before `other`.
    std::weak_ordering compare(const MVBatchChangeEntity& other) const;

private:
    qint64 type_ = Insert;
    qint64 ranking_ = 0;
    std::function<void()> updatesBlock_;
};
