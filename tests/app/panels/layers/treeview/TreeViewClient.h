/*
 * Answers the tree view's questions from an in-memory tree and logs its calls, so that tests can
 * set up state beforehand and compare the logs afterwards. Child counts and items come straight
 * from the tree, and a cell is built afresh from the item's current level and expanded state at
 * each request. A click on an arrow goes back into the view, which asks the client whether to
 * expand or collapse; the answer updates the stored flags that later reloads read. Flags and locks
 * are kept by name, so equal items share them.
 */
#pragma once

#include "app/panels/layers/treeview/MVTreeView.h"
#include "app/panels/layers/treeview/MVTreeViewDataSource.h"
#include "app/panels/layers/treeview/MVTreeViewDelegate.h"
#include "tests/app/panels/layers/treeview/TreeTestItems.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <set>

// A client of the tree view as the layers panel will be one: it keeps each
// group's expanded flag, makes a cell per row (an arrow for groups, indented
// by the level, and the name) and records what the tree view tells it.
class TreeViewClient : public MVTreeViewDataSource, public MVTreeViewDelegate {
public:
    // childIndex is the place among the item's children, or -1 for a drop onto the item itself.
    // The item "-" stands for null, the top level: {"-", 1} inserts after the first top-level
    // item.
    struct Drop {
        QString item;
        std::int64_t childIndex;
        bool operator==(const Drop&) const = default;
        friend std::ostream& operator<<(std::ostream& out, const Drop& drop) {
            return out << "(" << drop.item.toStdString() << ", " << drop.childIndex << ")";
        }
    };

    std::int64_t treeViewNumberOfChildrenOfItem(MVTreeView&, const MVTreeItemPtr& item) override {
        return tree.count(item);
    }
    MVTreeItemPtr treeViewChildOfItem(MVTreeView&, std::int64_t child, const MVTreeItemPtr& item) override {
        return tree.child(child, item);
    }
    QWidget* treeViewCellForItem(MVTreeView& treeView, const MVTreeItemPtr& item) override {
        auto* cell = new QWidget;
        cell->setAttribute(Qt::WA_StyledBackground);
        cell->setStyleSheet(QStringLiteral("QWidget { background-color: rgb(59, 60, 64); color: white; }"));
        auto* layout = new QHBoxLayout(cell);
        // Each level adds 20 to a base of 4: 4 at the top level, 24 inside a group.
        layout->setContentsMargins(4 + 20 * static_cast<int>(treeView.levelForCellForItem(item)), 0, 4, 0);
        // Only an item that has children now gets an arrow, so an empty group looks like a leaf.
        if (tree.count(item) > 0) {
            auto* arrow = new QToolButton(cell);
            arrow->setObjectName(QStringLiteral("arrow"));
            arrow->setText(treeView.isCellForItemExpanded(item) ? QStringLiteral("v") : QStringLiteral(">"));
            // The handler holds the item weakly, so a cell does not keep a removed item alive and
            // a click after its removal does nothing.
            const std::weak_ptr<MVTreeItem> weak = item;
            QObject::connect(arrow, &QToolButton::clicked, cell, [&treeView, weak] {
                const auto shown = weak.lock();
                if (!shown) return;
                // The index is looked up at the click, not when the cell is made, because rows
                // above may have come or gone in between.
                treeView.expandCollapseForIndex(treeView.indexForItem(shown));
                // The arrow shows the new state.
                treeView.reloadRowsForItems({shown});
            });
            layout->addWidget(arrow);
        }
        layout->addWidget(new QLabel(TreeTestItems::nameOf(item), cell), 1);
        return cell;
    }

    void treeViewDidReloaded(MVTreeView&) override { ++reloads; }
    bool treeViewShouldExpandRowForItem(MVTreeView&, const MVTreeItemPtr& item) override {
        const QString name = TreeTestItems::nameOf(item);
        // Asking has an effect: the question uses up a pending toggle, whatever the answer. After
        // a toggle the name is stored and the answer is yes; during a plain reload toggling is
        // false and only names already stored expand.
        asked.push_back(QStringLiteral("expand ") + name);
        // The user's toggle expands and is stored; otherwise the stored flag answers.
        if (toggling) expanded.insert(name);
        toggling = false;
        return expanded.count(name) > 0;
    }
    bool treeViewShouldCollapaseRowForItem(MVTreeView&, const MVTreeItemPtr& item) override {
        asked.push_back(QStringLiteral("collapse ") + TreeTestItems::nameOf(item));
        toggling = false;
        // The flag is removed along with the answer, so a later reload leaves the group collapsed.
        expanded.erase(TreeTestItems::nameOf(item));
        return true;
    }
    void treeViewWillCollapseRowForItem(MVTreeView&, const MVTreeItemPtr& item) override {
        asked.push_back(QStringLiteral("will ") + TreeTestItems::nameOf(item));
        // Marks the next expand or collapse question as the user's. Without this the expand
        // question would find no stored flag for a collapsed group and refuse.
        toggling = true;
    }
    void treeViewDidSelectRowForItem(MVTreeView&, const MVTreeItemPtr& item) override {
        selected.push_back(TreeTestItems::nameOf(item));
    }
    void treeViewDidDeselectRowForItem(MVTreeView&, const MVTreeItemPtr& item) override {
        deselected.push_back(TreeTestItems::nameOf(item));
    }
    MVTreeItemPtr treeViewWillSelectRowForItem(MVTreeView&, const MVTreeItemPtr& item) override {
        // Null refuses the selection; returning the item allows it unchanged.
        return locked.count(TreeTestItems::nameOf(item)) ? nullptr : item;
    }
    void treeViewDidBeginLongPressForItem(MVTreeView& treeView, const MVTreeItemPtr& item) override {
        // Like the layers panel: the last selected item is dragged when there is one.
        const auto chosen = treeView.itemsForSelectedRows();
        treeView.setItemDragged(dragSelected && !chosen.empty() ? chosen.back() : item);
    }
    void treeViewValidateDropForProposedItem(MVTreeView& treeView, const MVTreeItemPtr& item,
                                             std::int64_t childIndex) override {
        proposals.push_back({TreeTestItems::nameOf(item), childIndex});
        // Only an insertion gets a line; a drop onto an item has no place between rows to show.
        if (childIndex >= 0) treeView.drawInsertLineWithFrame(QRect(10, 0, treeView.width(), 4));
    }
    bool treeViewAcceptDrop(MVTreeView&, const MVTreeItemPtr& item, std::int64_t childIndex) override {
        // The drop is accepted but the tree stays as it is, so a test can drop repeatedly on the
        // same rows.
        drops.push_back({TreeTestItems::nameOf(item), childIndex});
        return true;
    }

    TreeTestItems tree;
    // The stored expanded flags, by name.
    std::set<QString> expanded;
    bool toggling = false;
    // When set, a long press drags the last selected item, if there is one, instead of the pressed
    // one.
    bool dragSelected = false;
    std::set<QString> locked;
    int reloads = 0;
    QStringList asked, selected, deselected;
    std::vector<Drop> proposals, drops;
};
