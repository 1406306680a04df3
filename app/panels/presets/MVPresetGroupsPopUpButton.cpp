/*
 * Shows the name of a preset container's stored group and leaves the press to a delegate. Setting
 * a container, by name or directly, and each group change notification lead through loadItems() to
 * updateTitle(), which looks the group up afresh.
 */
#include "app/panels/presets/MVPresetGroupsPopUpButton.h"

#include "app/panels/presets/MVPresetGroupsPopUpButtonDelegate.h"
#include "engine/properties/KivPresetContainer.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetManager.h"
#include "platform/NotificationCenter.h"

MVPresetGroupsPopUpButton::MVPresetGroupsPopUpButton(QWidget* parent) : MVPopUpButton(parent) {
    NotificationCenter::defaultCenter()->addObserver(this, KivPresetGroup::ChangedNotification, nullptr,
                                                     [this](const Notification&) { loadItems(); });
    // There is no container yet, so this sets the "Change Group" title.
    updateTitle();
}

MVPresetGroupsPopUpButton::~MVPresetGroupsPopUpButton() { cleanup(); }

// The observer's lambda captures this, so it must be removed before the button is destroyed; the
// destructor calls this too.
void MVPresetGroupsPopUpButton::cleanup() { NotificationCenter::defaultCenter()->removeObserver(this); }

void MVPresetGroupsPopUpButton::setContainerName(const QString& name) {
    containerName_ = name;
    container_ = KivPresetManager::sharedInstance()->containerWithName(name);
    loadItems();
}

void MVPresetGroupsPopUpButton::setContainer(const std::shared_ptr<KivPresetContainer>& container) {
    container_ = container;
    loadItems();
}

void MVPresetGroupsPopUpButton::loadItems() {
    if (container_) updateTitle();
}

void MVPresetGroupsPopUpButton::updateTitle() {
    if (!container_) {
        updateTitleWithString(QStringLiteral("Change Group"));
        return;
    }
    const QString stored = container_->storedIdent();
    // Stays when no group has the stored identifier. If the match is titled "Warm", the button
    // reads "Group: Warm "; the first match ends the search.
    QString title = QStringLiteral("???");
    for (const KivPresetGroupDict& group : container_->allGroupsDicts()) {
        if (group.uniqId == stored) {
            title = QStringLiteral("Group: %1 ").arg(group.title);
            break;
        }
    }
    updateTitleWithString(title);
    // The size hint depends on the text, so the layout has to be told that it may have changed.
    updateGeometry();
}

void MVPresetGroupsPopUpButton::buttonPressed() {
    // Replaces the base class's picker entirely: without a delegate a press does nothing.
    if (delegate_) delegate_->groupsButtonTapped(this);
}
