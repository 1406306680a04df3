#pragma once

#include <QString>

#include <memory>

class MVDocument;

// Save and Close of the File menu and their keys: the document's own save
// and close under a progress alert of the main view controller. Neither is
// ever silent about a failure: a failed save ends in "Document Error" (with
// the last write error's message when there is one), and so does a refused
// close. Both return at once; nothing happens without a document.
class MVDocumentMenuItemAction {
public:
    MVDocumentMenuItemAction() = delete;

    // "Saving "<file name>"...", then the save over the document's own file.
    static void saveDocument(const std::shared_ptr<MVDocument>& document);
    // Cancels a filter open on the document, then "Closing "<file name>"...",
    // then the close; afterwards the document that is active then, if any, is shown.
    static void closeDocument(const std::shared_ptr<MVDocument>& document);

    // The message of a failed save or close of the document.
    static QString saveFailureMessage(const MVDocument& document);
    static QString closeFailureMessage(const MVDocument& document);
};
