/*
 * Checks how MVFileFormat classifies documents along three routes: by file name, by type
 * identifier and by what is on disk. Names are matched by extension without regard to case,
 * identifiers are matched exactly, and typeIdentifierForURL() also looks at the item itself to
 * tell a package folder from its zipped form. Expectations for HEIC and camera raw are derived
 * from canReadHEIC() and canReadRAW(), so the tests hold whichever image plugins are installed.
 */
#include "app/documents/MVFileFormat.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The folder must already exist, since nothing here creates it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(MVFileFormat, ClassifiesFileNamesByTheirExtensionInAnyCase) {
    struct Case {
        QString name;
        bool image;
        bool psd;
        bool native;
        bool supported;
    };
    // In each row, supported is true exactly when one of the other three flags is. "d.jpeg2" is
    // refused because the whole extension has to match, not just its beginning.
    const Case cases[] = {
        {"a.JPG", true, false, false, true},         {"dir/b.Tif", true, false, false, true},
        {"c.Jpe", true, false, false, true},         {"d.jpeg2", false, false, false, false},
        {"e.PSD", false, true, false, true},         {"f.MORVESSAN", false, false, true, true},
        {"Painting", false, false, false, false},    {"g.gif", true, false, false, true},
        {"h.cr2", false, false, false, false},       {"i.heif", false, false, false, false},
        {"/x/y.morvessan", false, false, true, true}, {"j.png", true, false, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MVFileFormat::isImageFile(c.name), c.image) << c.name.toStdString();
        EXPECT_EQ(MVFileFormat::isAdobePSDFile(c.name), c.psd) << c.name.toStdString();
        EXPECT_EQ(MVFileFormat::isFileNative(c.name), c.native) << c.name.toStdString();
        EXPECT_EQ(MVFileFormat::isFileSupported(c.name), c.supported) << c.name.toStdString();
    }
    // HEIC and camera raw count only where Qt reads them.
    EXPECT_EQ(MVFileFormat::isImageFile("k.HEIC"), MVFileFormat::canReadHEIC());
    // The accepted spelling is "hief"; "i.heif" is false in the table above whatever the plugins
    // can read.
    EXPECT_EQ(MVFileFormat::isImageFile("k.hief"), MVFileFormat::canReadHEIC());
    EXPECT_EQ(MVFileFormat::isImageFile("k.dng"), MVFileFormat::canReadRAW());
}

TEST(MVFileFormat, ListsTheTypesInOrderAndComparesIdentifiersExactly) {
    QStringList images{"public.png", "public.jpeg", "public.tiff", "com.compuserve.gif"};
    // List equality also compares positions, so the optional types must follow the four fixed
    // ones, raw before HEIC.
    if (MVFileFormat::canReadRAW()) images << "public.camera-raw-image";
    if (MVFileFormat::canReadHEIC()) images << "public.heic";
    EXPECT_EQ(MVFileFormat::supportedImageUTIs(), images);
    EXPECT_EQ(MVFileFormat::supportedUTIs(),
              QStringList({"org.morvessan.morvessan", "org.morvessan.morvessan.zip", "com.adobe.photoshop-image"}) +
                  images);
    EXPECT_EQ(MVFileFormat::nativeUTIs(), QStringList({"org.morvessan.morvessan", "org.morvessan.morvessan.zip"}));
    // "psd" is among the image extensions although isImageFile() says no to "e.PSD", so the two
    // cannot stand in for each other.
    EXPECT_TRUE(MVFileFormat::supportedImageExtensions().contains("psd"));

    EXPECT_TRUE(MVFileFormat::isUTINative("org.morvessan.morvessan.zip"));
    // A capital letter is enough to make an identifier foreign, whereas "f.MORVESSAN" counts as
    // native by its file name.
    EXPECT_FALSE(MVFileFormat::isUTINative("org.morvessan.Morvessan"));
    EXPECT_FALSE(MVFileFormat::isUTINative("public.png"));
    EXPECT_TRUE(MVFileFormat::isUTISupported("com.adobe.photoshop-image"));

    EXPECT_EQ(MVFileFormat::defaultUTI(), MVFileFormat::nativeUTI);
    EXPECT_EQ(MVFileFormat::extensionForUTI(MVFileFormat::defaultUTI()), "morvessan");
    EXPECT_EQ(MVFileFormat::extensionForUTI("public.font"), "");
    EXPECT_TRUE(MVFileFormat::isFilePackage(MVFileFormat::nativeUTI));
    EXPECT_FALSE(MVFileFormat::isFilePackage(MVFileFormat::nativeZippedUTI));
    EXPECT_TRUE(MVFileFormat::isZip(MVFileFormat::nativeZippedUTI));
    EXPECT_FALSE(MVFileFormat::isZip(MVFileFormat::nativeUTI));
}

TEST(MVFileFormat, TellsAPackageFromItsZippedFormByWhatIsOnDisk) {
    const QDir dir(testsupport::makeTemporaryDirectory());
    ASSERT_TRUE(dir.mkpath("Painting.morvessan/Data"));
    // The explicit length covers the four signature bytes and "rest", 8 in all.
    writeFile(dir.filePath("Zipped.morvessan"), QByteArray("PK\x03\x04rest", 8));
    writeFile(dir.filePath("Fake.morvessan"), "not a zip");
    writeFile(dir.filePath("Picture.PNG"), "whatever");
    ASSERT_TRUE(dir.mkpath("Folder"));

    struct Case {
        QString name;
        QString type;
    };
    // For the native extension the item on disk decides: a folder is the package, a file with the
    // zip signature is the zipped form, and another file falls back to "public.data". The picture
    // is typed by its extension alone, as its contents are no PNG.
    const Case cases[] = {
        {"Painting.morvessan", "org.morvessan.morvessan"}, {"Zipped.morvessan", "org.morvessan.morvessan.zip"},
        {"Fake.morvessan", "public.data"},                 {"Picture.PNG", "public.png"},
        {"Folder", "public.folder"},
    };
    for (const Case& c : cases) {
        Error error;
        EXPECT_EQ(MVFileFormat::typeIdentifierForURL(QUrl::fromLocalFile(dir.filePath(c.name)), &error), c.type)
            << c.name.toStdString();
        // The "public.data" fallback is an answer, not a failure, so the error stays unset there
        // too.
        EXPECT_FALSE(error);
    }
    Error error;
    // With nothing on disk the native extension does not help: the result is empty and the error
    // is set.
    EXPECT_TRUE(MVFileFormat::typeIdentifierForURL(QUrl::fromLocalFile(dir.filePath("Gone.morvessan")), &error)
                    .isEmpty());
    EXPECT_EQ(error.code(), 260);
}

}  // namespace
