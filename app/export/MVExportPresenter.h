#pragma once

class MVExportViewController;
class MVPrintController;
class QWidget;

// Opens the export screen and the print dialog for the active document over
// `parent`; each deletes itself once closed. Null without an active document.
class MVExportPresenter {
public:
    static MVExportViewController* presentExport(QWidget* parent);
    static MVPrintController* presentPrint(QWidget* parent);
};
