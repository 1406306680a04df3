#pragma once

#include <QUrl>

class MVExportViewController;

// Told when the export screen closes: with the file it wrote and shared, or cancelled.
class MVExportViewControllerDelegate {
public:
    virtual ~MVExportViewControllerDelegate() = default;
    virtual void exportControllerDidExportFileAtURL(MVExportViewController& controller, const QUrl& fileURL) = 0;
    virtual void exportControllerWasCancelled(MVExportViewController& controller) { (void)controller; }
};
