#pragma once

// Told by the units strip (the numeric pad is its delegate). A delegate is
// also a QObject, so that the strip holds it weakly.
class MVUnitsPresetViewDelegate {
public:
    virtual ~MVUnitsPresetViewDelegate() = default;
    // The unit list went away without a choice.
    virtual void viewDidDisappear() = 0;
};
