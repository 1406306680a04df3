// libFuzzer on the PSD reader: any bytes give a document or a refusal, never a
// crash, a read outside the input or an allocation the input did not earn.
// Seed it with the writer's cases:
//   python3 tests/formats/psd/psdwriter.py --all corpus && fuzz_formats_psd corpus
#include "engine/storage/KivStorageManager.h"
#include "formats/psd/OVPhotoshopDocumentReader.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KivStorageManager& manager = KivStorageManager::sharedInstance();
    manager.setMaxImageSize(30000);
    manager.setMaxImagePixels(16000000);
    auto buffer = std::make_shared<QBuffer>();
    buffer->setData(reinterpret_cast<const char*>(data), qsizetype(size));
    OVPhotoshopDocumentReader reader(buffer);
    reader.setTempDataBlock([](const QVariantMap&, const QByteArray&) {});
    const auto document = reader.document();
    if (document) (void)document->toDictionary();
    return 0;
}
