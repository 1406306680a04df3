/*
 * Gives the program typed access to its stored settings, supplies their defaults and keeps one
 * shared object that holds the properties. The reading and writing methods keep no values
 * themselves: each goes straight to UserDefaults, so resetting the shared object loses no setting.
 * registerDefaults should run before code that relies on a default, and after the application
 * object exists, since some defaults are computed from the screen. The shared object is created on
 * first request, and its constructor builds the "units" property from the preset manager's data.
 */
#include "app/shell/MVSettings.h"

#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "platform/MainScreen.h"
#include "platform/UserDefaults.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <mutex>

// Each constant's text equals its name and is the key under which the value is stored. Changing
// the text cuts the program off from values saved under the old one. The keys from here to
// MVSettingsExportCount get their defaults in registerDefaultsALL, in this order.
const QString MVSettingFirstLaunchKey = QStringLiteral("MVSettingFirstLaunchKey");
const QString MVSettingIntroductionCompletedKey = QStringLiteral("MVSettingIntroductionCompletedKey");
const QString MVSettingShowDraggingInfoKey = QStringLiteral("MVSettingShowDraggingInfoKey");
const QString MVSettingCountDraggingInfoKey = QStringLiteral("MVSettingCountDraggingInfoKey");
const QString MVSettingVideoRecordingKey = QStringLiteral("MVSettingVideoRecordingKey");
const QString MVSettingNewImageWidth = QStringLiteral("MVSettingNewImageWidth");
const QString MVSettingNewImageHeight = QStringLiteral("MVSettingNewImageHeight");
const QString MVSettingNewImageResolution = QStringLiteral("MVSettingNewImageResolution");
const QString MVSettingNewImageBackground = QStringLiteral("MVSettingNewImageBackground");
const QString MVSettingShowMidPointsInGradientEditor = QStringLiteral("MVSettingShowMidPointsInGradientEditor");
// This key and the next two hold maps, empty by default, unlike the plain numbers and switches
// around them.
const QString MVSettingCurrentIndexInToolPacksKey = QStringLiteral("MVSettingCurrentIndexInToolPacksKey");
const QString MVSettingPresetGroupSourceIdentsKey = QStringLiteral("MVSettingPresetGroupSourceIdentsKey");
const QString MVSettingBrushGroupIdentForToolKey = QStringLiteral("MVSettingBrushGroupIdentForToolKey");
const QString MVSettingColorEditorViewKey = QStringLiteral("MVSettingColorEditorViewKey");
const QString MVSettingColorEditorSlidersKey = QStringLiteral("MVSettingColorEditorSlidersKey");
const QString MVSettingBrushEditorViewKey = QStringLiteral("MVSettingBrushEditorViewKey");
const QString MVSettingBrushEditorThumbnailKey = QStringLiteral("MVSettingBrushEditorThumbnailKey");
const QString MVSettingGradientEditorViewKey = QStringLiteral("MVSettingGradientEditorViewKey");
const QString MVSettingImageEditorViewKey = QStringLiteral("MVSettingImageEditorViewKey");
const QString MVSettingSelectionMovingKey = QStringLiteral("MVSettingSelectionMovingKey");
const QString MVSettingSeparatedEraserColorKey = QStringLiteral("MVSettingSeparatedEraserColorKey");
const QString MVSettingUndoStepsKey = QStringLiteral("MVSettingUndoStepsKey");
const QString MVSettingZoomedEyedropperKey = QStringLiteral("MVSettingZoomedEyedropperKey");
// In minutes, as the preferences row presents it; the default is 5.
const QString MVSettingDocumentAutosavingPeriod = QStringLiteral("MVSettingDocumentAutosavingPeriod");
const QString MVSettingDocumentAutosavingInteractionBased = QStringLiteral("MVSettingDocumentAutosavingInteractionBased");
const QString MVSettingSquareLayerThumbnailsKey = QStringLiteral("MVSettingSquareLayerThumbnailsKey");
const QString MVSettingClipThumbnailsToDocBoundsKey = QStringLiteral("MVSettingClipThumbnailsToDocBoundsKey");
// In seconds, as is the pencil delay further down. Both default to 0.4.
const QString MVSettingEyedropperDelayKey = QStringLiteral("MVSettingEyedropperDelayKey");
const QString MVSettingOVStarsKey = QStringLiteral("MVSettingOVStarsKey");
const QString MVSettingDrawDistance1Key = QStringLiteral("MVSettingDrawDistance1Key");
const QString MVSettingDrawDistance2Key = QStringLiteral("MVSettingDrawDistance2Key");
const QString MVSettingWriteReviewKey = QStringLiteral("MVSettingWriteReviewKey");
const QString MVSettingsExportCount = QStringLiteral("MVSettingsExportCount");
// From here to MVSettingShowFingerTouchesKey the defaults come from registerDefaultsIOS, again in
// this order.
const QString MVSettingStorageOptionChosenKey = QStringLiteral("MVSettingStorageOptionChosenKey");
const QString MVSettingStorageOptionUseiCloudKey = QStringLiteral("MVSettingStorageOptionUseiCloudKey");
const QString MVSettingStorageOptioniCloudAvailableAlertPresentedKey = QStringLiteral("MVSettingStorageOptioniCloudAvailableAlertPresentedKey");
const QString MVSettingLastActiveDocumentBeingOpenedKey = QStringLiteral("MVSettingLastActiveDocumentBeingOpenedKey");
const QString MVSettingFileSortingOrderKey = QStringLiteral("MVSettingFileSortingOrderKey");
const QString MVSettingMultitouchCanvasRotationKey = QStringLiteral("MVSettingMultitouchCanvasRotationKey");
// Holds a switch, false by default, not a number.
const QString MVSettingCanvasRotationThresholdKey = QStringLiteral("MVSettingCanvasRotationThresholdKey");
const QString MVSettingTwoFingerUndoInPencilModeAllowedKey = QStringLiteral("MVSettingTwoFingerUndoInPencilModeAllowedKey");
const QString MVSettingTwoFingerZoomInPencilModeAllowedKey = QStringLiteral("MVSettingTwoFingerZoomInPencilModeAllowedKey");
const QString MVSettingEyedropperOffsetKey = QStringLiteral("MVSettingEyedropperOffsetKey");
const QString MVSettingEyedropperPencilOffsetKey = QStringLiteral("MVSettingEyedropperPencilOffsetKey");
const QString MVSettingColorsVisibleKey = QStringLiteral("MVSettingColorsVisibleKey");
const QString MVSettingGroupToolsKey = QStringLiteral("MVSettingGroupToolsKey");
const QString MVSettingRulersVisibleKey = QStringLiteral("MVSettingRulersVisibleKey");
const QString MVSetting3dTouchPressureKey = QStringLiteral("MVSetting3dTouchPressureKey");
const QString MVSettingEyedropperPencilDelayKey = QStringLiteral("MVSettingEyedropperPencilDelayKey");
// The least and greatest pressure are percentages, defaulting to 0 and 100. The preferences show
// them in the pen pressure section.
const QString MVSettingPencilMinPressureKey = QStringLiteral("MVSettingPencilMinPressureKey");
const QString MVSettingPencilMaxPressureKey = QStringLiteral("MVSettingPencilMaxPressureKey");
const QString MVSettingPencilForceForMinPressureKey = QStringLiteral("MVSettingPencilForceForMinPressureKey");
const QString MVSettingPencilForceForMaxPressureKey = QStringLiteral("MVSettingPencilForceForMaxPressureKey");
const QString MVSettingShowCursorKey = QStringLiteral("MVSettingShowCursorKey");
const QString MVSettingDrawingOffsetKey = QStringLiteral("MVSettingDrawingOffsetKey");
const QString MVSettingDrawingOffsetXKey = QStringLiteral("MVSettingDrawingOffsetXKey");
const QString MVSettingDrawingOffsetYKey = QStringLiteral("MVSettingDrawingOffsetYKey");
const QString MVSettingEyedropperOffsetXKey = QStringLiteral("MVSettingEyedropperOffsetXKey");
const QString MVSettingEyedropperOffsetYKey = QStringLiteral("MVSettingEyedropperOffsetYKey");
const QString MVSettingShowRedoKey = QStringLiteral("MVSettingShowRedoKey");
const QString MVSettingShowFingerTouchesKey = QStringLiteral("MVSettingShowFingerTouchesKey");
// Neither defaults function covers the keys from here on, so their readers must be ready to find
// no value.
const QString MVSettingLastActiveDocumentKey = QStringLiteral("MVSettingLastActiveDocumentKey");
const QString MVSettingFirstDateReviewKey = QStringLiteral("MVSettingFirstDateReviewKey");
const QString MVSettingOVRateActionDateKey = QStringLiteral("MVSettingOVRateActionDateKey");
const QString MVSettingUbiquityIdentityTokenKey = QStringLiteral("MVSettingUbiquityIdentityTokenKey");
const QString MVSettingCloudFolderKey = QStringLiteral("MVSettingCloudFolderKey");

namespace {

// Asked for at each use instead of being kept, so this file holds no reference to the store.
std::shared_ptr<UserDefaults> defaults() { return UserDefaults::standardUserDefaults(); }

// The new-image defaults: the main screen's size in pixels, 72 pixels per inch
// per point of screen scale, and the second background choice.
qint32 newImageDefaultWidth() { return MVSettings::screenPixelSize().width(); }
qint32 newImageDefaultHeight() { return MVSettings::screenPixelSize().height(); }
// Rounded to a whole number: a scale of 1.5 gives 108, and a scale of 1.3 gives 93.6, stored as
// 94.
qint32 newImageDefaultResolution() { return static_cast<qint32>(std::lround(72 * MainScreen::scale())); }
constexpr qint32 newImageDefaultBackground = 1;

// Guards the sharedSettings pointer alone. It does not protect the properties of the object behind
// it.
std::mutex sharedMutex;
// Callers receive their own shared_ptr, so an instance they hold outlives resetSharedInstance.
std::shared_ptr<MVSettings> sharedSettings;

}  // namespace

bool MVSettings::boolForKey(const QString& key) { return defaults()->boolForKey(key); }
void MVSettings::setBool(bool value, const QString& forKey) { defaults()->setBool(value, forKey); }

// Integer settings are 32 bits wide here. setInteger takes the same type, so a number written
// through this class fits when it is read back.
qint32 MVSettings::integerForKey(const QString& key) {
    return static_cast<qint32>(defaults()->integerForKey(key));
}
void MVSettings::setInteger(qint32 value, const QString& forKey) { defaults()->setInteger(value, forKey); }

// The store works in doubles and callers get floats. A default of 0.4 therefore comes back as the
// nearest float, about 0.400000006, which does not equal the double 0.4 in a comparison.
float MVSettings::floatForKey(const QString& key) { return static_cast<float>(defaults()->doubleForKey(key)); }
// Widening a float to a double is exact, so the narrowing in floatForKey returns the same float
// that was passed in here.
void MVSettings::setFloat(float value, const QString& forKey) {
    defaults()->setDouble(static_cast<double>(value), forKey);
}

// Returns a map only if the stored value is one. A caller can so tell an empty map, which is a
// result without entries, from a missing value or one of another type, which gives nullopt.
std::optional<QVariantMap> MVSettings::dictionaryForKey(const QString& key) {
    const QVariant value = defaults()->objectForKey(key);
    // The test is on the exact type and nothing is converted. toMap alone would turn an unsuitable
    // value into an empty map and hide the difference.
    if (value.typeId() != QMetaType::QVariantMap) return std::nullopt;
    return value.toMap();
}
// The map is stored as a variant of type QVariantMap, the type dictionaryForKey insists on.
void MVSettings::setDictionary(const QVariantMap& dictionary, const QString& forKey) {
    defaults()->setObject(dictionary, forKey);
}

// No type is checked here; the caller gets the variant as the store returns it and has to test it.
QVariant MVSettings::objectForKey(const QString& key) { return defaults()->objectForKey(key); }
void MVSettings::setObject(const QVariant& value, const QString& forKey) { defaults()->setObject(value, forKey); }
void MVSettings::removeObjectForKey(const QString& key) { defaults()->removeObjectForKey(key); }

// Qt gives the screen size in device-independent points, so both sides are multiplied by the
// scale: 1280 × 800 points at 1.5 gives 1920 × 1200 pixels.
QSize MVSettings::screenPixelSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // primaryScreen returns null when there is no screen. The substitute size is in points as well
    // and is scaled in the same way.
    const QSize points = screen ? screen->size() : QSize(1024, 768);
    // Each side is rounded separately, to the nearest pixel: 1366 × 768 points at 1.25 is 1707.5 ×
    // 960 and becomes 1708 × 960.
    return QSize(qRound(points.width() * MainScreen::scale()), qRound(points.height() * MainScreen::scale()));
}

// The two sets share no key, so neither overrides the other and their order is free.
void MVSettings::registerDefaults() {
    registerDefaultsALL();
    registerDefaultsIOS();
}

void MVSettings::registerDefaultsALL() {
    // The new-image width, height and resolution are worked out at this moment. A later change of
    // screen or scale does not alter them until the defaults are registered again.
    defaults()->registerDefaults(QVariantMap{
        {MVSettingFirstLaunchKey, true},
        {MVSettingIntroductionCompletedKey, false},
        {MVSettingShowDraggingInfoKey, true},
        {MVSettingCountDraggingInfoKey, 5},
        {MVSettingVideoRecordingKey, false},
        {MVSettingNewImageWidth, newImageDefaultWidth()},
        {MVSettingNewImageHeight, newImageDefaultHeight()},
        {MVSettingNewImageResolution, newImageDefaultResolution()},
        {MVSettingNewImageBackground, newImageDefaultBackground},
        {MVSettingShowMidPointsInGradientEditor, true},
        {MVSettingCurrentIndexInToolPacksKey, QVariantMap()},
        {MVSettingPresetGroupSourceIdentsKey, QVariantMap()},
        {MVSettingBrushGroupIdentForToolKey, QVariantMap()},
        {MVSettingColorEditorViewKey, 0},
        {MVSettingColorEditorSlidersKey, 3},
        {MVSettingBrushEditorViewKey, 0},
        {MVSettingBrushEditorThumbnailKey, 1},
        {MVSettingGradientEditorViewKey, 0},
        {MVSettingImageEditorViewKey, 0},
        {MVSettingSelectionMovingKey, true},
        {MVSettingSeparatedEraserColorKey, false},
        {MVSettingUndoStepsKey, 20},
        {MVSettingZoomedEyedropperKey, false},
        {MVSettingDocumentAutosavingPeriod, 5},
        {MVSettingDocumentAutosavingInteractionBased, true},
        {MVSettingSquareLayerThumbnailsKey, false},
        {MVSettingClipThumbnailsToDocBoundsKey, false},
        {MVSettingEyedropperDelayKey, 0.4},
        {MVSettingOVStarsKey, -1},
        {MVSettingDrawDistance1Key, 0.0},
        {MVSettingDrawDistance2Key, 0.0},
        {MVSettingWriteReviewKey, false},
        {MVSettingsExportCount, 0},
    });
}

// Called unconditionally by registerDefaults, so these values apply on every platform the program
// runs on. A new key needs an entry in just one of the two sets.
void MVSettings::registerDefaultsIOS() {
    defaults()->registerDefaults(QVariantMap{
        {MVSettingStorageOptionChosenKey, false},
        {MVSettingStorageOptionUseiCloudKey, false},
        {MVSettingStorageOptioniCloudAvailableAlertPresentedKey, false},
        {MVSettingLastActiveDocumentBeingOpenedKey, false},
        {MVSettingFileSortingOrderKey, 0},
        {MVSettingMultitouchCanvasRotationKey, true},
        {MVSettingCanvasRotationThresholdKey, false},
        {MVSettingTwoFingerUndoInPencilModeAllowedKey, false},
        {MVSettingTwoFingerZoomInPencilModeAllowedKey, true},
        {MVSettingEyedropperOffsetKey, true},
        {MVSettingEyedropperPencilOffsetKey, false},
        {MVSettingColorsVisibleKey, true},
        {MVSettingGroupToolsKey, true},
        {MVSettingRulersVisibleKey, false},
        {MVSetting3dTouchPressureKey, false},
        {MVSettingEyedropperPencilDelayKey, 0.4},
        {MVSettingPencilMinPressureKey, 0.0},
        {MVSettingPencilMaxPressureKey, 100.0},
        {MVSettingPencilForceForMinPressureKey, 0.0},
        {MVSettingPencilForceForMaxPressureKey, 25.0},
        {MVSettingShowCursorKey, false},
        {MVSettingDrawingOffsetKey, false},
        {MVSettingDrawingOffsetXKey, 0.0},
        {MVSettingDrawingOffsetYKey, 80.0},
        {MVSettingEyedropperOffsetXKey, 0.0},
        {MVSettingEyedropperOffsetYKey, 80.0},
        {MVSettingShowRedoKey, false},
        {MVSettingShowFingerTouchesKey, false},
    });
}

// The lock covers both the test and the creation, so two threads asking at once get the same
// object.
std::shared_ptr<MVSettings> MVSettings::sharedInstance() {
    std::lock_guard<std::mutex> lock(sharedMutex);
    // The constructor runs with the mutex held, and std::mutex is not recursive. Nothing reached
    // from buildProperties, the preset manager included, may call sharedInstance on this thread,
    // or it would block forever.
    if (!sharedSettings) sharedSettings = std::shared_ptr<MVSettings>(new MVSettings());
    return sharedSettings;
}

// Drops the shared object, and the next sharedInstance call builds a new one with fresh
// properties. Stored settings are untouched.
void MVSettings::resetSharedInstance() {
    // Declared before the lock so that it is destroyed after it. If this was the last reference,
    // the old object is then destroyed with the mutex already released, and its cleanup may take
    // the lock again.
    std::shared_ptr<MVSettings> old;
    std::lock_guard<std::mutex> lock(sharedMutex);
    old.swap(sharedSettings);
}

// properties_ is set in the initialiser list because buildProperties adds to it at once.
MVSettings::MVSettings() : properties_(KivProperties::properties()) { buildProperties(); }

// Sets up the single property this class defines. It ranges over the whole numbers 0 to 4 and
// starts at 0, with a conversion factor of 1.
void MVSettings::buildProperties() {
    const auto units = KivProperty::property();
    units->setTitle(QStringLiteral("Units"));
    units->setMinimumValue(0);
    units->setMaximumValueQuiet(4);
    units->setConversionFactor(1);
    units->setDefaultValue(0);
    // Fetching the container brings in the preset manager, so creating the first MVSettings
    // depends on that manager being able to start.
    units->setDataObj(KivPresetManager::sharedInstance()->unitsContainer());
    // Added once fully set up, so the collection does not receive a half-configured property. The
    // text is the name it is registered under.
    properties_->addProperty(units, QStringLiteral("units"));
}

// Runs the handler on every call, not just at the first launch, and tells it which case applies.
// The flag's default of true comes from registerDefaultsALL, so the defaults must be registered
// first.
void MVSettings::runHandlerOnFirstLaunch(const std::function<void(bool firstLaunch)>& handler) {
    const bool firstLaunch = boolForKey(MVSettingFirstLaunchKey);
    // Cleared before the handler runs, so a nested call from the handler gets false, and a handler
    // that throws does not make the next launch count as the first. The flag is cleared even when
    // the handler is empty.
    if (firstLaunch) setBool(false, MVSettingFirstLaunchKey);
    if (handler) handler(firstLaunch);
}
