/*
 * Keeps one process-wide table of importers keyed by lower-case extension and passes a file to the
 * entry for its extension. Registration, lookup and reset each hold the table's mutex. The import
 * itself runs after the lookup has released it, so an importer can call back into the table
 * without deadlock.
 */
#include "engine/properties/KivPresetImporter.h"

#include <QFileInfo>

const QString KivPresetImporter::ErrorDomain = QStringLiteral("KivPresetImportErrorDomain");

namespace {

struct Readers {
    std::mutex mutex;
    std::map<QString, std::shared_ptr<KivPresetImporter>> byExtension;
};

// Built on first use, so a registration made from another file's static initialiser finds the
// table ready.
Readers& readers() {
    static Readers instance;
    return instance;
}

}  // namespace

void KivPresetImporter::registerImporter(const QString& extension, std::shared_ptr<KivPresetImporter> importer) {
    const std::lock_guard lock(readers().mutex);
    // A second registration for an extension replaces the first.
    readers().byExtension[extension.toLower()] = std::move(importer);
}

std::shared_ptr<KivPresetImporter> KivPresetImporter::importerForExtension(const QString& extension) {
    const std::lock_guard lock(readers().mutex);
    const auto found = readers().byExtension.find(extension.toLower());
    return found == readers().byExtension.end() ? nullptr : found->second;
}

void KivPresetImporter::reset() {
    const std::lock_guard lock(readers().mutex);
    readers().byExtension.clear();
}

void KivPresetImporter::dispatch(KivPresetContainer& container, const QUrl& url, bool append,
                                 const KivPresetContainer::Completion& completion) {
    const QString fileName = url.fileName();
    // "a.tar.gz" looks up "gz". The local shared pointer keeps the importer alive if the table is
    // reset during the import.
    if (const auto importer = importerForExtension(QFileInfo(fileName).suffix())) {
        importer->importWithURL(container, url, append, completion);
        return;
    }
    if (completion)
        completion(Error::errorWithDomain(ErrorDomain, NoReader,
                                          QStringLiteral("\"%1\" cannot be imported: presets of this kind cannot "
                                                         "be read yet.")
                                              .arg(fileName)));
}
