/*
 * Writes a document over its own URL, moving the completion on to saveToURL(); an autosave with
 * nothing to save answers without any write.
 */
#include "app/documents/UIDocumentSave.h"

void save(Document& document, Document::Completion completion) {
    document.saveToURL(document.fileURL(), Document::SaveForOverwriting, std::move(completion));
}

void autosaveIfNecessaryWithCompletionHandler(Document& document, Document::Completion completion) {
    if (!document.hasUnsavedChanges()) {
        if (completion) completion(true);
        return;
    }
    save(document, std::move(completion));
}
