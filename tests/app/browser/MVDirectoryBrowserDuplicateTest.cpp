/*
 * Duplicates items through the browser's duplicate button and checks names, contents, thumbnails,
 * progress alerts and refusals. Copy work normally goes to a runner; the fixture swaps in one that
 * works inline, so the copy is made during the click and settleEvents() only has to deliver the
 * results. Tests that need a real document first save and close a two-layer one, then compare
 * layer names after opening the copies. The others use files of plain bytes, for which size and
 * name are enough.
 */
#include "FileOperationsFixtures.h"

#include "app/browser/MVDirectoryBrowserDuplicate.h"
#include "app/browser/MVDirectoryBrowserThumbnails.h"
#include "app/documents/MVDocumentImage.h"
#include "app/shell/MVProgressAlert.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivMerger.h"
#include "platform/Color.h"

#include <QMessageBox>
#include <QToolButton>

using fileoperations::FileOperationsTest;

namespace {

class BrowserDuplicate : public FileOperationsTest {
protected:
    // The runner has to be replaced before the first duplicate, or the copying would run outside
    // the test's control. Gives null when no level could be presented, so callers assert on the
    // result.
    MVDirectoryBrowserController* presentAndCopyAtOnce() {
        MVDirectoryBrowserController* level = present();
        if (level) level->duplicateOperation()->setRunner([](std::function<void()> work) { work(); });
        return level;
    }
    // A failed ASSERT returns from this helper only; the calling test goes on and fails at its own
    // checks.
    static void duplicate(MVDirectoryBrowserController* level, const QString& name) {
        select(level, {name});
        ASSERT_TRUE(level->duplicateButton()->isEnabled());
        QTest::mouseClick(level->duplicateButton(), Qt::LeftButton);
    }
    // "Sketch", saved with two layers and closed.
    QStringList makeSketch() {
        // The completion fills this in during settle(). The checks here are EXPECT with an early
        // return, since ASSERT cannot be used in a function that returns a value.
        std::shared_ptr<MVDocument> made;
        documents_->openUntitledDocument(
            {{"MVDocumentPresetWidth", 64}, {"MVDocumentPresetHeight", 48}, {"MVDocumentPresetResolution", 72},
             {MVDocumentController::PresetNameKey, "Sketch"}},
            QUrl::fromLocalFile(documentsDir_.path()),
            MVDocumentController::MVDocumentCompletion([&](std::shared_ptr<MVDocument> d) { made = d; }));
        settle();
        EXPECT_TRUE(made);
        if (!made) return {};
        made->image()->kivImage()->addLayerWithColor(Color::colorWithRed(1, 0, 0, 1));
        // Read before closing, so that the names can later be compared with those loaded from the
        // copies.
        const QStringList layers = layerNames(made);
        bool closed = false;
        made->closeWithCompletionHandler([&](bool success) { closed = success; });
        settle();
        EXPECT_TRUE(closed);
        return layers;
    }
    static QStringList layerNames(const std::shared_ptr<MVDocument>& document) {
        QStringList names;
        for (const auto& layer : document->image()->kivImage()->allLayers()) names << layer->name();
        return names;
    }
    QStringList layersOfFile(const QString& name) {
        std::shared_ptr<MVDocument> opened;
        documents_->openDocumentAtURL(QUrl::fromLocalFile(documentsDir_.filePath(name)),
                                      [&](std::shared_ptr<MVDocument> d, const Error&) { opened = d; });
        settle();
        EXPECT_TRUE(opened) << name.toStdString();
        // A file that fails to open gives an empty list, which cannot equal the two source layers.
        return opened ? layerNames(opened) : QStringList();
    }
};

TEST_F(BrowserDuplicate, TwoDuplicatesAreNamedCopyAndCopy2AndOpenWithTheSourcesLayers) {
    const QStringList layers = makeSketch();
    ASSERT_EQ(layers.size(), 2);
    MVDirectoryBrowserController* level = presentAndCopyAtOnce();
    ASSERT_TRUE(level);
    duplicate(level, "Sketch");
    settleEvents();
    EXPECT_FALSE(level->isEditing());
    // "Sketch copy" is taken by now, so the second copy gets the number 2; there is no "Sketch
    // copy 1".
    duplicate(level, "Sketch");
    settleEvents();
    EXPECT_EQ(listed(level), QStringList({"Sketch", "Sketch copy", "Sketch copy 2"}));
    // No half-made copy is left beside them (the hidden lock files of reads and saves are no copies).
    QStringList entries = documentsDir_.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    entries.removeIf([](const QString& name) { return name.startsWith('.') && name.endsWith(".lock"); });
    // A space sorts before a full stop, so "Sketch copy 2" comes before "Sketch copy.morvessan",
    // and both come before "Sketch.morvessan".
    EXPECT_EQ(entries, QStringList({"Sketch copy 2.morvessan", "Sketch copy.morvessan", "Sketch.morvessan"}));
    EXPECT_EQ(layersOfFile("Sketch copy.morvessan"), layers);
    EXPECT_EQ(layersOfFile("Sketch copy 2.morvessan"), layers);
}

TEST_F(BrowserDuplicate, TheCopyShowsTheSourcesThumbnailBeforeAnyIsRead) {
    (void)makeSketch();
    MVDirectoryBrowserController* level = presentAndCopyAtOnce();
    ASSERT_TRUE(level);
    // No thumbnail is read from a file from now on.
    level->thumbnails()->setRunner([](std::function<void()>) {});
    const QUrl source = QUrl::fromLocalFile(documentsDir_.filePath("Sketch.morvessan"));
    const QImage sourceThumbnail = level->duplicateOperation()->thumbnailOfItemAtURL(source);
    ASSERT_FALSE(sourceThumbnail.isNull());
    // Counted after the source's thumbnail was fetched, so that any decoding for it is not put
    // down to the copy.
    const std::size_t decoded = level->thumbnails()->decodedCount();
    duplicate(level, "Sketch");
    settleEvents();
    const QUrl copy = QUrl::fromLocalFile(documentsDir_.filePath("Sketch copy.morvessan"));
    const QImage shown = level->thumbnails()->cachedThumbnail(copy);
    // With the runner dropping all work, the image can only have been handed over from the source.
    // The unchanged count and the lack of a pending request show that no read was even asked for.
    EXPECT_EQ(shown, sourceThumbnail);
    EXPECT_FALSE(level->thumbnails()->hasPendingRequest(copy));
    EXPECT_EQ(level->thumbnails()->decodedCount(), decoded);
}

TEST_F(BrowserDuplicate, OnlyAnItemOver10MiBIsCopiedUnderAProgressAlert) {
    struct Case {
        QString name;
        qint64 size;
        bool alert;
    };
    // 0xa00000 is 10 * 1024 * 1024 = 10485760 bytes, so one byte more is the smallest size that is
    // over the limit. The small file has 1048576 bytes.
    const Case cases[] = {{"small.png", 1 << 20, false}, {"large.png", 0xa00000 + 1, true}};
    MVDirectoryBrowserController* level = nullptr;
    for (const Case& c : cases) make(c.name, QByteArray(c.size, 'x'));
    level = presentAndCopyAtOnce();
    ASSERT_TRUE(level);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        duplicate(level, c.name);
        // Must be read before settleEvents(): the bytes are copied during the click, but the alert
        // stays until the queued completion runs, and is gone after it.
        const auto alerts = app_->progressAlerts();
        ASSERT_EQ(alerts.size(), c.alert ? 1u : 0u);
        if (c.alert) {
            EXPECT_EQ(alerts.front()->title(), QStringLiteral("Duplicating \"%1\"...").arg(c.name));
        }
        settleEvents();
        EXPECT_TRUE(app_->progressAlerts().empty());
        // The suffix goes before the extension: "large.png" becomes "large copy.png".
        const QString copy = QFileInfo(c.name).completeBaseName() + " copy.png";
        EXPECT_EQ(QFileInfo(documentsDir_.filePath(copy)).size(), c.size);
        EXPECT_TRUE(listed(level).contains(copy));
    }
}

TEST_F(BrowserDuplicate, AFolderIsNeverDuplicatedAndARefusedCopyIsReported) {
    make("Drafts/");
    make("a.png");
    MVDirectoryBrowserController* level = presentAndCopyAtOnce();
    ASSERT_TRUE(level);
    level->setEditing(true);
    // Called on the operation itself, past the button, so that its own handling of folders is
    // tested. Editing still ends although nothing was copied.
    level->duplicateOperation()->duplicateSelection({QUrl::fromLocalFile(documentsDir_.filePath("Drafts") + '/')});
    settleEvents();
    EXPECT_FALSE(level->isEditing());
    // This order ignores case and does not put folders first, so "a.png" precedes "Drafts"; the
    // browser's list further down has the folder first.
    EXPECT_EQ(documentsDir_.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase),
              QStringList({"a.png", "Drafts"}));

    // Makes the fixture's file layer refuse the copy. The failure must leave no partial "a
    // copy.png", end editing and raise an alert.
    files_->refuseCopying = true;
    duplicate(level, "a.png");
    settleEvents();
    EXPECT_EQ(listed(level), QStringList({"Drafts", "a.png"}));
    EXPECT_FALSE(QFileInfo::exists(documentsDir_.filePath("a copy.png")));
    EXPECT_FALSE(level->isEditing());
    ASSERT_TRUE(level->errorAlert());
    EXPECT_EQ(level->errorAlert()->windowTitle(), "File Error");
}

}  // namespace
