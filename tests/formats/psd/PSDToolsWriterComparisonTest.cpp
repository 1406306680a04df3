// Files of the PSD writer as psd-tools and ImageMagick read them: the layer
// tree, every layer's properties, mask and pixels, and the merged image.
#include "formats/psd/OVPhotoshopDocumentWriter.h"
#include "tests/formats/psd/PSDWriterFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Returns the program's standard output, or nothing when it could not start, crashed or exited
// with an error. Callers therefore check for an empty or wrongly sized result before they look at
// the content.
QByteArray run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) return {};
    return process.readAllStandardOutput();
}

QStringList psdToolsTree(const QString& path) {
    const QString script = QDir(testsupport::sourceDir()).filePath(QStringLiteral("tests/formats/psd/psdtoolstree.py"));
    return QString::fromUtf8(run(QStringLiteral("/usr/bin/python3"), {script, path}))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Turns origin and size into edges, in the order top, left, bottom, right. The mask at x 4, y 2 of
// size 12 × 10 gives "2,4,12,16".
QString rect(const CGRect& r) {
    return QStringLiteral("%1,%2,%3,%4")
        .arg(int(r.origin.y))
        .arg(int(r.origin.x))
        .arg(int(r.origin.y + r.size.height))
        .arg(int(r.origin.x + r.size.width));
}

// The lines psd-tools should print: the file-order records made into a tree
// (an end record opens a group's children, its folder record closes them),
// each group before its children, bottom first.
struct Node {
    // Points into the list of records given to expectedTree, which has to stay alive and unresized
    // while the tree is in use.
    const psdtest::ExpectedRecord* record = nullptr;
    std::vector<Node> children;
};

void lines(const std::vector<Node>& nodes, int depth, QStringList& out) {
    for (const Node& node : nodes) {
        const psdtest::ExpectedRecord& r = *node.record;
        // End records never become nodes, so whatever is neither 0 nor 2 here is an open group.
        const QString kind = r.type == 0 ? QStringLiteral("pixel") : r.type == 2 ? QStringLiteral("closed")
                                                                                 : QStringLiteral("open");
        QString mask = QStringLiteral("-");
        // A layer without a mask prints a single dash. With one, the field holds the rectangle and
        // a flag that is 1 when the mask is disabled, then a tab and the pixels.
        if (r.mask)
            mask = QStringLiteral("%1,%2\t%3").arg(rect(r.mask->bounds)).arg(int(!r.mask->enabled)).arg(
                QString::fromLatin1(r.mask->pixels.toHex()));
        out << QStringList{QString::number(depth), kind, r.name, QString::number(r.opacity), QString::number(int(r.visible)),
                           r.blendKey, rect(r.bounds), QString::fromLatin1(r.rgba.toHex()), mask}
                   .join(QLatin1Char('\t'));
        lines(node.children, depth + 1, out);
    }
}

QStringList expectedTree(const std::vector<psdtest::ExpectedRecord>& records) {
    // Each entry collects the children of a group still open, and the first one collects the
    // roots. For treeCase, "empty" joins the roots and two end records open two lists; "flat"
    // lands in the inner one, which "closed" takes over before joining the outer list. "hidden"
    // follows it there, "group" takes both, and "top" ends among the roots. Every folder record
    // needs its end record before it, or the root list itself would be popped.
    std::vector<std::vector<Node>> stack(1);
    for (const psdtest::ExpectedRecord& r : records) {
        if (r.type == 3) {
            stack.emplace_back();
        } else if (r.type == 1 || r.type == 2) {
            // The children must be moved out before the pop destroys their list; after it, back()
            // is the list of the enclosing group.
            Node group{&r, std::move(stack.back())};
            stack.pop_back();
            stack.back().push_back(std::move(group));
        } else {
            stack.back().push_back(Node{&r, {}});
        }
    }
    QStringList out;
    lines(stack.front(), 0, out);
    return out;
}

TEST(PSDToolsWriterComparison, PsdToolsAndImageMagickReadWhatWasWritten) {
    QTemporaryDir dir;
    for (const psdtest::ExportCase& c : {psdtest::treeCase(), psdtest::blendCase()}) {
        const QString path = dir.filePath(QStringLiteral("case%1.psd").arg(c.records.size()));
        SCOPED_TRACE(path.toStdString());
        const OVRLEOptimizedDocument document = c.builder.createDocument();
        OVPhotoshopDocumentWriter writer(document);
        writer.layerGenerator = c.merged;
        Error error;
        ASSERT_TRUE(writer.writeDocumentToFileAtPath(path, &error)) << error.localizedDescription().toStdString();

        const QStringList actual = psdToolsTree(path);
        ASSERT_FALSE(actual.isEmpty()) << "psd-tools (python3-psd-tools, scripts/setup) did not read the file";
        const QStringList expected = expectedTree(c.records);
        EXPECT_EQ(actual.size(), expected.size());
        // The shorter length keeps the indices valid when the counts differ, so the lines that
        // differ are still shown after the count has failed.
        for (qsizetype i = 0; i < std::min(actual.size(), expected.size()); ++i)
            EXPECT_EQ(actual[i].toStdString(), expected[i].toStdString()) << "line " << i;

        // ImageMagick's first image is the merged one; colour is compared as it
        // shows (times its transparency), since its colour under low cover is lost in 8 bits.
        const QByteArray composite = run(QStringLiteral("convert"), {path + QStringLiteral("[0]"), QStringLiteral("-depth"),
                                                                     QStringLiteral("8"), QStringLiteral("rgba:-")});
        // Our bytes come plane after plane and ImageMagick's pixel by pixel, so channel ch of
        // pixel i is at ch * pixels + i here and at i * 4 + ch there.
        const QByteArray planes = c.merged->separatedChannelsData();
        const qsizetype pixels = planes.size() / 4;
        // Equal sizes are also what keeps the indices into composite within bounds below.
        ASSERT_EQ(composite.size(), planes.size()) << "ImageMagick (convert) did not read the file";
        int worst = 0;
        for (qsizetype i = 0; i < pixels; ++i) {
            const int ourAlpha = uint8_t(planes[3 * pixels + i]);
            const int theirAlpha = uint8_t(composite[i * 4 + 3]);
            worst = std::max(worst, std::abs(ourAlpha - theirAlpha));
            for (int ch = 0; ch < 3; ++ch) {
                // Adding 127 rounds to the nearest value: colour 200 under alpha 90 gives 18127 /
                // 255 = 71, where plain division would give 70. The cast to uint8_t matters
                // because char may be signed.
                const int ours = (uint8_t(planes[ch * pixels + i]) * ourAlpha + 127) / 255;
                const int theirs = (uint8_t(composite[i * 4 + ch]) * theirAlpha + 127) / 255;
                worst = std::max(worst, std::abs(ours - theirs));
            }
        }
        // One step of difference is allowed for rounding in either program.
        EXPECT_LE(worst, 1);
    }
}

}  // namespace
