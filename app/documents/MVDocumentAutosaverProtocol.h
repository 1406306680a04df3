#pragma once

// What the autosaver asks of the document it serves.
class MVDocumentAutosaverProtocol {
public:
    virtual ~MVDocumentAutosaverProtocol() = default;

    // The autosaver asks the document to autosave now.
    virtual void documentShouldAutosave() = 0;
    // A filter, transform, adjustment or other edit is open in the image.
    virtual bool isDocumentApplyingAnEffectInProgress() const = 0;
    // A time-lapse segment is being finished or merged.
    virtual bool isDocumentVideoProcessingInProgress() const = 0;
};
