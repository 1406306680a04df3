#pragma once

#include <vector>

// A view of a panel's view tree, as the property set walks it to bind controls.
// A view that is a control also adopts MVControlProtocol or MVActionProtocol.
// The pointers are borrowed for the walk.
class KivBindingView {
public:
    virtual ~KivBindingView() = default;
    virtual std::vector<KivBindingView*> subviews() const = 0;
};
