/*
 * Drives the new-image dialog through its widgets and checks what follows in its properties, the
 * alerts, the settings, the open documents and the files on disk. A typed size goes from the field
 * into the properties of the dialog's KivNewImage and is cut to the pixel limit on the way, while
 * a preset goes in uncut and meets that limit when the image is created. Return checks the name
 * against the target folder; if it passes, the dialog hides, tells its delegate and starts opening
 * the document. That opening finishes later, so the tests call settle() before they look at the
 * outcome. The size limits, the settings and the last browsed folder are shared state that
 * outlives a dialog.
 */
#include "app/browser/MVDirectoryBrowserController.h"
#include "app/browser/MVNewImageController.h"
#include "foundation/QObjectChildrenOfKind.h"

#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentImage.h"
#include "app/panels/features/MVFeatureControllerDelegate.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVDocumentControllerInterface.h"
#include "app/shell/MVDocumentInterface.h"
#include "app/shell/MVProgressAlert.h"
#include "app/shell/MVSettings.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivNewImage.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivRequests.h"
#include "engine/storage/KivStorageManager.h"
#include "foundation/CocoaErrors.h"
#include "foundation/NSErrorMVError.h"
#include "platform/MainQueue.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"
#include "platform/NotificationCenter.h"
#include "tests/engine/properties/PresetFixtures.h"
#include "tests/app/browser/ShellTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Records why the dialog went away. With postpone set it also asks, from inside the dismissal
// callback, that the image not be created yet; the request has to arrive there, before the dialog
// goes on to create it.
struct Dismissal : MVFeatureControllerDelegate {
    void featureControllerDidDismiss(MVFeatureController& controller, unsigned reason) override {
        reasons.push_back(reason);
        if (postpone) static_cast<MVNewImageController&>(controller).postponeCreatingNewImage();
    }
    std::vector<unsigned> reasons;
    bool postpone = false;
};

// The dialog over a main view with its shell and the real document controller,
// on the manual media clock, over a fresh installation; the device holds
// 16384 pixels a side and 44 megapixels.
class NewImageDialog : public shelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The limits live in a shared object and some tests lower them, so they are set again for
        // each test; otherwise a lowered limit would carry over to the next one.
        KivStorageManager::sharedInstance().setMaxImageSize(16384);
        KivStorageManager::sharedInstance().setMaxImagePixels(44000000);
        // The address of alertRequests_ is the key under which the observer is registered and
        // later removed. The lambda captures this, so TearDown has to remove it before the fixture
        // goes.
        NotificationCenter::defaultCenter()->addObserver(
            &alertRequests_, KivShowAlertRequestNotification, nullptr,
            [this](const Notification& n) { alertRequests_.push_back(n.object().toMap()); });
        dialog_ = new MVNewImageController(window_.get());
        dialog_->setDelegate(dismissal_);
        dialog_->present();
    }
    void TearDown() override {
        NotificationCenter::defaultCenter()->removeObserver(&alertRequests_);
        ShellTest::TearDown();
    }

    // Asks the current dialog each time, since some tests replace it; dialog_ must not be null
    // here.
    std::shared_ptr<KivProperties> properties() const { return dialog_->newImage()->properties(); }

    // Types over what the field shows and finishes the entry as leaving the field does.
    static void type(QAbstractSpinBox* field, const QString& text) {
        // Selecting the old number first makes the keys replace it instead of being inserted into
        // it.
        field->selectAll();
        QTest::keyClicks(field, text);
        field->interpretText();
    }
    static void choose(QComboBox* box, int number) {
        // Looks the entry up by its stored number, so the order of the list does not matter. A
        // missing number fails the test but leaves only this helper, and the test itself goes on.
        // Choosing the entry that is already current emits no change.
        const int index = box->findData(number);
        ASSERT_GE(index, 0) << number;
        box->setCurrentIndex(index);
    }
    void pressReturnIn(QWidget* field) { QTest::keyClick(field, Qt::Key_Return); }

    // Takes the last alert in the shell's list as the newest and gives null when there is none.
    MVProgressAlert* newestAlert() const {
        const auto alerts = app_->progressAlerts();
        return alerts.empty() ? nullptr : alerts.back();
    }

    MVNewImageController* dialog_ = nullptr;
    std::shared_ptr<Dismissal> dismissal_ = std::make_shared<Dismissal>();
    std::vector<QVariantMap> alertRequests_;
};

TEST_F(NewImageDialog, ATypedWidthAboveThePixelBudgetShrinksToFitAndAsksForTheAlert) {
    // The height goes first and fits together with the starting width, so no alert is due yet and
    // the next one can be blamed on the width.
    type(dialog_->heightField(), QStringLiteral("5000"));
    ASSERT_EQ(properties()->integerPixelsForKey("height"), 5000);
    ASSERT_TRUE(alertRequests_.empty());

    type(dialog_->widthField(), QStringLiteral("10000"));
    // 10000 x 5000 would be 50 million pixels. With the height kept, 44000000 / 5000 leaves 8800
    // for the width: the field being typed in gives way, not the other one.
    EXPECT_EQ(properties()->integerPixelsForKey("width"), 8800);
    EXPECT_EQ(dialog_->widthField()->value(), 8800);
    EXPECT_EQ(dialog_->sizeInPixelLabel()->text(), "8800 x 5000");
    ASSERT_EQ(alertRequests_.size(), 1u);
    EXPECT_EQ(alertRequests_[0].value("title").toString(), "Image is too large");
    EXPECT_EQ(alertRequests_[0].value("description").toString(),
              "Max image size (width * height) for this device is 44 megapixels.");
    // The shell shows it over the dialog, which would otherwise block it.
    MVProgressAlert* alert = newestAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->parentWidget(), dialog_);
}

TEST_F(NewImageDialog, ATypedLengthInInchesShrinksToAWholeNumberOfHundredthsThatFits) {
    choose(dialog_->presetField(), 11);  // 4 x 6 in at 300 ppi
    KivStorageManager::sharedInstance().setMaxImagePixels(3000000);
    // 20 in at 300 ppi is 6000 px, and with the width of 1200 px that makes 7.2 million pixels,
    // well above the limit of 3 million. The preset itself, 1200 x 1800, would have fitted.
    type(dialog_->heightField(), QStringLiteral("20"));
    const int width = properties()->integerPixelsForKey("width");
    const int height = properties()->integerPixelsForKey("height");
    // Multiplied in 64 bits, so a size that was not cut could not overflow and pass by accident.
    EXPECT_LE(static_cast<qint64>(width) * height, 3000000);
    EXPECT_EQ(height, 2499);  // 3000000 / 1200 = 2500 px = 8.333 in, kept as 8.33 in
    EXPECT_EQ(dialog_->heightUnitField()->currentText(), "in");
    EXPECT_EQ(alertRequests_.size(), 1u);
}

TEST_F(NewImageDialog, ChoosingALargePresetIsNotCapped) {
    KivStorageManager::sharedInstance().setMaxImagePixels(1000000);
    choose(dialog_->presetField(), 9);  // 4K
    // 3840 x 2160 is about 8.3 million pixels, over eight times the limit set above, yet the
    // preset keeps its exact size and no alert is requested.
    EXPECT_EQ(properties()->integerPixelsForKey("width"), 3840);
    EXPECT_EQ(properties()->integerPixelsForKey("height"), 2160);
    EXPECT_EQ(properties()->integerForKey("preset"), 9);
    EXPECT_TRUE(alertRequests_.empty());
}

TEST_F(NewImageDialog, EditingWidthHeightOrResolutionSwitchesThePresetToCustom) {
    struct Case {
        const char* field;
        // Takes the dialog as an argument, so the field is looked up when the case runs.
        std::function<QAbstractSpinBox*(MVNewImageController&)> spinBox;
    };
    const std::vector<Case> cases = {
        {"width", [](MVNewImageController& d) { return d.widthField(); }},
        {"height", [](MVNewImageController& d) { return d.heightField(); }},
        {"resolution", [](MVNewImageController& d) { return d.resolutionField(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // Chosen again in each round, because the edit in the round before left the preset on
        // Custom.
        choose(dialog_->presetField(), 5);  // XGA
        ASSERT_EQ(properties()->integerForKey("preset"), 5);
        // 321 differs from both sides of the preset, 1024 and 768, so the width and height cases
        // really change a value.
        type(c.spinBox(*dialog_), QStringLiteral("321"));
        EXPECT_EQ(properties()->integerForKey("preset"), KivNewImage::PresetCustom);
        EXPECT_EQ(dialog_->presetField()->currentText(), "Custom");
    }
    // Choosing custom changes nothing else.
    choose(dialog_->presetField(), 5);
    choose(dialog_->presetField(), KivNewImage::PresetCustom);
    EXPECT_EQ(properties()->integerPixelsForKey("width"), 1024);
    EXPECT_EQ(properties()->integerPixelsForKey("height"), 768);
}

TEST_F(NewImageDialog, APresetInInchesSwitchesBothFieldsToInchesBeforeItsSizesAreSet) {
    // Whenever a length changes, the field already shows it in its property's unit.
    std::vector<QString> unitsSeen;
    // The unit has to be read at the moment the width changes. Once the preset is fully applied,
    // both orders of setting unit and size would look the same.
    NotificationCenter::defaultCenter()->addObserver(
        &unitsSeen, KivProperty::ValueChangedNotification, nullptr, [&](const Notification& n) {
            // Other senders and other properties are passed over. Comparing with 4.0f exactly is
            // fine, because 4 has an exact float value.
            const KivProperty* p = n.senderAs<KivProperty>();
            if (p && p->propertiesKey() == "width" && p->value() == 4.0f)
                unitsSeen.push_back(dialog_->widthUnitField()->currentText());
        });
    choose(dialog_->presetField(), 11);  // 4 x 6 in at 300 ppi
    NotificationCenter::defaultCenter()->removeObserver(&unitsSeen);
    // One entry means that the width reached 4 in a single change and that the field was already
    // in inches by then.
    EXPECT_EQ(unitsSeen, std::vector<QString>{"in"});
    EXPECT_EQ(dialog_->widthUnitField()->currentText(), "in");
    EXPECT_EQ(dialog_->heightUnitField()->currentText(), "in");
    EXPECT_EQ(dialog_->widthField()->value(), 4.0);
    EXPECT_EQ(dialog_->heightField()->value(), 6.0);
    EXPECT_EQ(dialog_->resolutionField()->value(), 300);
    // 4 in and 6 in at 300 ppi give 1200 and 1800 px.
    EXPECT_EQ(dialog_->sizeInPixelLabel()->text(), "1200 x 1800");
    EXPECT_EQ(properties()->integerForKey("preset"), 11);

    // A unit picked for one field shows the same length there.
    choose(dialog_->heightUnitField(), KivUnitPixel);
    // 6 in at 300 ppi is 1800 px: a new unit converts the number shown and keeps the length. The
    // width stays in inches, so the two units are independent once a preset has set them.
    EXPECT_EQ(dialog_->heightField()->value(), 1800);
    EXPECT_EQ(dialog_->widthUnitField()->currentText(), "in");
}

TEST_F(NewImageDialog, ResetReturnsEveryPropertyToItsDefaultInPixels) {
    // Moves size, units, resolution and background away from their starting values, so the reset
    // has something to undo in each of them.
    choose(dialog_->presetField(), 19);  // A4 in millimetres
    type(dialog_->resolutionField(), QStringLiteral("150"));
    choose(dialog_->backgroundField(), 3);
    ASSERT_EQ(dialog_->widthUnitField()->currentText(), "mm");
    QTest::mouseClick(dialog_->resetButton(), Qt::LeftButton);
    // Goes through all the properties instead of a fixed list, so one added later is covered too.
    for (const auto& [key, property] : properties()->allProperties()) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(property->value(), property->defaultValue());
    }
    // The units must go back together with the sizes, or the default lengths would be shown in
    // millimetres.
    for (QComboBox* unit : {dialog_->widthUnitField(), dialog_->heightUnitField()}) EXPECT_EQ(unit->currentText(), "px");
    EXPECT_EQ(dialog_->widthField()->value(), properties()->propertyForKey("width")->defaultValue());
    EXPECT_EQ(dialog_->backgroundField()->currentData().toInt(), 1);
    EXPECT_EQ(dialog_->presetField()->currentData().toInt(), properties()->integerForKey("preset"));
}

TEST_F(NewImageDialog, ABadOrTakenNameIsRefusedAndTheDialogStays) {
    // A document is a folder with this extension, so an empty one is enough to make the name
    // Sketch taken.
    ASSERT_TRUE(QDir(documentsPath()).mkpath(QStringLiteral("Sketch.morvessan")));
    struct Case {
        QString name;
        qint64 code;
    };
    // An empty name, a leading dot, a slash, a colon and a control character break the rules for
    // names; the last case is a valid name that already exists, which has its own code.
    const std::vector<Case> cases = {
        {"", NSFileWriteInvalidFileNameError},    {".draft", NSFileWriteInvalidFileNameError},
        {"a/b", NSFileWriteInvalidFileNameError}, {"a:b", NSFileWriteInvalidFileNameError},
        {"a\tb", NSFileWriteInvalidFileNameError}, {"Sketch", NSFileWriteFileExistsError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        dialog_->nameField()->setText(c.name);
        pressReturnIn(dialog_->nameField());
        settle();
        // The same check is called directly, because the alert shows only text; comparing both
        // ties the message on screen to the error code.
        const Error error = MVNewImageController::nameError(c.name, QUrl::fromLocalFile(documentsPath()));
        EXPECT_EQ(error.domain(), NSCocoaErrorDomain);
        EXPECT_EQ(error.code(), c.code);
        MVProgressAlert* alert = newestAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "Create Image Error");
        EXPECT_EQ(alert->message(), localizedFormattedMessage(error));
        EXPECT_EQ(alert->buttonTitle(), "OK");
        EXPECT_TRUE(dialog_->isVisible());
        EXPECT_TRUE(dismissal_->reasons.empty());
        // Each round closes its alert, so newestAlert() in the next round cannot pick up an old
        // one.
        QTest::mouseClick(alert->button(), Qt::LeftButton);
        settle();
        EXPECT_TRUE(app_->progressAlerts().empty());
    }
    EXPECT_TRUE(documents_->mvDocuments().empty());
    // An error that tests as false means the name can be used.
    EXPECT_FALSE(MVNewImageController::nameError("Sketch 2", QUrl::fromLocalFile(documentsPath())));
}

TEST_F(NewImageDialog, CreateOpensADocumentOfTheChosenSizeResolutionAndBackgroundAndKeepsThem) {
    EXPECT_EQ(dialog_->nameField()->text(), "Untitled");
    EXPECT_EQ(dialog_->doneButton()->text(), "Create");
    type(dialog_->widthField(), QStringLiteral("64"));
    type(dialog_->heightField(), QStringLiteral("48"));
    type(dialog_->resolutionField(), QStringLiteral("150"));
    choose(dialog_->backgroundField(), 2);  // black
    dialog_->nameField()->setText(QStringLiteral("Night"));
    // Pressed in the width field and not in the name field, since Return creates the image from
    // there as well.
    pressReturnIn(dialog_->widthField());
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(dismissal_->reasons, std::vector<unsigned>{MVFeatureController::DismissedByDone});
    // Checked before settle(): the dialog has gone and its delegate has been told while the
    // document is still being opened behind the progress alert.
    MVProgressAlert* opening = newestAlert();
    ASSERT_TRUE(opening);
    EXPECT_EQ(opening->title(), "Opening new document...");
    settle();

    ASSERT_EQ(documents_->mvDocuments().size(), 1u);
    const auto document = documents_->activeMVDocument();
    ASSERT_TRUE(document);
    // QFileInfo compares the files and not the path strings, so a temporary folder reached through
    // a link does not matter.
    EXPECT_EQ(QFileInfo(document->fileURL().toLocalFile()), QFileInfo(documentsPath() + "/Night.morvessan"));
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0], std::static_pointer_cast<MVDocumentInterface>(document));
    const auto image = document->image()->kivImage();
    EXPECT_EQ(image->size().width, 64);
    EXPECT_EQ(image->size().height, 48);
    EXPECT_EQ(image->properties()->integerForKey("resolution"), 150);
    const QImage composite = image->exportOSImage();
    ASSERT_EQ(composite.size(), QSize(64, 48));
    // Any point inside 64 x 48 would do; it shows that the chosen background really was painted
    // into the image.
    EXPECT_EQ(composite.pixelColor(10, 10), QColor(Qt::black));
    EXPECT_TRUE(app_->progressAlerts().empty());
    // The values used are kept as settings once the document has been made.
    EXPECT_EQ(MVSettings::integerForKey(MVSettingNewImageWidth), 64);
    EXPECT_EQ(MVSettings::integerForKey(MVSettingNewImageHeight), 48);
    EXPECT_EQ(MVSettings::integerForKey(MVSettingNewImageResolution), 150);
    EXPECT_EQ(MVSettings::integerForKey(MVSettingNewImageBackground), 2);

    // The next dialog starts with that background.
    MVNewImageController next(window_.get());
    // Builds the fields without showing the dialog. The background comes from the settings, while
    // the name starts afresh and not as Night.
    next.loadViewIfNeeded();
    EXPECT_EQ(next.backgroundField()->currentData().toInt(), 2);
    EXPECT_EQ(next.nameField()->text(), "Untitled");
}

TEST_F(NewImageDialog, ASizeTheDeviceCannotHoldEndsInDocumentErrorAndChangesNothing) {
    // Taken before the attempt, so the comparison at the end shows that a failed creation does not
    // overwrite what the last good one stored.
    const QVariantMap before{{"w", MVSettings::integerForKey(MVSettingNewImageWidth)},
                             {"r", MVSettings::integerForKey(MVSettingNewImageResolution)},
                             {"b", MVSettings::integerForKey(MVSettingNewImageBackground)}};
    KivStorageManager::sharedInstance().setMaxImagePixels(1000000);
    choose(dialog_->presetField(), 9);  // 4K: presets are not capped while chosen
    choose(dialog_->backgroundField(), 3);
    dialog_->nameField()->setText(QStringLiteral("Too Big"));
    // The name is acceptable, so the dialog closes and the attempt starts; the size is refused
    // only while the document is being made.
    pressReturnIn(dialog_->nameField());
    settle();
    MVProgressAlert* alert = newestAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Document Error");
    EXPECT_EQ(alert->message(), "Failed to open a new document.");
    EXPECT_TRUE(documents_->mvDocuments().empty());
    EXPECT_TRUE(shown_.empty());
    // Nothing may be left on disk either, or the name would count as taken at the next try.
    EXPECT_FALSE(QFileInfo::exists(documentsPath() + "/Too Big.morvessan"));
    const QVariantMap after{{"w", MVSettings::integerForKey(MVSettingNewImageWidth)},
                            {"r", MVSettings::integerForKey(MVSettingNewImageResolution)},
                            {"b", MVSettings::integerForKey(MVSettingNewImageBackground)}};
    EXPECT_EQ(after, before);
}

TEST_F(NewImageDialog, ADocumentClosedWhileTheAlertGoesWasStillMadeAndIsNoError) {
    // The new document goes as soon as it is active, before the progress alert has gone.
    int closed = 0;
    // Removes the document from inside the notification that it became active, the earliest moment
    // at which it can go. The counter also serves as the key for removing the observer.
    NotificationCenter::defaultCenter()->addObserver(
        &closed, MVDocumentInterface::DidBecomeActiveNotification, nullptr, [&](const Notification& n) {
            const auto* document = n.senderAs<MVDocumentInterface>();
            if (!document) return;
            ++closed;
            documents_->removeDocument(static_cast<const MVDocument*>(document));
        });
    type(dialog_->widthField(), QStringLiteral("40"));
    type(dialog_->heightField(), QStringLiteral("30"));
    pressReturnIn(dialog_->nameField());
    settle();
    NotificationCenter::defaultCenter()->removeObserver(&closed);
    // Exactly one document became active, so the empty list below means that it was made and
    // removed, not that it never existed.
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(documents_->mvDocuments().empty());
    EXPECT_TRUE(app_->progressAlerts().empty());
    // The document went before the shell could show it, so no canvas was asked for.
    EXPECT_TRUE(shown_.empty());
    // The settings are stored all the same: success depends on the document having been made, not
    // on its still being open.
    EXPECT_EQ(MVSettings::integerForKey(MVSettingNewImageWidth), 40);
    EXPECT_EQ(MVSettings::integerForKey(MVSettingNewImageHeight), 30);
}

TEST_F(NewImageDialog, ATypedResolutionBelowOneIsNeverStored) {
    type(dialog_->resolutionField(), QStringLiteral("0"));
    EXPECT_GE(properties()->integerForKey("resolution"), 1);
    // Goes straight to the property and past the field, so the lower bound has to hold there too
    // and not just in the spin box.
    properties()->setFloat(0.25f, "resolution");
    EXPECT_GE(properties()->floatForKey("resolution"), 1.0f);
}

TEST_F(NewImageDialog, TheNameIsCheckedAndTheDocumentMadeInTheDialogsOwnFolder) {
    const QDir elsewhere(root_.filePath("elsewhere"));
    ASSERT_TRUE(elsewhere.mkpath(QStringLiteral("Sketch.morvessan")));
    // Replaced by a fresh dialog, so that the folder is set before it is first presented. This one
    // has no delegate, and creating works without one.
    delete dialog_;
    dialog_ = new MVNewImageController(window_.get());
    dialog_->setDirectoryURL(QUrl::fromLocalFile(elsewhere.absolutePath()));
    dialog_->present();
    // Free in the documents folder, taken in the dialog's.
    dialog_->nameField()->setText(QStringLiteral("Sketch"));
    pressReturnIn(dialog_->nameField());
    settle();
    ASSERT_TRUE(newestAlert());
    EXPECT_EQ(newestAlert()->title(), "Create Image Error");
    EXPECT_TRUE(dialog_->isVisible());
    QTest::mouseClick(newestAlert()->button(), Qt::LeftButton);
    settle();

    // The refused dialog is still usable: the same one takes a new name and goes on to create.
    dialog_->nameField()->setText(QStringLiteral("Harbour"));
    pressReturnIn(dialog_->nameField());
    settle();
    const auto document = documents_->activeMVDocument();
    ASSERT_TRUE(document);
    // The folder given to the dialog decides both where a name counts as taken and where the
    // document is written; the documents folder stays untouched.
    EXPECT_EQ(QFileInfo(document->fileURL().toLocalFile()), QFileInfo(elsewhere.filePath("Harbour.morvessan")));
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath("Harbour.morvessan")));
    EXPECT_FALSE(QFileInfo::exists(documentsPath() + "/Harbour.morvessan"));
}

TEST_F(NewImageDialog, CancelAndEscapeCloseWithoutCreatingAndAPresenterMayCreateLater) {
    QTest::mouseClick(dialog_->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog_->isVisible());
    // The same dialog is presented again after being cancelled, so closing it must leave it
    // reusable.
    dialog_->present();
    QTest::keyClick(dialog_->nameField(), Qt::Key_Escape);
    EXPECT_FALSE(dialog_->isVisible());
    settle();
    // Cancel and Escape both report 0, so a delegate cannot tell them apart.
    EXPECT_EQ(dismissal_->reasons, (std::vector<unsigned>{0, 0}));
    EXPECT_TRUE(documents_->mvDocuments().empty());

    // From here the delegate postpones: Return still dismisses with the Done reason, but no
    // document appears until createNewImage() is called.
    dismissal_->postpone = true;
    dialog_->present();
    type(dialog_->widthField(), QStringLiteral("32"));
    pressReturnIn(dialog_->resolutionField());
    settle();
    EXPECT_EQ(dismissal_->reasons.back(), MVFeatureController::DismissedByDone);
    EXPECT_TRUE(documents_->mvDocuments().empty());
    dialog_->createNewImage();
    settle();
    ASSERT_EQ(documents_->mvDocuments().size(), 1u);
    // The width typed before the dismissal is still in effect, so the dialog keeps its values
    // while the creation waits.
    EXPECT_EQ(documents_->activeKivImage()->size().width, 32);
}

TEST_F(NewImageDialog, TheShellOpensTheDialogOverTheMainView) {
    // The shell does not create this dialog itself; it calls the presenter it was given, with a
    // folder and the widget to present over.
    app_->setNewImagePresenter([](const QUrl& folder, QWidget* presenting) {
        (void)MVNewImageController::presentInDirectory(folder, presenting);
    });
    // Removed first, so that the search below cannot find the fixture's own dialog instead of the
    // one the shell opened.
    delete dialog_;
    dialog_ = nullptr;
    app_->showNewImageController();
    MVNewImageController* shown = childOfKind<MVNewImageController>(window_.get());
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->windowModality(), Qt::WindowModal);
    // The shell passes no folder on, and no browser folder has been remembered in this test, so
    // the dialog's folder stays empty.
    EXPECT_TRUE(shown->directoryURL().isEmpty());
}

TEST_F(NewImageDialog, WithoutAFolderTheImageGoesToTheFolderABrowserShowedLast) {
    delete dialog_;
    dialog_ = nullptr;
    const QDir shown(root_.filePath("shown"));
    const QDir asked(root_.filePath("asked"));
    // The folder called gone is deliberately not created, since one case needs a remembered folder
    // that no longer exists.
    ASSERT_TRUE(shown.mkpath(".") && asked.mkpath("."));
    const QUrl shownURL = QUrl::fromLocalFile(shown.absolutePath());
    const QUrl askedURL = QUrl::fromLocalFile(asked.absolutePath());
    const QUrl goneURL = QUrl::fromLocalFile(root_.filePath("gone"));
    struct Case {
        QUrl lastShown, asked, expected;
    };
    // In order: the last shown folder is used when none is asked for, a folder asked for wins over
    // it, a remembered folder that is missing is dropped, and with neither the address stays
    // empty.
    for (const Case& c : {Case{shownURL, QUrl(), shownURL}, Case{shownURL, askedURL, askedURL},
                          Case{goneURL, QUrl(), QUrl()}, Case{QUrl(), QUrl(), QUrl()}}) {
        MVDirectoryBrowserController::setLastDirectoryURL(c.lastShown);
        MVNewImageController* dialog = MVNewImageController::presentInDirectory(c.asked, window_.get());
        EXPECT_EQ(dialog->directoryURL(), c.expected) << c.lastShown.toString().toStdString();
        delete dialog;
    }
    // Set again because the loop ended with an empty address. This time the image is really
    // created, to show that the folder also decides where the file goes.
    MVDirectoryBrowserController::setLastDirectoryURL(shownURL);
    MVNewImageController* dialog = MVNewImageController::presentInDirectory(QUrl(), window_.get());
    dialog->nameField()->setText(QStringLiteral("Harbour"));
    pressReturnIn(dialog->nameField());
    settle();
    // The remembered folder is shared by all dialogs, so it is cleared before the test ends;
    // otherwise later tests would create their images there.
    MVDirectoryBrowserController::setLastDirectoryURL(QUrl());
    EXPECT_TRUE(QFileInfo::exists(shown.filePath("Harbour.morvessan")));
    EXPECT_FALSE(QFileInfo::exists(documentsPath() + "/Harbour.morvessan"));
}

}  // namespace
