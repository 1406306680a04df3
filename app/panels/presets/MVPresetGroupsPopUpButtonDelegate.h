#pragma once

class MVPresetGroupsPopUpButton;

// Told when the groups button is pressed; the button opens nothing itself.
class MVPresetGroupsPopUpButtonDelegate {
public:
    virtual ~MVPresetGroupsPopUpButtonDelegate() = default;
    virtual void groupsButtonTapped(MVPresetGroupsPopUpButton* button) = 0;
};
