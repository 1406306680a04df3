#pragma once

#include "platform/Error.h"

#include <QString>

#include <memory>

class KivImage3;

// A PSD file made into a document: the storage manager keeps the pixels the
// reader hands on as temporary storages for the length of the read, the
// document model builds its layers from them, and they are cleaned up after.
class OVPhotoshopDocumentImport {
public:
    // The document, or none with the reader's (or the document model's) reason
    // in `error`. With a document, `notice` (when given) gets what the painter
    // must be told about it (OVPhotoshopImportNotice), or no error.
    static std::shared_ptr<KivImage3> imageFromFile(const QString& path, Error* error, Error* notice = nullptr);
};
