#pragma once

#include <QSize>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class KivProperties;

// The application's settings keys. Each is spelt as the text it stands for;
// the defaults are registered by MVSettings::registerDefaults().
extern const QString MVSettingFirstLaunchKey;
extern const QString MVSettingIntroductionCompletedKey;
extern const QString MVSettingShowDraggingInfoKey;
extern const QString MVSettingCountDraggingInfoKey;
extern const QString MVSettingVideoRecordingKey;
extern const QString MVSettingNewImageWidth;
extern const QString MVSettingNewImageHeight;
extern const QString MVSettingNewImageResolution;
extern const QString MVSettingNewImageBackground;
extern const QString MVSettingShowMidPointsInGradientEditor;
extern const QString MVSettingCurrentIndexInToolPacksKey;
extern const QString MVSettingPresetGroupSourceIdentsKey;
extern const QString MVSettingBrushGroupIdentForToolKey;
extern const QString MVSettingColorEditorViewKey;
extern const QString MVSettingColorEditorSlidersKey;
extern const QString MVSettingBrushEditorViewKey;
extern const QString MVSettingBrushEditorThumbnailKey;
extern const QString MVSettingGradientEditorViewKey;
extern const QString MVSettingImageEditorViewKey;
extern const QString MVSettingSelectionMovingKey;
extern const QString MVSettingSeparatedEraserColorKey;
extern const QString MVSettingUndoStepsKey;
extern const QString MVSettingZoomedEyedropperKey;
extern const QString MVSettingDocumentAutosavingPeriod;
extern const QString MVSettingDocumentAutosavingInteractionBased;
extern const QString MVSettingSquareLayerThumbnailsKey;
extern const QString MVSettingClipThumbnailsToDocBoundsKey;
extern const QString MVSettingEyedropperDelayKey;
extern const QString MVSettingOVStarsKey;
extern const QString MVSettingDrawDistance1Key;
extern const QString MVSettingDrawDistance2Key;
extern const QString MVSettingWriteReviewKey;
extern const QString MVSettingsExportCount;
extern const QString MVSettingStorageOptionChosenKey;
extern const QString MVSettingStorageOptionUseiCloudKey;
extern const QString MVSettingStorageOptioniCloudAvailableAlertPresentedKey;
extern const QString MVSettingLastActiveDocumentBeingOpenedKey;
extern const QString MVSettingFileSortingOrderKey;
extern const QString MVSettingMultitouchCanvasRotationKey;
extern const QString MVSettingCanvasRotationThresholdKey;
extern const QString MVSettingTwoFingerUndoInPencilModeAllowedKey;
extern const QString MVSettingTwoFingerZoomInPencilModeAllowedKey;
extern const QString MVSettingEyedropperOffsetKey;
extern const QString MVSettingEyedropperPencilOffsetKey;
extern const QString MVSettingColorsVisibleKey;
extern const QString MVSettingGroupToolsKey;
extern const QString MVSettingRulersVisibleKey;
extern const QString MVSetting3dTouchPressureKey;
extern const QString MVSettingEyedropperPencilDelayKey;
extern const QString MVSettingPencilMinPressureKey;
extern const QString MVSettingPencilMaxPressureKey;
extern const QString MVSettingPencilForceForMinPressureKey;
extern const QString MVSettingPencilForceForMaxPressureKey;
extern const QString MVSettingShowCursorKey;
extern const QString MVSettingDrawingOffsetKey;
extern const QString MVSettingDrawingOffsetXKey;
extern const QString MVSettingDrawingOffsetYKey;
extern const QString MVSettingEyedropperOffsetXKey;
extern const QString MVSettingEyedropperOffsetYKey;
extern const QString MVSettingShowRedoKey;
extern const QString MVSettingShowFingerTouchesKey;
extern const QString MVSettingLastActiveDocumentKey;
extern const QString MVSettingFirstDateReviewKey;
extern const QString MVSettingOVRateActionDateKey;
extern const QString MVSettingUbiquityIdentityTokenKey;
// The folder the user's sync tool keeps in step, which stands for the cloud
// account; empty for the default folder.
extern const QString MVSettingCloudFolderKey;

// The application's store of user settings: typed accessors over the standard
// user defaults, the registration of every default at launch and the
// first-launch test. Settings are read at each use and never cached, so a
// changed preference takes effect at its next use. The engine reads the same
// keys by name from the standard user defaults.
//
// The one instance holds the in-memory display unit of the rulers, the
// property "units" (0 pixels, 1 inches, 2 centimetres, 3 millimetres,
// 4 points), which starts at 0 in every process and is never stored.
class MVSettings {
public:
    MVSettings(const MVSettings&) = delete;
    MVSettings& operator=(const MVSettings&) = delete;

    static bool boolForKey(const QString& key);
    static void setBool(bool value, const QString& forKey);
    static qint32 integerForKey(const QString& key);
    static void setInteger(qint32 value, const QString& forKey);
    static float floatForKey(const QString& key);
    static void setFloat(float value, const QString& forKey);
    // The dictionary under the key; none when there is no dictionary.
    static std::optional<QVariantMap> dictionaryForKey(const QString& key);
    // A copy to change and store back with setDictionary(); none when absent.
    static std::optional<QVariantMap> mutableDictionaryForKey(const QString& key) { return dictionaryForKey(key); }
    static void setDictionary(const QVariantMap& dictionary, const QString& forKey);
    static QVariant objectForKey(const QString& key);
    // An invalid value removes the stored one.
    static void setObject(const QVariant& value, const QString& forKey);
    static void removeObjectForKey(const QString& key);

    // Registers every default; at launch, before the engine's defaults.
    static void registerDefaults();
    static void registerDefaultsALL();
    static void registerDefaultsIOS();

    // The main screen's size in pixels, the size of a new image by default.
    static QSize screenPixelSize();

    static std::shared_ptr<MVSettings> sharedInstance();
    // Drops the instance (and with it the display unit); for tests.
    static void resetSharedInstance();

    std::shared_ptr<KivProperties> properties() const { return properties_; }

    // Calls `handler` (when given) with whether this is the first launch of the
    // installation: YES exactly once. The flag is cleared before the call.
    void runHandlerOnFirstLaunch(const std::function<void(bool firstLaunch)>& handler);

private:
    MVSettings();
    void buildProperties();

    std::shared_ptr<KivProperties> properties_;
};
