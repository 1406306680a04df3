/*
 * Holds the parameters of an image about to be created and keeps them in one property set.
 * Creation fills the set with a starting size taken from the clipboard, the active document or the
 * screen, and only then attaches the delegate. Choosing a preset looks its number up in a table
 * and writes resolution, units and lengths into the same set. The finished choice is read back as
 * a dictionary with the lengths in pixels. Property changes do not apply a preset by themselves
 * here: updatePropertiesFromPreset has to be called for that.
 */
#include "engine/document/KivNewImage.h"

#include "engine/document/KivImage3.h"
#include "engine/properties/KivActiveImage.h"
#include "engine/properties/KivPresetItem.h"
#include "engine/properties/KivPresetKeyNumberGroup.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivUnitProcessor.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/MainScreen.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <tuple>
#include <utility>

const QString KivNewImage::UntitledName = QStringLiteral("Untitled");
const QString KivNewImage::ObjectDidChangeNotification = QStringLiteral("KivPropertiesObjectDidChange");

namespace {

const QString kBackgroundSettingKey = QStringLiteral("MVSettingNewImageBackground");

// Null both when there is no active image and when the active one is not a KivImage3, so callers
// need a single test.
std::shared_ptr<KivImage3> activeImage() {
    return std::dynamic_pointer_cast<KivImage3>(KivActiveImage::activeImage());
}

// An image without a property set counts as 72.
int activeResolution(const KivImage3& image) {
    return image.properties() ? image.properties()->integerForKey(QStringLiteral("resolution")) : 72;
}

// The given value serves as both default and starting value. A caller that wants them to differ,
// as the background does, sets the value again afterwards.
std::shared_ptr<KivProperty> parameter(const QString& title, float minimum, float maximum, float value) {
    const auto p = KivProperty::property();
    p->setTitle(title);
    p->setMinimumValue(minimum);
    p->setMaximumValueQuiet(maximum);
    p->setConversionFactor(1);
    p->setDefaultValue(value);
    p->setValueQuiet(value);
    return p;
}

}  // namespace

// Setup runs after the shared pointer owns the object, because weak_from_this() gives an empty
// pointer in a constructor, and both the swap action and the delegate are registered with it.
std::shared_ptr<KivNewImage> KivNewImage::init() {
    std::shared_ptr<KivNewImage> image(new KivNewImage());
    image->commomInit();
    return image;
}

void KivNewImage::commomInit() {
    properties_ = KivProperties::properties();
    buildProperties();
    if (name_.isEmpty()) name_ = UntitledName;
    // Only now: no remembered values are put back for these keys.
    properties_->setDelegate(weak_from_this());
}

// --- Device and clipboard -----------------------------------------------------------------

int KivNewImage::deviceWidth() {
    // Qt reports the screen size in device-independent pixels, so the scale turns it into physical
    // ones: a width of 1440 at scale 2 gives 2880. Without a screen the device counts as 1024 by
    // 768.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<int>(screen->size().width() * MainScreen::scale()) : 1024;
}

int KivNewImage::deviceHeight() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<int>(screen->size().height() * MainScreen::scale()) : 768;
}

// Scales with the screen in the same way as the size: 72 at scale 1, 144 at scale 2.
int KivNewImage::deviceResolution() { return static_cast<int>(72.0 * MainScreen::scale()); }

QSize KivNewImage::clipboardImageSize() {
    // The clipboard needs a QGuiApplication. With no application object, or a plain
    // QCoreApplication, the result is a default QSize, which isEmpty() reports as empty, just as
    // for a clipboard without an image.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QImage image = clipboard ? clipboard->image() : QImage();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
    return image.size();
}

bool KivNewImage::canSelectClipboardPreset() { return !clipboardImageSize().isEmpty(); }

bool KivNewImage::canSelectCurrentDocumentPreset() { return activeImage() != nullptr; }

// --- Parameters ---------------------------------------------------------------------------

void KivNewImage::buildProperties() {
    updatePresetsEnabled();
    properties_->addAction(QStringLiteral("swapWidthHeight"), weak_from_this());

    // The initial size: the clipboard image, else the active document, else this device.
    int preset = PresetThisDevice;
    // These device values stand unless one of the two branches below replaces them. With a 640 by
    // 480 image on the clipboard and a document open, the clipboard wins: the size becomes 640 by
    // 480 and the resolution 72.
    int width = deviceWidth();
    int height = deviceHeight();
    int resolution = deviceResolution();
    if (const QSize clipboard = clipboardImageSize(); !clipboard.isEmpty()) {
        preset = PresetClipboard;
        width = clipboard.width();
        height = clipboard.height();
        resolution = 72;
    } else if (const auto image = activeImage()) {
        preset = PresetCurrentDocument;
        width = static_cast<int>(image->size().width);
        height = static_cast<int>(image->size().height);
        resolution = activeResolution(*image);
    }
    const auto manager = KivPresetManager::sharedInstance();
    const float maximumSide = static_cast<float>(KivStorageManager::sharedInstance().maxImageSize());

    const auto presetProperty = parameter(QStringLiteral("Preset"), 1, 10000, static_cast<float>(preset));
    presetProperty->setSave(false);
    presetProperty->setDataObj(manager->imageSizesContainer());
    properties_->addProperty(presetProperty, QStringLiteral("preset"));

    // Width and height differ only in key, title and value. Both start in pixels, matching the
    // pixel sizes gathered above, and a storage limit that is not positive gives way to 1e9 as the
    // maximum.
    for (const auto& [key, title, value] : {std::tuple{QStringLiteral("width"), QStringLiteral("Width"), width},
                                            std::tuple{QStringLiteral("height"), QStringLiteral("Height"), height}}) {
        const auto length = parameter(title, 1, maximumSide > 0 ? maximumSide : 1e9f, static_cast<float>(value));
        length->setIncrementStep(1);
        length->setSliderHidden(true);
        length->setUnitProcessor(KivUnitProcessor::initWithType(KivUnitTypeLengthInChosenUnit));
        length->setDefaultUnit(KivUnitPixel);
        length->setDisplayUnit(KivUnitPixel);
        properties_->addProperty(length, key);
    }

    const auto units = parameter(QStringLiteral("Units"), 0, 4, 0);
    units->setDataObj(manager->unitsContainer());
    properties_->addProperty(units, QStringLiteral("units"));

    const auto resolutionProperty = parameter(QStringLiteral("Resolution"), 1, 5000, static_cast<float>(resolution));
    resolutionProperty->setIncrementStep(1);
    properties_->addProperty(resolutionProperty, QStringLiteral("resolution"));

    const QVariant storedBackground = UserDefaults::standardUserDefaults()->objectForKey(kBackgroundSettingKey);
    // The default is white; the value starts as the background of the last new image.
    const auto background = parameter(QStringLiteral("Background"), 1, 5, static_cast<float>(defaultBackground()));
    // The validity test matters: a missing setting would convert to 0, below the minimum of 1. The
    // quiet set changes the value alone and leaves the default as it was.
    if (storedBackground.isValid()) background->setValueQuiet(static_cast<float>(storedBackground.toInt()));
    background->setSave(false);
    background->setDataObj(manager->backgroundTypesContainer());
    properties_->addProperty(background, QStringLiteral("background"));

    const auto keyboardUnit = parameter(QStringLiteral("ios Keyboard Unit"), 0, 7, 0);
    keyboardUnit->setSave(false);
    keyboardUnit->setDataObj(manager->unitsContainer());
    properties_->addProperty(keyboardUnit, QStringLiteral("iosKeyboardUnit"));
}

// Enables the clipboard and current-document items according to what is available at this moment;
// later changes need another call. The items belong to the shared preset manager, and only its
// current group is touched, provided it is a number group.
void KivNewImage::updatePresetsEnabled() {
    const auto container = KivPresetManager::sharedInstance()->imageSizesContainer();
    const auto group = std::dynamic_pointer_cast<KivPresetKeyNumberGroup>(container ? container->currentGroup() : nullptr);
    if (!group) return;
    if (const auto clipboard = group->itemForIntValue(PresetClipboard))
        clipboard->setEnabled(canSelectClipboardPreset());
    if (const auto current = group->itemForIntValue(PresetCurrentDocument))
        current->setEnabled(canSelectCurrentDocumentPreset());
}

// Built afresh on each call, since the document, device and clipboard entries follow the present
// state. Each entry holds width, height, their unit and the resolution. The document and clipboard
// entries exist even without a source, with the default size at 72, so looking them up still
// succeeds.
std::map<int, KivNewImage::PresetSize> KivNewImage::presetDict() const {
    std::map<int, PresetSize> table;
    const double defaultW = defaultWidth();
    const double defaultH = defaultHeight();
    if (const auto image = activeImage()) {
        table[PresetCurrentDocument] = {image->size().width, image->size().height, KivUnitPixel,
                                        static_cast<double>(activeResolution(*image))};
    } else {
        table[PresetCurrentDocument] = {defaultW, defaultH, KivUnitPixel, 72};
    }
    table[PresetThisDevice] = {static_cast<double>(deviceWidth()), static_cast<double>(deviceHeight()), KivUnitPixel,
                               static_cast<double>(deviceResolution())};
    const QSize clipboard = clipboardImageSize();
    table[PresetClipboard] = clipboard.isEmpty() ? PresetSize{defaultW, defaultH, KivUnitPixel, 72}
                                                 : PresetSize{static_cast<double>(clipboard.width()),
                                                              static_cast<double>(clipboard.height()), KivUnitPixel, 72};
    const auto px = [](double w, double h) { return PresetSize{w, h, KivUnitPixel, 72}; };
    // Inch and millimeter sizes stay in their own unit with a resolution of 300. Entry 11, 4 by 6
    // inches, therefore stands for 1200 by 1800 pixels.
    const auto in = [](double w, double h) { return PresetSize{w, h, KivUnitInch, 300}; };
    const auto mm = [](double w, double h) { return PresetSize{w, h, KivUnitMillimeter, 300}; };
    table[4] = px(800, 600);
    table[5] = px(1024, 768);
    table[6] = px(1280, 720);
    table[7] = px(1600, 1200);
    table[8] = px(1920, 1080);
    table[9] = px(3840, 2160);
    table[10] = in(2, 3);
    table[11] = in(4, 6);
    table[12] = in(5, 7);
    table[13] = in(8, 10);
    table[14] = px(128, 128);
    table[15] = px(256, 256);
    table[16] = px(512, 512);
    table[17] = px(1024, 1024);
    table[18] = mm(297, 420);
    table[19] = mm(210, 297);
    table[20] = mm(148, 210);
    // Letter and Legal paper are 8.5 inches wide.
    table[21] = in(8.5, 11);
    table[22] = in(8.5, 14);
    table[23] = in(11, 17);
    return table;
}

// A number without a table entry reads as pixels.
KivUnit KivNewImage::unitForPreset(int preset) const {
    const auto table = presetDict();
    const auto found = table.find(preset);
    return found == table.end() ? KivUnitPixel : found->second.unit;
}

// Copies a preset into the properties. The custom preset and unknown numbers leave them untouched,
// so sizes typed by hand survive. Preset 21, for example, sets resolution 300, the inch unit,
// width 8.5 and height 11.
void KivNewImage::updatePropertiesFromPreset(int preset) {
    if (preset == PresetCustom) return;
    const auto table = presetDict();
    const auto found = table.find(preset);
    if (found == table.end()) return;
    const PresetSize& size = found->second;
    properties_->setInteger(static_cast<int>(size.resolution), QStringLiteral("resolution"));
    properties_->setInteger(static_cast<int>(size.unit), QStringLiteral("iosKeyboardUnit"));
    for (const auto& [key, value] : {std::pair{QStringLiteral("width"), size.width},
                                     std::pair{QStringLiteral("height"), size.height}}) {
        // The lengths are shown and entered in the preset's unit from now on.
        properties_->setDisplayUnit(size.unit, key);
        // The unit is set before the number because the table's value is expressed in that unit.
        properties_->setCurrentUnit(size.unit, key);
        // Stored as a float, since an integer would cut 8.5 inches down to 8.
        properties_->setFloat(static_cast<float>(value), key);
    }
}

// Both sides are read before either is written; otherwise the second write would copy the new
// width back and make the sides equal.
void KivNewImage::swapWidthHeight() {
    const int width = properties_->integerForKey(QStringLiteral("width"));
    const int height = properties_->integerForKey(QStringLiteral("height"));
    properties_->setInteger(height, QStringLiteral("width"));
    properties_->setInteger(width, QStringLiteral("height"));
}

// Lengths are exported in pixels whatever unit they are shown in, so 2 inches at 300 per inch come
// out as 600. Resolution and background are plain numbers and are read without conversion.
QVariantMap KivNewImage::dictFromProperties() const {
    QVariantMap preset{
        {QStringLiteral("MVDocumentPresetWidth"), properties_->integerPixelsForKey(QStringLiteral("width"))},
        {QStringLiteral("MVDocumentPresetHeight"), properties_->integerPixelsForKey(QStringLiteral("height"))},
        {QStringLiteral("MVDocumentPresetResolution"), properties_->integerForKey(QStringLiteral("resolution"))},
        {QStringLiteral("MVDocumentPresetBackground"), properties_->integerForKey(QStringLiteral("background"))}};
    // Only a null name is left out; an empty one is still written.
    if (!name_.isNull()) preset.insert(QStringLiteral("MVDocumentPresetName"), name_);
    return preset;
}

// Setting the same name again posts no notification.
void KivNewImage::setName(const QString& name) {
    if (name == name_) return;
    name_ = name;
    objectChanged(QStringLiteral("name"));
}

// Posts with the property set as the sender, not this object, so observers that filter by sender
// must use the set. The key is not passed on, and nothing is posted while the set is missing or
// has its notifications turned off.
void KivNewImage::objectChanged(const QString&) {
    if (!properties_ || !properties_->areNotificationsEnabled()) return;
    NotificationCenter::defaultCenter()->postNotificationName(ObjectDidChangeNotification, properties_.get());
}

void KivNewImage::propertyChanged(const std::optional<QString>&) {}

// The name must match the one buildProperties registers with addAction; any other action is
// ignored.
void KivNewImage::performAction(const QString& actionName) {
    if (actionName == QStringLiteral("swapWidthHeight")) swapWidthHeight();
}
