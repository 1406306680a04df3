#pragma once

#include "engine/properties/KivOptionLists.h"
#include "engine/properties/KivPresetContainer.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetKeyNumberContainer.h"
#include "engine/properties/KivPresetKeyNumberItem.h"

// The container of one fixed option list: a kind-0 container whose one group
// holds the list's rows. `Base` is the key-number container (its group finds a
// row by number) or the plain container, as the list says. The current group
// is the list's built-in group when the application carries one; otherwise the
// container writes the rows into its working folder once and reads them back,
// so the rows come back as instances of the list's item class. Rows are never
// edited and the list is never saved again.
template <class Base>
class KivOptionListPresetContainer : public Base {
public:
    const KivOptionList& list() const { return list_; }

    QString name() const override { return list_.name; }
    QString folderName() const override { return list_.name; }
    KivPresetContainer::KivPresetContainerType type() const override { return KivPresetContainer::OptionList; }
    const KivPresetItemClass& itemClass() const override { return itemClass_; }

    // Writes the rows in order, separators included, as a group file at the URL.
    void createDefaultGroupAtURL(const QUrl& url) override {
        const std::shared_ptr<KivPresetGroup> group = this->emptyGroupWithURL(url);
        for (const KivOptionRow& row : list_.rows) {
            if (row.isSeparator()) group->addSeparator();
            else group->addItem(KivPresetKeyNumberItem::initWithKey(row.key, row.name, row.number));
        }
        this->saveNewGroup(*group);
    }

protected:
    KivOptionListPresetContainer(const KivOptionList& list, const KivPresetItemClass& itemClass)
        : list_(list), itemClass_(itemClass) {}

private:
    const KivOptionList& list_;
    const KivPresetItemClass& itemClass_;
};
