/*
 * Builds the groups of a described library and routes its imports. The item class is looked up by
 * name on each call, so a class registered later is picked up by the groups built after it.
 */
#include "engine/properties/KivLibraryPresetContainer.h"

#include "engine/properties/KivClassRegistry.h"
#include "engine/properties/KivLibraryPresetGroup.h"
#include "engine/properties/KivPresetImporter.h"
#include "engine/properties/KivPresetItem.h"

#include <QFileInfo>

KivLibraryPresetContainer::KivLibraryPresetContainer(Description description) : description_(std::move(description)) {}

const KivPresetItemClass& KivLibraryPresetContainer::itemClass() const {
    const KivPresetItemClass* registered = KivClassRegistry::shared().classNamed(description_.itemClassName);
    return registered ? *registered : KivPresetItem::itemClass();
}

std::shared_ptr<KivPresetGroup> KivLibraryPresetContainer::groupWithURL(const QUrl& url) const {
    return KivPresetGroup::initWithURL<KivLibraryPresetGroup>(url, itemClass());
}

std::shared_ptr<KivPresetGroup> KivLibraryPresetContainer::emptyGroupWithURL(const QUrl& url) const {
    return KivPresetGroup::initEmptyWithURL<KivLibraryPresetGroup>(url, itemClass());
}

void KivLibraryPresetContainer::createDefaultGroupAtURL(const QUrl& url) {
    saveNewGroup(*emptyGroupWithURL(url));
}

void KivLibraryPresetContainer::importWithURL(const QUrl& url, bool append, Completion completion) {
    // Only the last extension of the file name counts, in lower case, so the description's
    // fileExtension must itself be lower case to match. The return matters: the completion has
    // been moved from by then and must not reach the dispatch below.
    if (QFileInfo(url.fileName()).suffix().toLower() == fileExtension()) {
        importMorvessanFileWithURL(url, append, std::move(completion));
        return;
    }
    KivPresetImporter::dispatch(*this, url, append, completion);
}
