#pragma once

class MVFeatureController;

// Told when a feature dialog has gone: `reason` is 1 after Done (the feature
// was processed first) and 0 after Cancel.
class MVFeatureControllerDelegate {
public:
    virtual ~MVFeatureControllerDelegate() = default;
    virtual void featureControllerDidDismiss(MVFeatureController& controller, unsigned reason) = 0;
};
