// libFuzzer on one of the preset readers (chosen when built): any bytes give a
// result, never a crash, a read outside the input or an allocation the input
// did not earn.
#include "engine/storage/KivStorageManager.h"
#include "formats/adobe/AbrReader.h"
#include "formats/adobe/OVAdobeColorsParser.h"
#include "formats/adobe/OVAdobeDescriptionParser.h"
#include "formats/adobe/OVAdobeSwatchExchangeParser.h"
#include "formats/adobe/OVGradientReader.h"
#include "formats/adobe/OVPatternReader.h"
#include "formats/adobe/OVPhotoshopToolPresetsReader.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

// Each call takes one input through the whole path: limits, a copy of the bytes, then the single
// reader that the build macro selects.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KivStorageManager& manager = KivStorageManager::sharedInstance();
    // The limits live in the shared manager, so they are set before a reader exists; no input is
    // then read under other limits.
    manager.setMaxImageSize(30000);
    manager.setMaxImagePixels(16000000);
    // The constructor copies the input, so the reader works on memory of its own and not on
    // libFuzzer's buffer; size 0 gives an empty array.
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // Drops the pixels a reader hands over. Four of the seven branches take no block, hence
    // maybe_unused.
    [[maybe_unused]] const auto keep = [](const QVariantMap&, const QByteArray&) {};
#if defined(FUZZ_DESCRIPTOR)
    OVAdobeDescriptionParser parser(bytes);
    parser.setKeyMapper(OVAdobeDescriptorKeyMapper::descriptionKeyMapper());
    (void)parser.serializedDescription();
#elif defined(FUZZ_PATTERNS)
    OVPatternReader reader(OVGenericParser::streamOverData(bytes));
    reader.setTempDataBlock(keep);
    (void)reader.patterns();
#elif defined(FUZZ_BRUSHES)
    AbrReader reader(OVGenericParser::streamOverData(bytes));
    reader.setTempDataBlock(keep);
    (void)reader.brushes();
#elif defined(FUZZ_GRADIENTS)
    OVGradientReader reader(OVGenericParser::streamOverData(bytes));
    (void)reader.gradients();
#elif defined(FUZZ_COLORS)
    (void)OVAdobeColorsParser(bytes).colorSwatches();
#elif defined(FUZZ_SWATCHEXCHANGE)
    (void)OVAdobeSwatchExchangeParser(bytes).colorSwatches();
#else
    // Built when none of the macros above is defined.
    OVPhotoshopToolPresetsReader reader(OVGenericParser::streamOverData(bytes));
    reader.setTempDataBlock(keep);
    (void)reader.tools();
#endif
    // libFuzzer takes 0 as an ordinary run, after which the input may join the corpus.
    return 0;
}
