/*
 * Lets the user choose the size, resolution, background and name of a new image and creates its
 * document. Number and list fields write to the properties of newImage_; the change notifications
 * reach propertyValueChanged(), which ties preset, units and sizes together and refreshes the
 * fields. Refreshing blocks the widgets' signals, so shown values do not travel back. On
 * acceptance shouldDismissController() checks the name, and didDismiss() starts a chain of
 * callbacks: autosave the active document, show a progress alert, make the document, hide the
 * alert, show the document and store its settings.
 */
#include "app/browser/MVNewImageController.h"

#include "app/browser/MVDirectoryBrowserController.h"

#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVFileFormat.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVDocumentControllerInterface.h"
#include "app/shell/MVSettings.h"
#include "engine/document/KivNewImage.h"
#include "engine/properties/KivOptionLists.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivRequests.h"
#include "engine/storage/KivStorageManager.h"
#include "foundation/CocoaErrors.h"
#include "foundation/NSErrorMVError.h"
#include "foundation/NSStringUnique.h"
#include "platform/NotificationCenter.h"
#include "platform/UbiquityContainer.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardItemModel>

#include <cmath>

const QString MVNewImageController::TooLargeTitle = QStringLiteral("Image is too large");
const QString MVNewImageController::CreateErrorTitle = QStringLiteral("Create Image Error");
const QString MVNewImageController::OpeningTitle = QStringLiteral("Opening new document...");
const QString MVNewImageController::DocumentErrorTitle = QStringLiteral("Document Error");
const QString MVNewImageController::DocumentErrorText = QStringLiteral("Failed to open a new document.");

namespace {

// Keys of the properties in newImage_; the handlers compare them with the key of the property that
// changed.
const QString kPreset = QStringLiteral("preset");
const QString kWidth = QStringLiteral("width");
const QString kHeight = QStringLiteral("height");
const QString kResolution = QStringLiteral("resolution");
const QString kBackground = QStringLiteral("background");
const QString kKeyboardUnit = QStringLiteral("iosKeyboardUnit");
const QString kName = QStringLiteral("MVDocumentPresetName");
// Highest unit number accepted for a length. It limits both the unit boxes and the check in
// propertyValueChanged(), so neither can bring in a unit the other does not know.
constexpr int kLastLengthUnit = KivUnitPoint;

// Comes without the period; callers that build a file name or count its bytes add it themselves.
QString documentExtension() { return MVFileFormat::extensionForUTI(MVDocumentController::defaultType()); }

// The rows of an option list, its sections apart; `number` is each row's data.
void fillFromOptionList(QComboBox* box, const KivOptionList& list, int lastNumber = -1) {
    for (const KivOptionRow& row : list.rows) {
        // A separator takes up an index in the box but carries no number, so rows are found by
        // their data and never by their position in the list.
        if (row.isSeparator()) {
            box->insertSeparator(box->count());
        } else if (lastNumber < 0 || row.number <= lastNumber) {
            box->addItem(row.name, row.number);
        }
    }
}

// Shows a choice without reporting it as the user's. A number that is not in the box gives index
// -1, which leaves the box with no selection.
void selectNumber(QComboBox* box, int number) {
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(box->findData(number));
}

void setRowEnabled(QComboBox* box, int number, bool enabled) {
    auto* model = qobject_cast<QStandardItemModel*>(box->model());
    // A number that is not in the box gives row -1 and no item, and the call then does nothing.
    QStandardItem* item = model ? model->item(box->findData(number)) : nullptr;
    if (item) item->setEnabled(enabled);
}

// The reason fills both the description and the failure reason, so it can be read under either
// key.
Error nameCheckError(qint64 code, const QString& reason, const QString& suggestion) {
    return Error(NSCocoaErrorDomain, code,
                 {{Error::LocalizedDescriptionKey, reason},
                  {Error::LocalizedFailureReasonKey, reason},
                  {Error::LocalizedRecoverySuggestionKey, suggestion}});
}

// The document of `parameters` at `folder`/name, or null when it cannot be made:
// a size or resolution the storage cannot hold, or a name taken since the check.
std::shared_ptr<MVDocument> makeDocument(const QVariantMap& parameters, const QUrl& folder) {
    const qint64 width = parameters.value(MVDocumentControllerInterface::PresetWidthKey).toLongLong();
    const qint64 height = parameters.value(MVDocumentControllerInterface::PresetHeightKey).toLongLong();
    const qint64 resolution = parameters.value(MVDocumentControllerInterface::PresetResolutionKey).toLongLong();
    const KivStorageManager& storage = KivStorageManager::sharedInstance();
    const auto side = static_cast<qint64>(storage.maxImageSize());
    const auto pixels = static_cast<qint64>(storage.maxImagePixels());
    // A key absent from the map reads as 0, so missing values are refused together with zero and
    // negative ones.
    if (width < 1 || height < 1 || resolution < 1) return nullptr;
    // A limit of 0 or less counts as no limit. The product is taken in 64 bits because even 50000
    // x 50000, which is 2,500,000,000, does not fit a 32-bit int.
    if ((side > 0 && (width > side || height > side)) || (pixels > 0 && width * height > pixels)) return nullptr;
    const QString name = parameters.value(kName).toString();
    // The empty folder needs its own test: nameError() skips the search for an existing file in
    // that case and could accept the name.
    if (folder.isEmpty() || MVNewImageController::nameError(name, folder)) return nullptr;
    const QUrl url =
        QUrl::fromLocalFile(QDir(folder.toLocalFile()).filePath(name + QLatin1Char('.') + documentExtension()));
    const std::shared_ptr<MVDocument> document = MVDocument::initWithFileURL(url);
    if (!document) return nullptr;
    // A document that cannot be prepared gets cleanup() before it is let go, and the caller sees
    // only null.
    if (!document->prepareUntitledDocument(parameters)) {
        document->cleanup();
        return nullptr;
    }
    return document;
}

}  // namespace

MVNewImageController::MVNewImageController(QWidget* parent) : MVFeatureController(parent) {
    setWindowTitle(QStringLiteral("New Image"));
    buildRows();
}

// The observer added by configure() captures this dialog, so it is removed with it.
MVNewImageController::~MVNewImageController() { NotificationCenter::defaultCenter()->removeObserver(this); }

MVNewImageController* MVNewImageController::presentInDirectory(const QUrl& folder, QWidget* presenting) {
    auto* dialog = new MVNewImageController(presenting);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Asked for no folder (the menus, the keyboard), the image goes to the
    // folder a browser showed last, while it is still there.
    const QUrl shown = MVDirectoryBrowserController::lastDirectoryURL();
    // A folder passed by the caller always wins. The remembered one is used only if it still
    // exists as a directory; otherwise the folder stays empty and targetDirectoryURL() decides.
    const bool useShown = folder.isEmpty() && !shown.isEmpty() && QFileInfo(shown.toLocalFile()).isDir();
    // Set before the dialog is presented, because configureFromProperties() chooses the suggested
    // name by this folder.
    dialog->setDirectoryURL(useShown ? shown : folder);
    dialog->present();
    return dialog;
}

QUrl MVNewImageController::targetDirectoryURL() const {
    if (!directoryURL_.isEmpty()) return directoryURL_;
    // With no folder set, the image goes where an untitled document would: for /docs/Untitled.x
    // that is /docs. An empty result makes makeDocument() give up.
    const QUrl untitled = MVDocumentController::sharedDocumentController()->uniqueUntitledDocumentURL();
    return untitled.isEmpty() ? QUrl() : QUrl::fromLocalFile(QFileInfo(untitled.toLocalFile()).absolutePath());
}

// --- Rows ----------------------------------------------------------------------------------------

void MVNewImageController::buildRows() {
    QFormLayout* rows = rowsLayout();
    presetField_ = new QComboBox(this);
    presetField_->setObjectName(QStringLiteral("presetField"));
    // Filled before the signal is connected, since the first row added to an empty box becomes
    // current and would be reported as a choice.
    fillFromOptionList(presetField_, KivOptionLists::imageSizes());
    rows->addRow(QStringLiteral("Preset"), presetField_);
    connect(presetField_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // newImage_ is null until the dialog is configured, and an index of -1 stands for no
        // selection; neither may write a preset.
        if (newImage_ && index >= 0) newImage_->properties()->setInteger(presetField_->itemData(index).toInt(), kPreset);
    });

    // The keys must be in place before buildLengthRow(), which names the widgets after them and
    // copies them into its handlers.
    width_.key = kWidth;
    height_.key = kHeight;
    rows->addRow(QStringLiteral("Width"), buildLengthRow(width_));
    rows->addRow(QStringLiteral("Height"), buildLengthRow(height_));

    resolutionField_ = new QSpinBox(this);
    resolutionField_->setObjectName(QStringLiteral("resolutionField"));
    // As with the lengths, typing 300 reports 300 once, not 3 and 30 on the way, each of which
    // would switch the preset to custom.
    resolutionField_->setKeyboardTracking(false);
    resolutionField_->setSuffix(QStringLiteral(" ppi"));
    rows->addRow(QStringLiteral("Resolution"), resolutionField_);
    connect(resolutionField_, &QSpinBox::valueChanged, this, [this](int resolution) {
        if (newImage_) newImage_->properties()->setInteger(resolution, kResolution);
    });

    backgroundField_ = new QComboBox(this);
    backgroundField_->setObjectName(QStringLiteral("backgroundField"));
    fillFromOptionList(backgroundField_, KivOptionLists::backgroundTypes());
    rows->addRow(QStringLiteral("Background"), backgroundField_);
    connect(backgroundField_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (newImage_ && index >= 0)
            newImage_->properties()->setInteger(backgroundField_->itemData(index).toInt(), kBackground);
    });

    nameField_ = new QLineEdit(this);
    nameField_->setObjectName(QStringLiteral("nameField"));
    rows->addRow(QStringLiteral("Name"), nameField_);
    connect(nameField_, &QLineEdit::editingFinished, this, [this] { commitName(); });

    sizeInPixelLabel_ = new QLabel(this);
    sizeInPixelLabel_->setObjectName(QStringLiteral("sizeInPixelLabel"));
    rows->addRow(QStringLiteral("Size"), sizeInPixelLabel_);

    resetButton_ = new QPushButton(QStringLiteral("Reset"), this);
    resetButton_->setObjectName(QStringLiteral("resetButton"));
    // Without this, Return could press Reset while the button has the focus, as push buttons in a
    // dialog are auto-default.
    resetButton_->setAutoDefault(false);
    rows->addRow(QString(), resetButton_);
    connect(resetButton_, &QPushButton::clicked, this, [this] { resetAction(); });
}

QWidget* MVNewImageController::buildLengthRow(LengthField& field) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    field.value = new QDoubleSpinBox(row);
    field.value->setObjectName(field.key + QStringLiteral("Field"));
    // A typed length counts once it is finished (Return, leaving the field, Create).
    field.value->setKeyboardTracking(false);
    field.unit = new QComboBox(row);
    field.unit->setObjectName(field.key + QStringLiteral("UnitField"));
    fillFromOptionList(field.unit, KivOptionLists::units(), kLastLengthUnit);
    layout->addWidget(field.value, 1);
    layout->addWidget(field.unit);
    const QString key = field.key;
    // The handler keeps this pointer, so the field passed in has to live as long as the dialog, as
    // the members width_ and height_ do.
    const LengthField* shown = &field;
    connect(field.value, &QDoubleSpinBox::valueChanged, this, [this, key](double value) {
        if (newImage_) newImage_->properties()->setFloat(static_cast<float>(value), key);
    });
    connect(field.unit, &QComboBox::currentIndexChanged, this, [this, shown](int index) {
        // A new unit goes through changeUnit() and not straight to a property, because display
        // unit, value and default unit change together.
        if (newImage_ && index >= 0) changeUnit(*shown, static_cast<KivUnit>(shown->unit->itemData(index).toInt()));
    });
    return row;
}

void MVNewImageController::refreshLengthField(const LengthField& field) {
    const auto property = newImage_ ? newImage_->properties()->propertyForKey(field.key) : nullptr;
    if (!property) return;
    const KivUnit unit = property->displayUnit();
    selectNumber(field.unit, static_cast<int>(unit));
    // Without the blocker, showing a value would write it back to the property, rounded to the
    // decimals of the box.
    const QSignalBlocker blocker(field.value);
    // Decimals, then range, then value: the spin box rounds and clamps to the settings it has at
    // that moment. With 0 decimals still set, 8.27 would turn into 8.
    field.value->setDecimals(property->decimalPlacesForUnit(unit));
    field.value->setRange(property->minimumValue(), property->maximumValue());
    field.value->setValue(property->value());
}

void MVNewImageController::refreshFields() {
    if (!newImage_) return;
    const std::shared_ptr<KivProperties> properties = newImage_->properties();
    selectNumber(presetField_, properties->integerForKey(kPreset));
    refreshLengthField(width_);
    refreshLengthField(height_);
    if (const auto resolution = properties->propertyForKey(kResolution)) {
        const QSignalBlocker blocker(resolutionField_);
        // The range goes first here too, or a resolution outside the old range would be clamped to
        // it.
        resolutionField_->setRange(static_cast<int>(resolution->minimumValue()),
                                   static_cast<int>(resolution->maximumValue()));
        resolutionField_->setValue(properties->integerForKey(kResolution));
    }
    selectNumber(backgroundField_, properties->integerForKey(kBackground));
    // Text that is already right is left alone, because setText() moves the cursor and clears the
    // undo history.
    if (nameField_->text() != newImage_->name()) {
        const QSignalBlocker blocker(nameField_);
        nameField_->setText(newImage_->name());
    }
    // Given in pixels whatever units the two rows show, so the real size can be seen while lengths
    // are entered in another unit.
    sizeInPixelLabel_->setText(QStringLiteral("%1 x %2")
                                   .arg(properties->integerPixelsForKey(kWidth))
                                   .arg(properties->integerPixelsForKey(kHeight)));
}

// --- Parameters ----------------------------------------------------------------------------------

void MVNewImageController::configure() {
    const auto center = NotificationCenter::defaultCenter();
    // Removing first keeps a single registration if the dialog is configured more than once;
    // otherwise each change would be handled twice.
    center->removeObserver(this);
    center->addObserver(
        this, KivProperty::ValueChangedNotification, nullptr,
        [this](const Notification& notification) { propertyValueChanged(notification); },
        std::weak_ptr<const void>(alive_));
    configureFromProperties();
}

void MVNewImageController::configureFromProperties() {
    newImage_ = KivNewImage::init();
    // Presets that have no source at this moment stay in the list but cannot be chosen.
    setRowEnabled(presetField_, KivNewImage::PresetClipboard, KivNewImage::canSelectClipboardPreset());
    setRowEnabled(presetField_, KivNewImage::PresetCurrentDocument, KivNewImage::canSelectCurrentDocumentPreset());
    const auto controller = MVDocumentController::sharedDocumentController();
    const QUrl untitled = directoryURL_.isEmpty() ? controller->uniqueUntitledDocumentURL()
                                                  : controller->uniqueUntitledDocumentURLForDirectory(directoryURL_);
    // Only the last suffix is cut off, so a file name like Sketch 1.5.x suggests Sketch 1.5.
    newImage_->setName(QFileInfo(untitled.toLocalFile()).completeBaseName());
    refreshFields();
}

void MVNewImageController::propertyValueChanged(const Notification& notification) {
    const KivProperty* property = notification.senderAs<KivProperty>();
    // Changes in other property sets arrive here as well; only those of this dialog's image count.
    if (!property || !newImage_ || property->properties() != newImage_->properties()) return;
    const std::shared_ptr<KivProperties> properties = newImage_->properties();
    const QString& key = property->propertiesKey();
    if (key == kKeyboardUnit) {
        const int unit = properties->integerForKey(kKeyboardUnit);
        // The number is checked before the cast, so a unit outside the offered range leaves both
        // rows as they are.
        if (unit >= KivUnitPixel && unit <= kLastLengthUnit) {
            changeUnit(width_, static_cast<KivUnit>(unit));
            changeUnit(height_, static_cast<KivUnit>(unit));
        }
    } else if (key == kWidth || key == kHeight) {
        refreshLengthField(width_);
        refreshLengthField(height_);
        if (!rulesHeld()) {
            // A size set by hand no longer matches a preset. The notification for this write comes
            // to the preset branch, which ignores PresetCustom and so leaves the typed size alone.
            properties->setInteger(KivNewImage::PresetCustom, kPreset);
            // Shortens the length that was just changed and not the other one, which the user did
            // not touch.
            limitPixels(key);
        }
    } else if (key == kResolution) {
        if (!rulesHeld()) properties->setInteger(KivNewImage::PresetCustom, kPreset);
    } else if (key == kPreset) {
        const int preset = properties->integerForKey(kPreset);
        // Skipped while rules are held, so a preset value written by the code itself does not set
        // the sizes again.
        if (!rulesHeld() && preset != KivNewImage::PresetCustom) applyPreset(preset);
    }
    refreshFields();
}

void MVNewImageController::applyPreset(int preset) {
    // Marks the changes below as the preset's own; taken as the user's, the first length written
    // would turn the preset to custom.
    updatingFromPreset_ = true;
    const KivUnit unit = newImage_->unitForPreset(preset);
    newImage_->properties()->setInteger(static_cast<int>(unit), kKeyboardUnit);
    // Both lengths are in the preset's unit before its sizes are set.
    changeUnit(width_, unit);
    // After this both rows use one unit, whatever the user had picked for each, and
    // updatePropertiesFromPreset() can fill in the sizes.
    changeUnit(height_, unit);
    newImage_->updatePropertiesFromPreset(preset);
    updatingFromPreset_ = false;
}

void MVNewImageController::changeUnit(const LengthField& field, KivUnit unit) {
    const std::shared_ptr<KivProperties> properties = newImage_->properties();
    const auto property = properties->propertyForKey(field.key);
    // A field already in this unit is only refreshed. That also ends the round trip when the unit
    // was set elsewhere and the notification leads back here.
    if (property && property->displayUnit() != unit) {
        // The same length, shown in the new unit.
        const bool held = holdingRules_;
        holdingRules_ = true;
        const float value = property->value();
        properties->setDisplayUnit(unit, field.key);
        properties->setFloat(value, field.key);
        properties->setDefaultUnit(unit, field.key);
        // Put back to its earlier value and not simply cleared, so a call made during a longer
        // hold, such as the one in resetAction(), does not end it.
        holdingRules_ = held;
    }
    refreshLengthField(field);
}

void MVNewImageController::limitPixels(const QString& changedKey) {
    const std::shared_ptr<KivProperties> properties = newImage_->properties();
    const double maximum = static_cast<double>(KivStorageManager::sharedInstance().maxImagePixels());
    const double width = properties->floatPixelsForKey(kWidth);
    const double height = properties->floatPixelsForKey(kHeight);
    // A maximum of 0 or less means no limit. Past this line the product is above a positive
    // maximum, so neither side is 0 and the division below is defined.
    if (maximum <= 0 || width * height <= maximum) return;
    const auto property = properties->propertyForKey(changedKey);
    if (!property) return;
    // The side that stays fixed. With a maximum of 16,000,000 and a height of 3000, a width of
    // 8000 makes 24,000,000 pixels and is cut to floor(5333.33) = 5333.
    const double other = changedKey == kWidth ? height : width;
    // Rounded down in pixels and in the shown unit, so the stored size fits.
    const double pixels = std::floor(maximum / other);
    // Ten to the number of decimals shown: two decimals give 100, so 17.7767 becomes 1777.67, is
    // floored to 1777 and shown as 17.77. Rounding to 17.78 could exceed the limit again. The 1e-6
    // keeps a value that arithmetic left a hair under a whole step from losing that step.
    const double scale = std::pow(10.0, property->decimalPlacesForUnit(property->displayUnit()));
    const double shown =
        std::floor(property->convertValue(pixels, KivUnitPixel, property->displayUnit()) * scale + 1e-6) / scale;
    // This write is a change of the same length and leads back here; the product now fits, so that
    // second pass returns early without another alert.
    properties->setFloat(static_cast<float>(shown), changedKey);
    KivRequestShowAlert(TooLargeTitle,
                        QStringLiteral("Max image size (width * height) for this device is %1 megapixels.")
                            .arg(static_cast<qint64>(maximum / 1000000)));
}

void MVNewImageController::resetAction() {
    if (!newImage_) return;
    changeUnit(width_, KivUnitPixel);
    changeUnit(height_, KivUnitPixel);
    // Every default at once: no single reset may turn the preset to custom.
    holdingRules_ = true;
    newImage_->properties()->resetAllToDefaultWithQuiet(false);
    holdingRules_ = false;
    // Run after the hold has ended, so the fields show all the defaults together and not a state
    // halfway through.
    refreshFields();
}

void MVNewImageController::commitName() {
    // The name has its own setter and is not written by key like the numbers. It is taken over
    // when editing ends and once more in done().
    if (newImage_) newImage_->setName(nameField_->text());
}

// --- Create --------------------------------------------------------------------------------------

void MVNewImageController::done() {
    // What is being typed counts.
    widthField()->interpretText();
    // Keyboard tracking is off, so digits still being typed have not reached the properties.
    // interpretText() reports them through valueChanged, and the limits apply to them before the
    // base class goes on.
    heightField()->interpretText();
    resolutionField_->interpretText();
    commitName();
    MVFeatureController::done();
}

Error MVNewImageController::nameError(const QString& name, const QUrl& folder) {
    // The checks run from the name alone to the file system, and the first failure is the one
    // reported. An empty Error means the name can be used.
    if (name.isEmpty())
        return nameCheckError(NSFileWriteInvalidFileNameError, QStringLiteral("The document needs a name."),
                              QStringLiteral("Type a name for the new image."));
    if (nameHasForbiddenCharacters(name))
        return nameCheckError(NSFileWriteInvalidFileNameError,
                              QStringLiteral("\u201c%1\u201d cannot be used as a document name.").arg(name),
                              QStringLiteral("A name cannot begin with a period or contain / \\ : \" * < > | ?, "
                                             "tabs or line breaks."));
    // Room is left for the hidden names that saves derive from the document's.
    const qsizetype limit = maximumFilenameBytes - 1 - documentExtension().toUtf8().size();
    // Counted in UTF-8 bytes after taking off the period and the extension. With a maximum of 200
    // and a three-letter extension, 196 bytes remain; 100 letters é take 200 and are refused.
    if (name.toUtf8().size() > limit)
        return nameCheckError(NSFileWriteInvalidFileNameError, QStringLiteral("The name is too long."),
                              QStringLiteral("A document name can be at most %1 bytes long; accented letters and "
                                             "other scripts take 2 to 4 bytes each.")
                                  .arg(limit));
    // Without a folder only the text of the name can be judged, so an empty result here does not
    // say that the name is free.
    if (folder.isEmpty()) return {};
    const QString target = QDir(folder.toLocalFile()).filePath(name + QLatin1Char('.') + documentExtension());
    const QFileInfo info(target);
    // exists() follows links and is false for one whose target is gone, yet that name is taken, so
    // links are tested separately. An item that only the ubiquity container reports counts as
    // taken too.
    if (info.exists() || info.isSymLink() || UbiquityContainer::isUbiquitousItem(QUrl::fromLocalFile(target)))
        return nameCheckError(NSFileWriteFileExistsError,
                              QStringLiteral("A document named \u201c%1\u201d already exists in \u201c%2\u201d.")
                                  .arg(name, QFileInfo(folder.toLocalFile()).fileName()),
                              QStringLiteral("Choose another name."));
    return {};
}

bool MVNewImageController::nameHasForbiddenCharacters(const QString& name) {
    static const QString forbidden = QStringLiteral("/\\:\"*<>|?\r\n\t");
    // Only a leading period is refused: .sketch fails, v1.2 passes. An empty name passes as well,
    // since nameError() reports that case itself.
    if (name.startsWith(QLatin1Char('.'))) return true;
    for (const QChar character : name)
        if (forbidden.contains(character)) return true;
    return false;
}

bool MVNewImageController::shouldDismissController() {
    if (!newImage_) return false;
    // Read from the same map that createNewImage() hands on, so the name checked here is the one
    // used for the file.
    const QString name = newImage_->dictFromProperties().value(kName).toString();
    const QUrl folder = targetDirectoryURL();
    const Error error = nameError(name, folder);
    if (!error) return true;
    // The URL only serves the log line written when there is no app controller; the alert shows
    // the error's text alone.
    presentErrorAlertController(QUrl::fromLocalFile(QDir(folder.toLocalFile()).filePath(name)), error);
    return false;
}

void MVNewImageController::presentErrorAlertController(const QUrl& url, const Error& error) {
    MVAppController* app = MVAppController::sharedInstance();
    if (!app) {
        qWarning("%s: %s", qPrintable(url.toLocalFile()), qPrintable(localizedFormattedMessage(error)));
        return;
    }
    app->showInfoAlertWithTitle(CreateErrorTitle, localizedFormattedMessage(error));
}

void MVNewImageController::didDismiss(bool success) {
    MVFeatureController::didDismiss(success);
    // Nothing is created after a cancel, nor while the postpone flag is set.
    if (success && !shouldPostponeCreatingNewImage_) createNewImage();
}

void MVNewImageController::createNewImage() {
    // Parameters and folder are copied out while the dialog still exists; from here on the steps
    // work with these copies alone.
    if (newImage_) createNewImage(newImage_->dictFromProperties(), targetDirectoryURL());
}

void MVNewImageController::createNewImage(const QVariantMap& parameters, const QUrl& folder) {
    // Each step holds what it needs, not the dialog, which is gone by then.
    const auto finish = [parameters](bool created, const std::weak_ptr<MVDocument>& made) {
        // The app controller is looked up again in each step, because time passes between the
        // callbacks. Without one, the steps run on with no alerts.
        MVAppController* app = MVAppController::sharedInstance();
        if (!created) {
            if (app) app->showProgressAlertWithTitle(DocumentErrorTitle, DocumentErrorText,
                                                     KivProgressAlertKind::Information, {});
            return;
        }
        // A document closed while the alert went is not shown again, but it was made.
        if (const std::shared_ptr<MVDocument> document = made.lock(); document && app) app->showDocument(document);
        // Stored only after a document was made, so a size that failed does not replace the one
        // remembered from the last success.
        MVSettings::setInteger(parameters.value(MVDocumentControllerInterface::PresetWidthKey).toInt(),
                               MVSettingNewImageWidth);
        MVSettings::setInteger(parameters.value(MVDocumentControllerInterface::PresetHeightKey).toInt(),
                               MVSettingNewImageHeight);
        MVSettings::setInteger(parameters.value(MVDocumentControllerInterface::PresetResolutionKey).toInt(),
                               MVSettingNewImageResolution);
        MVSettings::setInteger(parameters.value(MVDocument::PresetBackgroundKey).toInt(), MVSettingNewImageBackground);
    };
    const auto open = [parameters, folder, finish] {
        MVDocumentController::sharedDocumentController()->finishCreatingDocument(
            makeDocument(parameters, folder), [finish](std::shared_ptr<MVDocument> document) {
                // Kept apart from the weak pointer, which alone could not tell a document that was
                // never made from one closed while the alert was going away.
                const bool created = document != nullptr;
                // Held weakly, so waiting for the alert does not keep a closed document alive.
                const std::weak_ptr<MVDocument> made = document;
                MVAppController* app = MVAppController::sharedInstance();
                if (!app) {
                    finish(created, made);
                    return;
                }
                // The outcome is handled in the callback of the hiding alert, so a failure message
                // does not compete with the progress alert.
                app->hideProgressAlert([finish, created, made] { finish(created, made); });
            });
    };
    // The active document is saved before a new one takes its place; the chain goes on whatever
    // the autosave reports.
    MVDocumentController::sharedDocumentController()->autosaveActiveDocumentIfNecessary([open](bool) {
        MVAppController* app = MVAppController::sharedInstance();
        if (!app) {
            open();
            return;
        }
        // Making the document is handed to the alert call as its callback, so that work does not
        // start before the alert has been asked for.
        app->showProgressAlertWithTitle(OpeningTitle, QString(), KivProgressAlertKind::Activity, {}, open);
    });
}
