// Every case of the writer, whole and cut at every length, through every
// reader: a result of what could be read, never a crash (the test build runs
// the sanitizers), and every picture handed over of exactly its stated size.
// This is also how the fuzzers' seed corpus is replayed.
#include "formats/adobe/AbrReader.h"
#include "formats/adobe/OVAdobeColorsParser.h"
#include "formats/adobe/OVAdobeDescriptionParser.h"
#include "formats/adobe/OVAdobeSwatchExchangeParser.h"
#include "formats/adobe/OVGradientReader.h"
#include "formats/adobe/OVPatternReader.h"
#include "formats/adobe/OVPhotoshopToolPresetsReader.h"
#include "tests/formats/adobe/AdobeTestFiles.h"

#include <gtest/gtest.h>

namespace {

using adobetest::Handed;

void expectWholePictures(const QList<Handed>& handed, const QString& what) {
    for (const Handed& h : handed) {
        const uint64_t rows = h.dictionary.value(QStringLiteral("height")).toULongLong();
        const uint64_t bytesPerRow = h.dictionary.value(QStringLiteral("bytesPerRow")).toULongLong();
        EXPECT_EQ(uint64_t(h.data.size()), rows * bytesPerRow) << what.toStdString();
        EXPECT_FALSE(h.dictionary.value(QStringLiteral("tempName")).toString().contains(QStringLiteral("..")));
    }
}

void readWithEveryReader(const QByteArray& bytes, const QString& what) {
    QList<Handed> handed;
    const auto keep = [&handed](const QVariantMap& dictionary, const QByteArray& data) {
        handed.append({dictionary, data});
    };
    {
        OVAdobeDescriptionParser parser(bytes);
        parser.setKeyMapper(OVAdobeDescriptorKeyMapper::descriptionKeyMapper());
        (void)parser.serializedDescription();
    }
    {
        OVPatternReader reader(OVGenericParser::streamOverData(bytes));
        reader.setTempDataBlock(keep);
        (void)reader.patterns();
    }
    {
        AbrReader reader(OVGenericParser::streamOverData(bytes));
        reader.setTempDataBlock(keep);
        (void)reader.brushes();
    }
    {
        OVPhotoshopToolPresetsReader reader(OVGenericParser::streamOverData(bytes));
        reader.setTempDataBlock(keep);
        (void)reader.tools();
    }
    {
        OVGradientReader reader(OVGenericParser::streamOverData(bytes));
        (void)reader.gradients();
    }
    (void)OVAdobeColorsParser(bytes).colorSwatches();
    (void)OVAdobeSwatchExchangeParser(bytes).colorSwatches();
    expectWholePictures(handed, what);
}

TEST(AdobeReadersHostile, EveryCaseAndEveryTruncationGivesACleanPartialResult) {
    adobetest::setLimits();
    const QStringList names = adobetest::cases(QString());
    ASSERT_GT(names.size(), 30) << "python3 could not write the cases";
    for (const QString& name : names) {
        const QByteArray bytes = adobetest::caseBytes(name);
        // Large cases are cut at a stride; the small ones, where the headers are, everywhere.
        const qsizetype stride = bytes.size() > 2000 ? 7 : 1;
        for (qsizetype n = 0; n <= bytes.size(); n += stride)
            readWithEveryReader(bytes.left(n), QStringLiteral("%1 cut at %2").arg(name).arg(n));
    }
}

}  // namespace
