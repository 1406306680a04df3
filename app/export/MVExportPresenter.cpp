/*
 * Creates the export screen or the print dialog for whatever is active in the shared document
 * controller, shows it and returns the pointer without waiting for the user.
 */
#include "app/export/MVExportPresenter.h"

#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/export/KivPrintFeature.h"
#include "app/export/MVExportViewController.h"
#include "app/export/MVPrintController.h"
#include "engine/document/KivImage3.h"

MVExportViewController* MVExportPresenter::presentExport(QWidget* parent) {
    const auto document = MVDocumentController::sharedDocumentController()->activeMVDocument();
    if (!document) return nullptr;
    auto* controller = new MVExportViewController(document->fileURL(), parent);
    // Closing deletes the dialog, so a caller must not use the plain pointer beyond that.
    controller->setAttribute(Qt::WA_DeleteOnClose);
    controller->open();
    return controller;
}

MVPrintController* MVExportPresenter::presentPrint(QWidget* parent) {
    const auto image = MVDocumentController::sharedDocumentController()->activeKivImage();
    if (!image) return nullptr;
    auto* controller = new MVPrintController(parent);
    controller->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog gets its feature, made for the active image, before it is shown.
    controller->setFeaturable(KivMerger::makeWithImage<KivPrintFeature>(image));
    controller->present();
    return controller;
}
