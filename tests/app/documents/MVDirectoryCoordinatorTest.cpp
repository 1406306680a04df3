/*
 * Checks which folder new documents go to and which names count as taken, first with local storage
 * and then with a cloud container. A folder made with mkpath plays the part of an existing
 * document, and the fixture's fresh root keeps other names out of the way.
 */
#include "DocumentControllerFixtures.h"

#include "app/documents/MVDirectoryCoordinator.h"
#include "app/documents/MVFileFormat.h"
#include "platform/UbiquityContainer.h"

using documentfixtures::ControllerTest;

TEST_F(ControllerTest, UniqueDocumentNamesCountUpInTheCurrentFolder) {
    const auto coordinator = MVDirectoryCoordinator::sharedCoordinator();
    const QString type = MVFileFormat::defaultUTI();
    EXPECT_EQ(coordinator->currentDocumentsDirectory().toLocalFile(), documentsPath());
    // Asking for a name does not take it, so the answer moves on only after the mkpath between two
    // calls. Counting starts at 2: the first clash gives "Untitled 2".
    const auto name = [&] { return QFileInfo(coordinator->uniqueDocumentURL("Untitled", type).toLocalFile()).fileName(); };
    EXPECT_EQ(name(), "Untitled.morvessan");
    QDir().mkpath(documentsPath() + "/Untitled.morvessan");
    EXPECT_EQ(name(), "Untitled 2.morvessan");
    QDir().mkpath(documentsPath() + "/Untitled 2.morvessan");
    EXPECT_EQ(name(), "Untitled 3.morvessan");
}

TEST_F(ControllerTest, WithCloudStorageOnlyCloudItemsTakeANameAndNewDocumentsGoToTheCloud) {
    // The container and the setting are both in place before the coordinator is asked for its
    // folder.
    UbiquityContainer::setContainerPath(root_.filePath("cloud"));
    MVSettings::setBool(true, MVSettingStorageOptionUseiCloudKey);
    const auto coordinator = MVDirectoryCoordinator::sharedCoordinator();
    const QString type = MVFileFormat::defaultUTI();
    EXPECT_TRUE(coordinator->isiCloudAvailable());
    const QString cloudDocuments = root_.filePath("cloud/Documents");
    EXPECT_EQ(coordinator->currentDocumentsDirectory().toLocalFile(), cloudDocuments);

    // A plain local file does not take the name; a cloud item does.
    QDir().mkpath(documentsPath() + "/Sketch.morvessan");
    // The local folder is named outright here, and "Sketch" still comes back without a number
    // although that file exists there.
    EXPECT_EQ(coordinator->uniqueDocumentURL("Sketch", QUrl::fromLocalFile(documentsPath()), type).toLocalFile(),
              documentsPath() + "/Sketch.morvessan");
    QDir().mkpath(cloudDocuments + "/Sketch.morvessan");
    EXPECT_EQ(coordinator->uniqueDocumentURL("Sketch", type).toLocalFile(), cloudDocuments + "/Sketch 2.morvessan");

    const auto document = newDocument();
    ASSERT_TRUE(document);
    EXPECT_EQ(document->fileURL().toLocalFile(), cloudDocuments + "/Untitled.morvessan");
    // ControllerTest's TearDown does not reset the container path, so the test takes it back
    // itself.
    UbiquityContainer::setContainerPath(QString());
}
