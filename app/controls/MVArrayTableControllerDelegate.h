#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The owner of an array chooser: told the chosen item with its parents,
// innermost first (empty for a top-level item), and asked to delete an item.
class MVArrayTableControllerDelegate {
public:
    virtual ~MVArrayTableControllerDelegate() = default;
    virtual void didSelectItem(const QVariantMap& item, const QVariantList& parentItems) = 0;
    virtual void didRequestDeleteItemId(const QString& uniqId) { (void)uniqId; }
};
