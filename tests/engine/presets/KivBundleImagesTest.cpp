/*
 * Fetches every listed bundle picture by name and inspects its pixels, then runs the image
 * generator program twice and compares the files it writes. In the first test the name decides
 * what is checked: names starting with "Empty" must be one plain value, tips must be 8-bit grey,
 * and the other patterns go through seamsOf to show that they tile. The second test does not use
 * the picture lists, only the generator's path and a temporary directory.
 */
#include "engine/presets/KivBundleImageNames.h"
#include "engine/presets/KivBundleImages.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

QString nameOf(std::string_view name) { return QString::fromLatin1(name.data(), qsizetype(name.size())); }

// The default pattern is compared apart from the Patterns list, just as the first test adds it to
// its set of names on its own.
bool isPattern(std::string_view name) {
    for (const std::string_view pattern : KivBundleImageNames::Patterns)
        if (pattern == name) return true;
    return name == KivBundleImageNames::DefaultPattern;
}

// Mean absolute difference of grey levels across the wrap seams (last column
// against the first, last row against the first), and the largest such mean
// between two neighbouring columns or rows inside the picture.
struct Seams {
    double wrap = 0, inside = 0;
};
// The picture needs at least one column and one row, since the means divide by both. With columns
// of grey 0, 10, 20 and 30, neighbours differ by 10 but the wrap by 30, so the picture fails the
// test's limit of 11.
Seams seamsOf(const QImage& image) {
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const int w = grey.width(), h = grey.height();
    const auto at = [&](int x, int y) { return int(grey.constScanLine(y)[x]); };
    const auto columns = [&](int a, int b) {
        double sum = 0;
        for (int y = 0; y < h; ++y) sum += std::abs(at(a, y) - at(b, y));
        return sum / h;
    };
    const auto rows = [&](int a, int b) {
        double sum = 0;
        for (int x = 0; x < w; ++x) sum += std::abs(at(x, a) - at(x, b));
        return sum / w;
    };
    Seams s;
    s.wrap = std::max(columns(w - 1, 0), rows(h - 1, 0));
    for (int x = 0; x + 1 < w; ++x) s.inside = std::max(s.inside, columns(x, x + 1));
    for (int y = 0; y + 1 < h; ++y) s.inside = std::max(s.inside, rows(y, y + 1));
    return s;
}

TEST(KivBundleImages, EveryNamedPictureIsThereInItsKind) {
    // A set, so a name that stands in several lists is checked once.
    std::set<std::string_view> names(KivBundleImageNames::Stamps.begin(), KivBundleImageNames::Stamps.end());
    names.insert(KivBundleImageNames::Patterns.begin(), KivBundleImageNames::Patterns.end());
    names.insert(KivBundleImageNames::OtherTips.begin(), KivBundleImageNames::OtherTips.end());
    names.insert(KivBundleImageNames::DefaultPattern);
    for (const std::string_view name : names) {
        const QImage image = KivBundleImages::imageNamed(nameOf(name));
        ASSERT_FALSE(image.isNull()) << name;
        const bool empty = nameOf(name).startsWith("Empty");
        std::set<QRgb> values;
        // Two different values settle the question, so the scan stops after the row that shows the
        // second; a plain picture is read to its end.
        for (int y = 0; y < image.height() && values.size() < 2; ++y)
            for (int x = 0; x < image.width(); ++x) values.insert(image.pixel(x, y));
        // Comparing the two truths checks both ways: an "Empty" picture with detail fails, and so
        // does any other picture that came out blank.
        EXPECT_EQ(values.size() == 1, empty) << name << ": only the empty pictures are plain";
        if (!isPattern(name)) {
            EXPECT_EQ(image.format(), QImage::Format_Grayscale8) << name << ": tips are one 8-bit channel";
        } else if (!empty) {
            const Seams seams = seamsOf(image);
            EXPECT_LE(seams.wrap, seams.inside + 1.0) << name << ": patterns tile without a seam";
        }
    }
    // The name without its extension finds the same picture; an unknown name none.
    EXPECT_EQ(KivBundleImages::imageNamed("PatternDefault"), KivBundleImages::imageNamed("PatternDefault.png"));
    EXPECT_TRUE(KivBundleImages::imageNamed("NoSuchPicture").isNull());
    EXPECT_TRUE(KivBundleImages::imageNamed("circle1.png").isNull());  // exact names only
}

TEST(KivBundleImages, TwoGeneratorRunsWriteTheSameBytes) {
    const QDir root(testsupport::makeTemporaryDirectory());
    QStringList outputs;
    for (const char* run : {"first", "second"}) {
        QProcess generator;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // This replaces the child's sanitizer options, so that a leak report cannot turn its exit
        // code into a failure.
        environment.insert("ASAN_OPTIONS", "detect_leaks=0");
        generator.setProcessEnvironment(environment);
        generator.start(QStringLiteral(MORVESSAN_PRESET_IMAGE_GENERATOR), {root.filePath(run)});
        // -1 waits without a time limit; the result is false if the program could not be started,
        // and the exit code means nothing before it has finished.
        ASSERT_TRUE(generator.waitForFinished(-1));
        ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().constData();
        outputs << root.filePath(run);
    }
    const QStringList files = QDir(outputs[0]).entryList(QDir::Files, QDir::Name);
    // The loop below walks the first run's names only, so this comparison is what catches a file
    // that only the second run wrote.
    EXPECT_EQ(files, QDir(outputs[1]).entryList(QDir::Files, QDir::Name));
    EXPECT_EQ(files.size(), 82 + 16 - 1 + 1 + 1);  // "EmptyPattern.png" is in both groups
    for (const QString& file : files) {
        QFile a(QDir(outputs[0]).filePath(file)), b(QDir(outputs[1]).filePath(file));
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), b.readAll()) << file.toStdString();
    }
}

}  // namespace
