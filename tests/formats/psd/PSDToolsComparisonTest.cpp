// Each layer as this reader hands it on against what psd-tools reads from the
// same file: name, opacity, visibility, blend key, rectangle and pixels.
#include "formats/psd/OVPhotoshopDocumentReader.h"
#include "tests/formats/psd/PSDTestFiles.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// psd-tools' lines for the file, one per pixel layer, bottom first; empty when it is missing.
QStringList psdToolsLayers(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"),
                  {QDir(testsupport::sourceDir()).filePath(QStringLiteral("tests/formats/psd/psdtoolsdump.py")), path});
    // A script that could not start or failed gives the same empty list as one that printed
    // nothing; the test turns that into a failed assertion.
    if (!process.waitForFinished(-1) || process.exitCode() != 0) return {};
    return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(PSDToolsComparison, EveryLayerReadsAsPsdToolsReadsIt) {
    psdtest::setGenerousLimits();
    for (const QString& name : {QStringLiteral("layered"), QStringLiteral("attributes"), QStringLiteral("zip"),
                               QStringLiteral("tall-bands"), QStringLiteral("unicode-names")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = psdtest::writeCase(name);
        const QStringList expected = psdToolsLayers(path);
        ASSERT_FALSE(expected.isEmpty()) << "psd-tools (python3-psd-tools, scripts/setup) did not read the file";
        // Pixels reach the callback apart from the layers, so they are kept by temporary name
        // until the finished document tells which layer owns which name.
        QHash<QString, QByteArray> handed;
        OVPhotoshopDocumentReader reader(path);
        reader.setTempDataBlock([&handed](const QVariantMap& dictionary, const QByteArray& data) {
            handed.insert(dictionary.value(QStringLiteral("tempName")).toString(), data);
        });
        const auto document = reader.document();
        ASSERT_TRUE(document) << reader.error().localizedDescription().toStdString();
        QStringList actual;
        for (const OVLayer& layer : document->layers) {
            // Records of another type are left out because the expected lines hold pixel layers
            // only.
            if (layer.type != 0) continue;
            QByteArray pixels = handed.value(layer.tempName);
            if (layer.numberOfChannels() == 3) {  // psd-tools gives opaque RGBA
                QByteArray rgba;
                // Each three bytes gain an opaque alpha byte: 6 bytes take the steps i = 0 and i =
                // 3 and become 8. An incomplete triple at the end is dropped.
                for (qsizetype i = 0; i + 2 < pixels.size(); i += 3) rgba += pixels.mid(i, 3) + QByteArray(1, '\xff');
                pixels = rgba;
            }
            // Field order and the tab must match what the dump script prints. The rectangle goes
            // top, left, bottom, right, and the hexadecimal form keeps the pixels free of tabs and
            // line breaks.
            actual << QStringList{layer.name, QString::number(layer.opacity), QString::number(int(layer.isVisible())),
                                  layer.blendModeKey,
                                  QStringLiteral("%1,%2,%3,%4").arg(layer.top).arg(layer.left).arg(layer.bottom).arg(
                                      layer.right),
                                  QString::fromLatin1(pixels.toHex())}
                          .join(QLatin1Char('\t'));
        }
        // Comparing whole lists makes a missing, extra or reordered layer fail too.
        EXPECT_EQ(actual, expected);
    }
}

}  // namespace
