#pragma once

#include "platform/Document.h"

// Saving a document over its own file.

// Saves over the document's file; the completion gets whether that succeeded.
void save(Document& document, Document::Completion completion);
// Saves when the document has unsaved changes; otherwise completes at once with true.
void autosaveIfNecessaryWithCompletionHandler(Document& document, Document::Completion completion);
