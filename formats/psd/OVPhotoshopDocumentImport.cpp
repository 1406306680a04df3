/*
 * Reads a layered file into a new image, passing the parsed document to it as a dictionary. The
 * pixel data goes to the storage manager's callback, so reading and image creation both happen
 * between `startTemp` and `endTemp`.
 */
#include "formats/psd/OVPhotoshopDocumentImport.h"

#include "engine/document/KivImage3.h"
#include "engine/storage/KivStorageManager.h"
#include "formats/psd/OVPhotoshopDocumentReader.h"
#include "formats/psd/OVPhotoshopImportNotice.h"

std::shared_ptr<KivImage3> OVPhotoshopDocumentImport::imageFromFile(const QString& path, Error* error,
                                                                    Error* notice) {
    // Cleared at once so that an old notice does not outlast a failed import.
    if (notice) *notice = Error();
    KivImage3::installPSDFormatSource();
    KivStorageManager& manager = KivStorageManager::sharedInstance();
    manager.startTemp();
    std::shared_ptr<KivImage3> image;
    {
        OVPhotoshopDocumentReader reader(path);
        reader.setTempDataBlock(manager.tempDataBlock());
        const std::shared_ptr<OVPhotoshopDocument> document = reader.document();
        if (document) {
            image = KivImage3::initWithPSDDictionary(document->toDictionary(), error);
            if (image && notice) *notice = OVPhotoshopImportNotice::noticeForDocument(*document);
        } else {
            Error::fill(error, reader.error());
        }
    }
    // Both outcomes reach this call, which keeps it paired with `startTemp`; a return added above
    // would break that.
    manager.endTemp();
    return image;
}
