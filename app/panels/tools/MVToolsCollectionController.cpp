/*
 * Fills a vertical layout with one button per tool or per pack and keeps the raw button pointers
 * in a list of the same order. Each reload deletes the old buttons and builds new ones from the
 * presets container, giving them the stored delegate, so a delegate set before or after a reload
 * reaches the buttons. Qt parenting to the view owns the buttons and the list only borrows them.
 */
#include "app/panels/tools/MVToolsCollectionController.h"

#include "app/panels/tools/MVToolIpadButton.h"
#include "app/shell/MVSettings.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolInterface.h"
#include "engine/properties/KivToolsPresetContainer.h"

#include <QVBoxLayout>

MVToolsCollectionController::MVToolsCollectionController() : view_(new QWidget), layout_(new QVBoxLayout(view_)) {
    view_->setObjectName(QStringLiteral("toolsCollection"));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // The stretch stays the last item and pushes the buttons to the top: with three buttons the
    // next goes in at index 3 and the stretch moves to 4.
    layout_->addStretch();
}

MVToolsCollectionController::~MVToolsCollectionController() {
    // A view with a parent is deleted by that parent; one already deleted reads as null here.
    if (view_ && !view_->parent()) delete view_;
}

void MVToolsCollectionController::setCollectionDelegate(std::weak_ptr<MVToolIpadButtonDelegate> delegate) {
    delegate_ = std::move(delegate);
    for (MVToolIpadButton* button : buttons_) button->setDelegate(delegate_);
}

int MVToolsCollectionController::toolsCount() {
    groupTools_ = MVSettings::boolForKey(MVSettingGroupToolsKey);
    const auto container = KivPresetManager::sharedInstance()->toolsContainer();
    if (!container) return 0;
    return static_cast<int>(groupTools_ ? container->toolPacks().size() : container->sortedToolsWithIcon().size());
}

void MVToolsCollectionController::reloadData() {
    if (!view_) return;
    // Deleting a button also takes it out of the layout, which leaves only the stretch for the new
    // indices to count from.
    for (MVToolIpadButton* button : buttons_) delete button;
    buttons_.clear();
    groupTools_ = MVSettings::boolForKey(MVSettingGroupToolsKey);
    const auto container = KivPresetManager::sharedInstance()->toolsContainer();
    if (!container) return;
    const auto add = [this](const std::shared_ptr<KivToolInterface>& tool, bool pack) {
        if (!tool) return;
        auto* button = new MVToolIpadButton(tool, pack, view_);
        button->setDelegate(delegate_);
        layout_->insertWidget(static_cast<int>(buttons_.size()), button);
        buttons_.push_back(button);
    };
    if (groupTools_) {
        for (const qint64 pack : container->toolPacks())
            add(MVToolIpadButton::currentToolInPack(pack), container->toolsInPack(pack).size() > 1);
    } else {
        for (const auto& tool : container->sortedToolsWithIcon()) add(tool, false);
    }
}

MVToolIpadButton* MVToolsCollectionController::buttonForToolNamed(const QString& name) const {
    for (MVToolIpadButton* button : buttons_)
        if (button->tool() && button->tool()->name() == name) return button;
    return nullptr;
}
