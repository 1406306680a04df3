#pragma once

#include "engine/properties/KivPresetContainer.h"

#include <QString>
#include <QUrl>

#include <map>
#include <memory>
#include <mutex>

// A reader of foreign preset files (Adobe brushes, tool presets, swatches,
// gradients, patterns) that adds what it reads to a library's current group:
// between the container's prepareToImportWithURL and finishImportWithAppend,
// calling the completion with the error or none. The readers register
// themselves for the lower-case file extensions they read; the libraries hand
// every file that is not one of their own group files to the reader of its
// extension.
class KivPresetImporter {
public:
    virtual ~KivPresetImporter() = default;
    virtual void importWithURL(KivPresetContainer& container, const QUrl& url, bool append,
                               KivPresetContainer::Completion completion) = 0;

    // Error domain of imports no reader takes.
    static const QString ErrorDomain;  // "KivPresetImportErrorDomain"
    enum ErrorCode { NoReader = 1 };

    static void registerImporter(const QString& extension, std::shared_ptr<KivPresetImporter> importer);
    // The reader of the extension (compared in lower case), or none.
    static std::shared_ptr<KivPresetImporter> importerForExtension(const QString& extension);
    // Forgets every reader; for tests.
    static void reset();
    // Hands the file to the reader of its extension; without one the completion
    // receives an error naming the file.
    static void dispatch(KivPresetContainer& container, const QUrl& url, bool append,
                         const KivPresetContainer::Completion& completion);
};
