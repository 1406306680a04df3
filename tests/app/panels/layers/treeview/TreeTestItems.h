#pragma once

#include "app/panels/layers/treeview/MVTreeItem.h"

#include <QString>
#include <QStringList>

#include <map>
#include <ostream>
#include <memory>
#include <vector>

// Test messages show strings as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// A named test item; two items with the same name are equal, as a client's
// fresh objects for the same logical child are.
class NamedItem : public MVTreeItem {
public:
    explicit NamedItem(QString name) : name(std::move(name)) {}
    bool isEqual(const MVTreeItem& other) const override {
        const auto* named = dynamic_cast<const NamedItem*>(&other);
        return named && named->name == name;
    }
    QString name;
};

// A client's tree: each item's children in order (null: the top level).
class TreeTestItems {
public:
    std::shared_ptr<NamedItem> add(const QString& name, const MVTreeItemPtr& parent = nullptr) {
        auto item = std::make_shared<NamedItem>(name);
        children[parent.get()].push_back(item);
        return item;
    }
    // "a" with children "a0".."a<count-1>" and so on.
    std::vector<std::shared_ptr<NamedItem>> addChildren(const QString& prefix, int count,
                                                         const MVTreeItemPtr& parent = nullptr) {
        std::vector<std::shared_ptr<NamedItem>> made;
        for (int i = 0; i < count; ++i) made.push_back(add(prefix + QString::number(i), parent));
        return made;
    }
    std::int64_t count(const MVTreeItemPtr& parent) const {
        const auto found = children.find(parent.get());
        return found == children.end() ? 0 : static_cast<std::int64_t>(found->second.size());
    }
    MVTreeItemPtr child(std::int64_t index, const MVTreeItemPtr& parent) const {
        const auto found = children.find(parent.get());
        if (found == children.end() || index < 0 || index >= static_cast<std::int64_t>(found->second.size()))
            return nullptr;
        return found->second[static_cast<std::size_t>(index)];
    }
    static QString nameOf(const MVTreeItemPtr& item) {
        const auto* named = dynamic_cast<const NamedItem*>(item.get());
        return named ? named->name : QStringLiteral("-");
    }

    std::map<const MVTreeItem*, std::vector<MVTreeItemPtr>> children;
};
