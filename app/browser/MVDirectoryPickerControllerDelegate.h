#pragma once

#include <QUrl>

class MVDirectoryPickerController;

// Told, once the directory picker has gone, which folder was chosen or that
// the choice was cancelled.
class MVDirectoryPickerControllerDelegate {
public:
    virtual ~MVDirectoryPickerControllerDelegate() = default;
    virtual void directoryPickerDidPickDirectoryAtURL(MVDirectoryPickerController& picker, const QUrl& url) = 0;
    virtual void directoryPickerWasCancelled(MVDirectoryPickerController&) {}
};
