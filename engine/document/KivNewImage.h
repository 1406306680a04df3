#pragma once

#include "engine/properties/KivActionTarget.h"
#include "engine/properties/KivPropertiesDelegate.h"
#include "engine/properties/KivUnit.h"

#include <QSize>
#include <QString>
#include <QVariantMap>

#include <map>
#include <memory>

class KivProperties;

// The parameters of a document about to be made: its name, width, height,
// length unit, resolution and background, with the table of size presets the
// new-image dialog offers. The dialog edits the parameter set and takes the
// result as a new-document preset (dictFromProperties). Main thread only.
class KivNewImage : public KivPropertiesDelegate,
                    public KivActionTarget,
                    public std::enable_shared_from_this<KivNewImage> {
public:
    // Preset numbers with a meaning of their own.
    static constexpr int PresetCustom = 1;
    static constexpr int PresetCurrentDocument = 2;
    static constexpr int PresetClipboard = 3;
    static constexpr int PresetThisDevice = 10000;
    static const QString UntitledName;  // "Untitled"
    static const QString ObjectDidChangeNotification;  // "KivPropertiesObjectDidChange"

    // One row of the size presets: width and height in the unit, pixels per inch.
    struct PresetSize {
        double width = 0;
        double height = 0;
        KivUnit unit = KivUnitPixel;
        double resolution = 72;
    };

    static std::shared_ptr<KivNewImage> init();

    const QString& name() const { return name_; }
    // Announces the change of the object slot "name" unless the name is the same.
    void setName(const QString& name);
    const std::shared_ptr<KivProperties>& properties() const { return properties_; }

    void buildProperties();
    // Enables "Clipboard" and "Current Document" in the image-sizes list only when they apply.
    void updatePresetsEnabled();
    // Switches the lengths to the preset's unit and sets width, height and
    // resolution from it; the custom preset changes nothing.
    void updatePropertiesFromPreset(int preset);
    KivUnit unitForPreset(int preset) const;
    // Rebuilt on every call, so the rows of the clipboard, the current
    // document and this device are those of the moment.
    std::map<int, PresetSize> presetDict() const;
    void swapWidthHeight();
    // "MVDocumentPresetWidth" and "...Height" in whole pixels, "...Resolution",
    // "...Background" and, when there is a name, "MVDocumentPresetName".
    QVariantMap dictFromProperties() const;
    void objectChanged(const QString& name);
    void propertyChanged(const std::optional<QString>& key) override;
    void performAction(const QString& actionName) override;

    static bool canSelectClipboardPreset();
    static bool canSelectCurrentDocumentPreset();
    // The clipboard image's size; empty without one.
    static QSize clipboardImageSize();

    static int defaultWidth() { return deviceWidth(); }
    static int defaultHeight() { return deviceHeight(); }
    static int defaultResolution() { return deviceResolution(); }
    static int defaultBackground() { return 1; }
    // The primary screen in pixels, and 72 pixels per inch times its scale.
    static int deviceWidth();
    static int deviceHeight();
    static int deviceResolution();

private:
    KivNewImage() = default;
    void commomInit();

    QString name_;
    std::shared_ptr<KivProperties> properties_;
};
