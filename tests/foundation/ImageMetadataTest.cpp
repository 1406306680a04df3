/*
 * Encodes small generated images, embeds metadata in the encoded bytes and reads the result back,
 * both with the program's own reader and with the command-line tools identify, exiftool and file.
 * The usual path is an MVImage...Representation call, then validateDictionaryWithExifData, then
 * appendExifData, then exifWithImageData or exifWithFileURL. Some tests leave out the validating
 * step to see what appendExifData does by itself. The resolution of the active document is
 * process-wide state, which tests set through a ResolutionSource object that clears it at scope
 * end. The external tools must be installed for the checks that use them.
 */
#include "foundation/MVImageRepresentation.h"
#include "foundation/NSDictionaryEXIF.h"
#include "foundation/UIImageAdditions.h"
#include "foundation/UIImageExif.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Red grows with x and green with y, so a flipped, shifted or cropped result differs from the
// source. Integer division keeps both below 255: at x = 32 of width 33, red is 32 * 255 / 33 =
// 247. The transparent variant starts with alpha 0 at the top left but blue 90, a colour that
// premultiplied storage would lose.
QImage gradient(int width, int height, bool transparent) {
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x * 255 / width, y * 255 / height, 90, transparent ? (x + y) % 256 : 255));
    return image;
}

QString writeFile(const QString& name, const QByteArray& data) {
    const QString path = QDir(testsupport::makeTemporaryDirectory()).filePath(name);
    QFile file(path);
    // A fatal assertion needs a function returning void, so a failed open is recorded here and the
    // path is returned all the same.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    return path;
}

// A command-line tool's reading of a file: an independent check of what we wrote.
QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // The limit is 60 seconds. A tool that is absent, too slow or exits with an error yields a
    // text such as "identify failed", which then shows up in the caller's failed comparison.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return program + QStringLiteral(" failed");
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// ImageMagick's description of an image file.
QString identify(const QString& format, const QString& path) {
    return run(QStringLiteral("identify"), {QStringLiteral("-format"), format, path});
}

QImage decode(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Keeps the size and pixels as stored, whatever orientation the metadata states;
    // OrientationIsAppliedWhenLoading checks the turned view through initWithContentsOfURL
    // instead.
    reader.setAutoTransform(false);
    return reader.read();
}

// Clears the active document's resolution source when the test ends.
struct ResolutionSource {
    explicit ResolutionSource(std::optional<int> resolution) {
        // The lambda holds its own copy of the value, as the constructor's parameter is gone by
        // the time it is called.
        setActiveImageResolutionSource([resolution] { return resolution; });
    }
    // Runs also when a failed ASSERT leaves the test early, so the next test starts without a
    // source. It clears the source and does not restore an earlier one, so two of these must not
    // be nested.
    ~ResolutionSource() { setActiveImageResolutionSource(nullptr); }
};

TEST(MVImageRepresentation, PNGAndJPEGDecodeToTheImage) {
    const QImage image = gradient(33, 17, true);
    // PNG is lossless, so the pixels must match exactly, alpha included. JPEG is lossy and has no
    // alpha channel, so for it just the size is compared.
    EXPECT_EQ(decode(MVImagePNGRepresentation(image)).convertToFormat(QImage::Format_ARGB32), image);
    const QByteArray jpeg = MVImageJPEGRepresentation(image, 0.9);
    EXPECT_TRUE(jpeg.startsWith("\xFF\xD8"));
    EXPECT_EQ(decode(jpeg).size(), image.size());
    // Fewer bytes at quality 0 show that the quality argument reaches the encoder.
    EXPECT_LT(MVImageJPEGRepresentation(image, 0.0).size(), jpeg.size());
    EXPECT_TRUE(MVImagePNGRepresentation(QImage()).isNull());
    EXPECT_TRUE(MVImageJPEGRepresentation(QImage(), 1.0).isNull());
}

TEST(MVImageRepresentation, TIFFCarriesAlphaAndOrientationOne) {
    const QImage opaque = gradient(20, 10, false);
    const QByteArray tiff = MVImageTIFFRepresentation(opaque);
    const QString path = writeFile(QStringLiteral("image.tiff"), tiff);
    // The source is fully opaque, yet the file must still declare an alpha channel, which identify
    // prints as True. TopLeft is its name for orientation 1.
    EXPECT_EQ(identify(QStringLiteral("%m %w %h %A %[orientation]"), path), QStringLiteral("TIFF 20 10 True TopLeft"));
    const QImage back = decode(tiff);
    EXPECT_TRUE(back.hasAlphaChannel());
    EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32), opaque);
}

// The numbers of the page's media box.
QString mediaBox(const QByteArray& pdf) {
    // Latin-1 maps each byte to one character, so the binary streams in the file cannot upset the
    // conversion.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("/MediaBox \\[([^\\]]*)\\]")).match(QString::fromLatin1(pdf));
    return match.hasMatch() ? match.captured(1) : QString();
}

TEST(MVImageRepresentation, PDFPageIsThePointSizeAtTheResolution) {
    struct Case {
        int width, height;
        double scale;
        int dpi;
        const char* box;
    };
    // A side in points is its pixels divided by the scale, times 72 / dpi: 3000 / 1 * 72 / 300 =
    // 720, and 600 / 2 * 72 / 72 = 300. The last case gives 1001 * 72 / 300 = 240.24, so sizes are
    // not rounded to whole points.
    const Case cases[] = {
        {3000, 1500, 1.0, 300, "0 0 720 360"},
        {300, 150, 1.0, 300, "0 0 72 36"},
        {600, 300, 2.0, 72, "0 0 300 150"},
        {1001, 1, 1.0, 300, "0 0 240.24 0.24"},
    };
    for (const Case& c : cases) {
        QImage image = gradient(c.width, c.height, false);
        image.setDevicePixelRatio(c.scale);
        const QByteArray pdf = MVImagePDFRepresentation(image, c.dpi, nullptr);
        EXPECT_TRUE(pdf.startsWith("%PDF-1.4"));
        EXPECT_EQ(mediaBox(pdf), QString::fromLatin1(c.box)) << c.width << " at " << c.dpi;
        EXPECT_FALSE(pdf.contains("/Info"));
    }
    // A dpi of 0 gives no page size, so it yields null data just as a null image does.
    EXPECT_TRUE(MVImagePDFRepresentation(gradient(4, 4, false), 0, nullptr).isNull());
    EXPECT_TRUE(MVImagePDFRepresentation(QImage(), 72, nullptr).isNull());
}

TEST(MVImageRepresentation, PDFIsWellFormedWithTitleAndCreator) {
    // Parentheses and backslashes are special in a literal PDF string and é lies outside ASCII, so
    // this title shows whether the text is encoded properly.
    const QVariantMap info{{"title", QStringLiteral("Sketch (2) \\ é")}, {"creator", QStringLiteral("Morvessan Pro")}};
    const QByteArray pdf = MVImagePDFRepresentation(gradient(8, 4, true), 72, &info);
    const QString path = writeFile(QStringLiteral("page.pdf"), pdf);
    EXPECT_TRUE(run(QStringLiteral("file"), {QStringLiteral("-b"), path}).startsWith(QStringLiteral("PDF document")));
    // Every cross-reference entry points at its object.
    const qsizetype xref = pdf.lastIndexOf("\nxref\n") + 1;
    // The search includes the newline before the keyword, so startxref does not match, and the
    // added 1 steps over it. A table that is not found gives -1 + 1 = 0 and stops the test here.
    ASSERT_GT(xref, 0);
    const QList<QByteArray> lines = pdf.mid(xref).split('\n');
    const int count = lines[1].split(' ')[1].toInt();
    EXPECT_EQ(count, 8);  // the free entry, five objects, the alpha mask and the information
    for (int object = 1; object < count; ++object) {
        const qsizetype offset = lines[2 + object].left(10).toLongLong();
        EXPECT_TRUE(pdf.mid(offset).startsWith(QByteArray::number(object) + " 0 obj")) << object;
    }
    // The transparent gradient brings an alpha mask, written as object 6 right after the five
    // fixed ones.
    EXPECT_TRUE(pdf.contains("/SMask 6 0 R"));
    EXPECT_TRUE(pdf.contains("startxref\n" + QByteArray::number(xref)));
    // Title and creator as UTF-16 text strings.
    auto hex = [](const QString& text) {
        // The byte order mark FE FF comes first, then the high byte of each unit before the low
        // one, so é adds 00E9.
        QByteArray bytes("\xFE\xFF", 2);
        // Making the high byte a QByteArray lets the plus append the low byte; two plain chars
        // would be added as integers.
        for (const QChar ch : text) bytes += QByteArray(1, char(ch.unicode() >> 8)) + char(ch.unicode() & 0xFF);
        return '<' + bytes.toHex().toUpper() + '>';
    };
    EXPECT_TRUE(pdf.contains("/Title " + hex(info.value("title").toString())));
    EXPECT_TRUE(pdf.contains("/Creator " + hex(QStringLiteral("Morvessan Pro"))));
}

TEST(NSDictionaryEXIF, ValidatingForExport) {
    // DPIWidth comes without DPIHeight on purpose: the missing side is filled in later, once a
    // resolution source is set. Orientation stands both at the top level and in {TIFF}, and both
    // copies must become 1, or readers of the two would disagree.
    const QVariantMap photo{{"Orientation", 6},
                            {"DPIWidth", 240},
                            {"{MakerApple}", QVariantMap{{"1", 2}}},
                            {"{TIFF}", QVariantMap{{"Orientation", 6}, {"Make", "Camera"}, {"Software", "12.1"}}}};
    const QVariantMap clean = validateDictionaryWithExifData(photo);
    EXPECT_FALSE(clean.contains("{MakerApple}"));
    EXPECT_EQ(clean.value("Orientation").toInt(), 1);
    EXPECT_FALSE(clean.contains("DPIHeight"));  // no active document
    EXPECT_EQ(clean.value("{TIFF}").toMap(),
              (QVariantMap{{"Orientation", 1}, {"Make", "Camera"}, {"Software", "Morvessan Pro"}}));

    // A {TIFF} entry of the wrong type is replaced by a new map. Software is added there, but no
    // Orientation where none was given.
    const QVariantMap bare = validateDictionaryWithExifData({{"{TIFF}", "not a dictionary"}});
    EXPECT_EQ(bare, (QVariantMap{{"{TIFF}", QVariantMap{{"Software", "Morvessan Pro"}}}}));
    EXPECT_FALSE(validateDictionaryWithExifData({}).contains("Orientation"));

    // Set this late because the checks above need a state without an active document.
    const ResolutionSource source(300);
    EXPECT_EQ(imageDPIForActiveImage(), 300);
    const QVariantMap withDPI = validateDictionaryWithExifData(photo);
    EXPECT_EQ(withDPI.value("DPIWidth").toInt(), 240);  // existing values stay
    EXPECT_EQ(withDPI.value("DPIHeight").toInt(), 300);
}

TEST(NSDictionaryEXIF, ResolutionOfTheActiveImage) {
    // This relies on earlier tests having cleared their source. No source, a source without a
    // value and a source giving 0 are all reported as -1.
    EXPECT_EQ(imageDPIForActiveImage(), -1);
    for (const auto& [resolution, dpi] : {std::pair<std::optional<int>, int>{std::nullopt, -1}, {0, -1}, {72, 72}}) {
        const ResolutionSource source(resolution);
        EXPECT_EQ(imageDPIForActiveImage(), dpi);
    }
}

TEST(UIImageExif, ExportedJPEGCarriesCleanedMetadata) {
    // ImageWidth 5 and PixelXDimension 4000 contradict the 40 by 20 image encoded below, so
    // neither may reach the exported file.
    const QVariantMap photo{{"Orientation", 6},
                            {"{TIFF}", QVariantMap{{"Orientation", 6}, {"Make", "Camera"}, {"ImageWidth", 5}}},
                            {"{Exif}", QVariantMap{{"ExposureTime", 0.125}, {"ISOSpeedRatings", 200},
                                                   {"PixelXDimension", 4000}}},
                            {"{GPS}", QVariantMap{{"LatitudeRef", "N"}, {"Latitude", QVariantList{48, 51, 29.5}}}}};
    const ResolutionSource source(300);
    const QByteArray jpeg = MVImageJPEGRepresentation(gradient(40, 20, false), 0.8);
    const QByteArray exported = appendExifData(validateDictionaryWithExifData(photo), jpeg);
    // Input that cannot take metadata is returned unchanged, so a difference is the sign that
    // something was embedded.
    ASSERT_NE(exported, jpeg);
    EXPECT_EQ(decode(exported).size(), QSize(40, 20));

    const QString path = writeFile(QStringLiteral("export.jpg"), exported);
    EXPECT_EQ(identify(QStringLiteral("%[EXIF:Orientation]|%[EXIF:Software]|%[EXIF:Make]|%x"), path),
              QStringLiteral("1|Morvessan Pro|Camera|300"));

    const std::optional<QVariantMap> read = exifWithFileURL(QUrl::fromLocalFile(path));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->value("PixelWidth").toInt(), 40);
    EXPECT_EQ(read->value("Orientation").toInt(), 1);
    EXPECT_EQ(read->value("DPIWidth").toDouble(), 300.0);
    const QVariantMap tiff = read->value("{TIFF}").toMap();
    EXPECT_EQ(tiff.value("Software").toString(), QStringLiteral("Morvessan Pro"));
    EXPECT_FALSE(tiff.contains("ImageWidth"));
    const QVariantMap exif = read->value("{Exif}").toMap();
    // Exact comparison works as 0.125 is 1/8 and 29.5 is 59/2, values that both a rational tag and
    // a double hold without error.
    EXPECT_EQ(exif.value("ExposureTime").toDouble(), 0.125);
    EXPECT_EQ(exif.value("ISOSpeedRatings").toInt(), 200);
    EXPECT_FALSE(exif.contains("PixelXDimension"));
    const QVariantMap gps = read->value("{GPS}").toMap();
    EXPECT_EQ(gps.value("LatitudeRef").toString(), QStringLiteral("N"));
    EXPECT_EQ(gps.value("Latitude").toList(), (QVariantList{48.0, 51.0, 29.5}));
}

TEST(UIImageExif, TIFFMetadataKeepsThePixels) {
    const QImage image = gradient(12, 9, true);
    const QByteArray tiff = MVImageTIFFRepresentation(image);
    // ImageWidth and Compression describe how a TIFF stores its pixels. Writing 1 and 7 into this
    // 12 by 9 file would spoil its decoding, so equal pixels show that they were left out.
    const QVariantMap properties{
        {"{TIFF}", QVariantMap{{"Software", "Morvessan Pro"}, {"ImageWidth", 1}, {"Compression", 7}}}};
    const QByteArray written = appendExifData(properties, tiff);
    EXPECT_EQ(decode(written).convertToFormat(QImage::Format_ARGB32), decode(tiff).convertToFormat(QImage::Format_ARGB32));
    const std::optional<QVariantMap> read = exifWithImageData(written);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->value("{TIFF}").toMap().value("Software").toString(), QStringLiteral("Morvessan Pro"));
    EXPECT_EQ(read->value("PixelHeight").toInt(), 9);
}

// The formats an image is exported in, with the headers that state a resolution
// in each as exiftool groups them.
struct ExportFormat {
    const char* extension;
    std::function<QByteArray(const QImage&)> encode;
    // These groups must be present once a resolution is asked for. JFIF and PNG-pHYs are the
    // format's own headers and IFD0 is the Exif block; in a TIFF the file's own directory is IFD0,
    // so one group is enough.
    QStringList resolutionGroups;
};

const std::vector<ExportFormat>& exportFormats() {
    // Built on the first call and then shared by the tests, which get it as a const reference.
    static const std::vector<ExportFormat> formats{
        {"jpg", [](const QImage& image) { return MVImageJPEGRepresentation(image, 0.9); }, {"JFIF", "IFD0"}},
        {"png", [](const QImage& image) { return MVImagePNGRepresentation(image); }, {"PNG-pHYs", "IFD0"}},
        {"tif", [](const QImage& image) { return MVImageTIFFRepresentation(image); }, {"IFD0"}},
    };
    return formats;
}

// exiftool's reading of every resolution field the file holds, by "group:tag",
// as plain numbers: XResolution and YResolution (JFIF, Exif, TIFF), their units,
// and a PNG's pixels per unit.
QVariantMap exiftoolResolutions(const QString& path) {
    // The options ask for JSON with plain numbers, keep repeated tags and prefix each with its
    // group. Without the last two, a wrong value in one header could hide behind a right one in
    // another.
    const QString json = run(QStringLiteral("exiftool"),
                             {"-j", "-n", "-a", "-G1", "-XResolution", "-YResolution", "-ResolutionUnit",
                              "-PixelsPerUnitX", "-PixelsPerUnitY", "-PixelUnits", path});
    // If the tool fails, its text is not JSON, and an invalid document ends as an empty map, which
    // the caller asserts against. SourceFile is then removed because exiftool adds it unasked and
    // the caller rejects fields it does not expect.
    QVariantMap fields = QJsonDocument::fromJson(json.toUtf8()).array().at(0).toObject().toVariantMap();
    fields.remove(QStringLiteral("SourceFile"));
    return fields;
}

// Every format carries the asked resolution in its own header and in its Exif
// block, as ImageMagick reads it and as we read it back.
TEST(UIImageExif, ExportedResolutionIsWhatImageToolsRead) {
    for (const ExportFormat& format : exportFormats()) {
        for (const int dpi : {72, 300, 2400}) {
            SCOPED_TRACE(testing::Message() << format.extension << " at " << dpi << " dpi");
            const ResolutionSource source(dpi);
            const QByteArray encoded = format.encode(gradient(16, 8, false));
            // With an empty dictionary, the resolution can come from nowhere but the active
            // source.
            const QByteArray exported = appendExifData(validateDictionaryWithExifData({}), encoded);
            const QString path = writeFile(QStringLiteral("export.") + format.extension, exported);
            // PNG stores whole pixels per metre: 2400 dpi is 94488.19, kept as 94488, which
            // converts back to 2399.995. Hence the rounding here, while the program's own reader
            // must give 2400 exactly.
            EXPECT_EQ(identify(QStringLiteral("%[fx:round(resolution.x)] %[fx:round(resolution.y)] %U"), path),
                      QStringLiteral("%1 %1 PixelsPerInch").arg(dpi));
            const std::optional<QVariantMap> read = exifWithImageData(exported);
            ASSERT_TRUE(read.has_value());
            EXPECT_EQ(read->value("DPIWidth").toDouble(), dpi);
            EXPECT_EQ(read->value("DPIHeight").toDouble(), dpi);
            // The Exif block holds unsigned rationals, which read back positive however large.
            EXPECT_EQ(read->value("{TIFF}").toMap().value("XResolution").toDouble(), dpi);
            // The comparison is with the decoded encoding, not the gradient, so JPEG loss cancels
            // out and any change made while embedding shows.
            EXPECT_EQ(decode(exported).convertToFormat(QImage::Format_ARGB32),
                      decode(encoded).convertToFormat(QImage::Format_ARGB32));
        }
    }
}

// Every header a file carries states one resolution, the one asked for: a side
// that is no usable number takes the other's, fractions become whole dots per
// inch. exiftool, reading each header on its own, and our reader agree on it.
// With nothing usable asked, the encoder's own resolution stands everywhere.
TEST(UIImageExif, EveryHeaderStatesTheAskedResolution) {
    struct Asked {
        const char* what;
        QVariantMap properties;
        double x;  // 0: the encoder's own
        double y;
    };
    // The unusable values are 0.5, 0, -5, NaN and the text "wide". In the NaN case 72.4 first
    // becomes 72, and the height then takes that. Two usable sides that differ are both kept, as
    // with 240 and 300.
    const Asked cases[] = {
        {"width below 1", {{"DPIWidth", 0.5}, {"DPIHeight", 300}}, 300, 300},
        {"height 0", {{"DPIWidth", 300}, {"DPIHeight", 0}}, 300, 300},
        {"width not a number", {{"DPIWidth", "wide"}, {"DPIHeight", 150}}, 150, 150},
        {"width missing", {{"DPIHeight", 600}}, 600, 600},
        {"sides that differ", {{"DPIWidth", 240}, {"DPIHeight", 300}}, 240, 300},
        {"a fraction and NaN", {{"DPIWidth", 72.4}, {"DPIHeight", std::nan("")}}, 72, 72},
        {"nothing usable, Exif tags given",
         {{"DPIWidth", -5},
          {"{TIFF}", QVariantMap{{"XResolution", 200}, {"YResolution", 200}, {"ResolutionUnit", 2}}}},
         0, 0},
    };
    for (const ExportFormat& format : exportFormats()) {
        const QByteArray encoded = format.encode(gradient(16, 8, false));
        const std::optional<QVariantMap> own = exifWithImageData(encoded);
        ASSERT_TRUE(own.has_value());
        for (const Asked& asked : cases) {
            SCOPED_TRACE(testing::Message() << format.extension << ", " << asked.what);
            // In the last case x and y are 0, so the expected values are those of the untouched
            // encoding. The 200 given as XResolution and YResolution does not count as asking and
            // must not get through.
            const double x = asked.x > 0 ? asked.x : own->value("DPIWidth").toDouble();
            const double y = asked.y > 0 ? asked.y : own->value("DPIHeight").toDouble();
            // The dictionary is not validated first, so the handling of unusable sides is tested
            // in appendExifData itself.
            const QByteArray exported = appendExifData(asked.properties, encoded);
            const std::optional<QVariantMap> read = exifWithImageData(exported);
            ASSERT_TRUE(read.has_value());
            EXPECT_EQ(read->value("DPIWidth").toDouble(), x);
            EXPECT_EQ(read->value("DPIHeight").toDouble(), y);

            const QVariantMap fields =
                exiftoolResolutions(writeFile(QStringLiteral("export.") + format.extension, exported));
            ASSERT_FALSE(fields.isEmpty()) << "exiftool read nothing";
            // The headers must be there when a resolution was asked for. Otherwise a file may hold
            // fewer of them, and the loop below still checks those present.
            if (asked.x > 0) {
                for (const QString& group : format.resolutionGroups)
                    EXPECT_TRUE(fields.contains(group + (group == "PNG-pHYs" ? ":PixelsPerUnitX" : ":XResolution")))
                        << group.toStdString();
            }
            for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
                const QString& field = it.key();
                const double value = it.value().toDouble();
                SCOPED_TRACE(field.toStdString());
                // The order of the unit checks matters: JFIF writes inches as 1, but Exif and TIFF
                // write them as 2, so the JFIF field has to be matched before the general suffix.
                // A PNG counts per metre, so 300 dpi is expected as 300 / 0.0254 = 11811.02,
                // rounded to 11811.
                if (field.endsWith(":XResolution")) EXPECT_EQ(value, x);
                else if (field.endsWith(":YResolution")) EXPECT_EQ(value, y);
                else if (field.endsWith(":PixelsPerUnitX")) EXPECT_EQ(value, std::round(x / 0.0254));
                else if (field.endsWith(":PixelsPerUnitY")) EXPECT_EQ(value, std::round(y / 0.0254));
                else if (field == "JFIF:ResolutionUnit") EXPECT_EQ(value, 1);  // inches
                else if (field.endsWith(":ResolutionUnit")) EXPECT_EQ(value, 2);  // inches
                else if (field.endsWith(":PixelUnits")) EXPECT_EQ(value, 1);  // metres
                else ADD_FAILURE() << "unexpected field";
            }
        }
    }
}

TEST(UIImageExif, ImportedJPEGAndPNGGiveTheirOwnResolution) {
    QImage image = gradient(16, 8, false);
    // Whole dots per metre are inexact: 150 dpi becomes 5906, which is 150.01 dpi again, and 200
    // dpi becomes 7874, or 199.9996. The reader must round these back to 150 and 200. The two
    // sides differ so that swapping them would be noticed.
    image.setDotsPerMeterX(qRound(150 / 0.0254));
    image.setDotsPerMeterY(qRound(200 / 0.0254));
    for (const QByteArray& data : {MVImagePNGRepresentation(image), MVImageJPEGRepresentation(image, 0.9)}) {
        const QString path = writeFile(QStringLiteral("import"), data);
        const std::optional<QVariantMap> read = exifWithImageData(data);
        ASSERT_TRUE(read.has_value());
        // Streamed text is evaluated on failure alone, so identify runs just to explain a
        // mismatch.
        EXPECT_EQ(read->value("DPIWidth").toDouble(), 150.0) << identify(QStringLiteral("%x %y %U"), path).toStdString();
        EXPECT_EQ(read->value("DPIHeight").toDouble(), 200.0);
    }
}

// Tag names are compared as the tags they name, so no spelling slips a tag past the cleaning.
TEST(UIImageExif, TagSpellingsCannotSlipPastTheCleaning) {
    // 0x0112 is the number of the Orientation tag, and both spellings must end as the same name.
    EXPECT_EQ(normalizedTagName("{TIFF}", "0x0112"), QStringLiteral("Orientation"));
    EXPECT_EQ(normalizedTagName("{TIFF}", "Orientation"), QStringLiteral("Orientation"));
    EXPECT_EQ(normalizedTagName("{GPS}", "0x0002"), QStringLiteral("Latitude"));
    EXPECT_EQ(normalizedTagName("{GPS}", "Latitude"), QStringLiteral("Latitude"));
    // The length 13 is 11 letters, a null character and an x. It has to be given, since a
    // conversion that stops at the null would yield plain Orientation and test nothing.
    EXPECT_EQ(normalizedTagName("{TIFF}", QString::fromLatin1("Orientation\0x", 13)), std::nullopt);
    EXPECT_EQ(normalizedTagName("{TIFF}", "NoSuchTag"), std::nullopt);
    EXPECT_EQ(normalizedTagName("{Other}", "Orientation"), std::nullopt);

    // This mixes tags given by number with names that hold a null character. The latter match no
    // tag and are dropped, so ImageWidth comes out as the 5 given under 0x0100 and not as 7, and
    // Software is the program's own value.
    const QVariantMap photo{
        {"Orientation", 6},
        {"{TIFF}", QVariantMap{{"0x0112", 6}, {QString::fromLatin1("Software\0x", 10), "Other"}, {"0x0100", 5},
                               {QString::fromLatin1("ImageWidth\0", 11), 7}, {"Make", "Camera"}}},
        {"{Exif}", QVariantMap{{"0xa002", 4000}, {"ISOSpeedRatings", 200}}}};
    const QVariantMap clean = validateDictionaryWithExifData(photo);
    EXPECT_EQ(clean.value("{TIFF}").toMap(),
              (QVariantMap{{"Orientation", 1}, {"Make", "Camera"}, {"ImageWidth", 5}, {"Software", "Morvessan Pro"}}));
    const QByteArray jpeg = MVImageJPEGRepresentation(gradient(20, 10, false), 0.9);
    const QString path = writeFile(QStringLiteral("spelt.jpg"), appendExifData(clean, jpeg));
    // The last two fields must be empty. ImageWidth is still in the validated map, so it is
    // appendExifData that leaves it out.
    EXPECT_EQ(identify(QStringLiteral("%[EXIF:Orientation]|%[EXIF:Software]|%[EXIF:ImageWidth]|%[EXIF:ExifImageWidth]"),
                       path),
              QStringLiteral("1|Morvessan Pro||"));
    const std::optional<QVariantMap> read = exifWithFileURL(QUrl::fromLocalFile(path));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->value("Orientation").toInt(), 1);
    EXPECT_FALSE(read->value("{Exif}").toMap().contains("PixelXDimension"));
    EXPECT_EQ(read->value("{Exif}").toMap().value("ISOSpeedRatings").toInt(), 200);
}

TEST(UIImageExif, OrientationIsAppliedWhenLoading) {
    const QByteArray jpeg = MVImageJPEGRepresentation(gradient(20, 10, false), 0.9);
    // Validation is skipped here because it would set the orientation to 1. Value 6 means a
    // quarter turn, so the 20 by 10 image loads as 10 by 20.
    const QString path = writeFile(QStringLiteral("rotated.jpg"), appendExifData({{"Orientation", 6}}, jpeg));
    EXPECT_EQ(exifWithFileURL(QUrl::fromLocalFile(path))->value("Orientation").toInt(), 6);
    const QImage loaded = initWithContentsOfURL(QUrl::fromLocalFile(path));
    EXPECT_EQ(loaded.size(), QSize(10, 20));
}

TEST(UIImageExif, WhatIsNotAnImageGivesNothing) {
    const QString text = writeFile(QStringLiteral("notes.jpg"), "just some text, not an image\n");
    EXPECT_FALSE(exifWithFileURL(QUrl::fromLocalFile(text)).has_value());
    EXPECT_FALSE(exifWithFileURL(QUrl::fromLocalFile(text + ".missing")).has_value());
    EXPECT_TRUE(initWithContentsOfURL(QUrl::fromLocalFile(text)).isNull());
    // Forty bytes begin like a JPEG but end before the image does, which tests appendExifData on
    // broken input further down.
    const QByteArray truncated = MVImageJPEGRepresentation(gradient(20, 10, false), 0.9).left(40);
    // The length is explicit because the data holds a zero byte. Its segment claims 16 bytes, more
    // than follow.
    EXPECT_FALSE(exifWithImageData(QByteArray("\xFF\xD8\xFF\xE1\x00\x10garbage", 12)).has_value());

    const QVariantMap properties{{"{TIFF}", QVariantMap{{"Software", "Morvessan Pro"}}}};
    // Data that cannot take metadata comes back as it was, so a failed embedding does not cost the
    // caller the image.
    EXPECT_EQ(appendExifData(properties, "plain text"), QByteArray("plain text"));
    EXPECT_EQ(appendExifData(properties, truncated), truncated);
    EXPECT_TRUE(appendExifData(properties, QByteArray()).isNull());

    // The callback has to run even without a result, and before the call returns, because the flag
    // is checked straight afterwards.
    bool called = false;
    exifWithAssetURL(QUrl(QStringLiteral("assets-library://asset/asset.JPG?id=1")),
                     [&](std::optional<QVariantMap> result) {
                         called = true;
                         EXPECT_FALSE(result.has_value());
                     });
    EXPECT_TRUE(called);
}

}  // namespace
