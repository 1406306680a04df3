// libFuzzer on the brush import: any bytes, read as an ABR file (or as a
// tool-preset file when they start with its signature) by the formats area's
// readers and made into brushes of a group, give some brushes or none, never a
// crash, a read outside the input or an allocation the input did not earn.
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/presets/KivBrushesPresetGroup.h"
#include "engine/presets/KivImagesPresetContainer.h"
#include "engine/properties/KivClassRegistry.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivStorageManager.h"
#include "formats/adobe/OVAdobeBrushFileReader.h"
#include "platform/MainQueue.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

QTemporaryDir& folder() {
    static QTemporaryDir temporary;
    return temporary;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    MainQueue::shared().setMainThread();
    KivStorageManager& manager = KivStorageManager::sharedInstance();
    manager.setTemporaryDirectory(folder().path());
    manager.setMaxImageSize(30000);
    manager.setMaxImagePixels(16000000);
    KivImagesPresetContainer::registerStampAndPatternLibraries();
    KivClassRegistry::shared().registerClass(KivBrushPresetItem::itemClass());
    KivGPUContext::useContext();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const bool toolPresets = bytes.startsWith("8BTP");
    const auto group = KivPresetGroup::initEmptyWithURL<KivBrushesPresetGroup>(
        QUrl::fromLocalFile(QDir(folder().path()).filePath(QStringLiteral("Fuzz.morvessan_brushes"))),
        KivBrushPresetItem::itemClass());
    KivStorageManager& manager = KivStorageManager::sharedInstance();
    manager.startTemp();
    const QVariantMap read = OVAdobeBrushFileReader::read(bytes, toolPresets, manager.tempDataBlock());
    (void)(toolPresets ? group->addItemsFromDictionaryTPL(read) : group->addItemsFromDictionaryABR(read));
    manager.endTemp();
    group->cleanup();
    MainQueue::shared().drain();
    return 0;
}
