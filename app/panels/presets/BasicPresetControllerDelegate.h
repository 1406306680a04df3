#pragma once

#include <memory>

class KivPresetItem;
class MVBasicPresetController;

// Told by the option-list picker. A delegate is also a QObject, so that the
// picker holds it weakly.
class BasicPresetControllerDelegate {
public:
    virtual ~BasicPresetControllerDelegate() = default;
    // The option the user chose (also when it was already the checked one).
    virtual void didSelectItem(const std::shared_ptr<KivPresetItem>& item) = 0;
    // The picker went off screen.
    virtual void controllerDidDisappear(MVBasicPresetController* controller) { (void)controller; }
};
