#pragma once

#include "app/panels/presets/MVBasicPresetController.h"
#include "app/panels/presets/MVPopUpButton.h"

#include <memory>

class KivPresetContainer;
class MVPresetGroupsPopUpButtonDelegate;

// The groups button of a preset screen: names the current group of its
// container ("Group: <title> ", "???" when the remembered group is not among
// the container's groups, "Change Group" without a container) and follows
// group switches made anywhere. Pressing it only tells the delegate.
class MVPresetGroupsPopUpButton : public MVPopUpButton {
public:
    explicit MVPresetGroupsPopUpButton(QWidget* parent = nullptr);
    ~MVPresetGroupsPopUpButton() override;

    const QString& containerName() const { return containerName_; }
    // Looks the container up by its accessor name ("colorsContainer" ...).
    void setContainerName(const QString& name);
    const std::shared_ptr<KivPresetContainer>& container() const { return container_; }
    void setContainer(const std::shared_ptr<KivPresetContainer>& container);
    // Not owned.
    void setDelegate(MVPresetGroupsPopUpButtonDelegate* delegate) { delegate_ = delegate; }

    void loadItems();
    void updateTitle() override;
    void buttonPressed() override;

private:
    void cleanup();

    QString containerName_;
    std::shared_ptr<KivPresetContainer> container_;
    MVPresetGroupsPopUpButtonDelegate* delegate_ = nullptr;
};
