#pragma once

// The export screen's side of the share step.
class MVShareViewControllerDelegate {
public:
    virtual ~MVShareViewControllerDelegate() = default;
    // The file was sent or opened elsewhere.
    virtual void shareControllerDidExportFile() = 0;
    // The user went back to the formats.
    virtual void shareControllerDidCancel() = 0;
};
