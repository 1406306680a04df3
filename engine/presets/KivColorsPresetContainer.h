#pragma once

#include "engine/properties/KivLibraryPresetContainer.h"

#include <QByteArray>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>

class KivColorPresetItem;
class KivToolInterface;

// The colours library ("Colors"). Besides what every library does it is the
// way a picked colour reaches the tools: every tool that uses a colour gets one
// shared copy of it (with the separate eraser colour on, the eraser keeps its
// own), the equal colour of the current group is selected for them, and the
// colour is recorded among the ten recent colours. It imports ACO and ASE
// swatch files through an installed reader, and builds the default group of
// 56 colours.
class KivColorsPresetContainer : public KivLibraryPresetContainer {
public:
    // Application setting: whether the eraser keeps a colour of its own (default off).
    static const QString SeparatedEraserColorKey;  // "MVSettingSeparatedEraserColorKey"
    static constexpr int kMaxRecentColors = 10;

    KivColorsPresetContainer();

    // Registers the colour item class and the settings' defaults, and installs
    // the colours library in the preset manager.
    static void registerColorsLibrary();
    // The installed colours library, made on first use; none when another
    // container stands for the colours.
    static std::shared_ptr<KivColorsPresetContainer> shared();

    std::shared_ptr<KivPresetGroup> groupWithURL(const QUrl& url) const override;
    std::shared_ptr<KivPresetGroup> emptyGroupWithURL(const QUrl& url) const override;
    QString itemName() const override { return QStringLiteral("Color"); }
    QString importLabel() const override { return QStringLiteral("Import ACO/ASE/Morvessan"); }
    bool canBeSlow() const override { return true; }
    std::optional<QStringList> importDocumentTypes() const override;

    // The default group: the 22 named colours, their 17 pastel and 17 dark variants.
    void createDefaultGroupAtURL(const QUrl& url) override;
    void createMorvessanCrayonsAtURL(const QUrl& url);
    // 12 greys and 300 colours over hue, saturation and value.
    void createRGBSpectrumAtURL(const QUrl& url);

    // A file of the library's own extension is read as a group file; "aco" and
    // "ase" files through the installed swatch reader into the current group
    // (replacing its colours without `append`). A file that cannot be read or
    // is empty reports an error; one that gives no colour leaves the group as it
    // was; colours the reader refused are named in an error after the others
    // are imported. Without a reader the file goes to the registered importer of its
    // extension, which reports that none reads it.
    void importWithURL(const QUrl& url, bool append, Completion completion) override;

    // The swatch dictionaries of an ACO or ASE file's contents ("colorModel",
    // "valueType", "w" ... "z", "name"), by the lower-case extension; the
    // formats area installs it. The reader adds to `refused` the name of each
    // colour it left out for a value it cannot take; the import then imports
    // the others and reports those by name.
    using SwatchReader =
        std::function<QVariantList(const QByteArray& data, const QString& extension, QStringList* refused)>;
    static void setSwatchReader(SwatchReader reader);

    // Whether a tool keeps a colour apart from the others (the eraser); the
    // tools area installs the test. Without one no tool does.
    using SeparatedColorTest = std::function<bool(const KivToolInterface& tool)>;
    static void setSeparatedColorTest(SeparatedColorTest test);

    // Colours into the tools ---------------------------------------------------------------
    // What the colour panels and the eyedropper call: `setColorInAllTools`.
    std::shared_ptr<KivColorPresetItem> setColorInCurrentTool(const std::shared_ptr<KivColorPresetItem>& color);
    // Gives one copy of the colour to every tool that uses a colour (but those
    // that hold this very colour, and with the separate eraser colour on, only
    // the tools on the active tool's side), selects the equal group item for
    // them and records the colour as recent. The copy, or none when nothing
    // changed (always none while a tool gesture runs).
    std::shared_ptr<KivColorPresetItem> setColorInAllTools(const std::shared_ptr<KivColorPresetItem>& color);
    // After the active tool's colour was edited in place: brings the other tools
    // in step when the paint tool and the eraser no longer share (or no longer
    // keep apart) their colours as the setting asks. The colour to use from now on.
    std::shared_ptr<KivColorPresetItem> updateColorInOtherToolsIfNecessary(
        const std::shared_ptr<KivColorPresetItem>& color);
    // The first item of the current group equal to the colour in every respect,
    // else the first with the same stored red, green and blue; none otherwise.
    std::shared_ptr<KivColorPresetItem> findColorItemInCurrentGroupEqualTo(const KivColorPresetItem& color);
    // The active tool's colour when it uses one, else `recentColor`.
    std::shared_ptr<KivColorPresetItem> currentColor() const;
    bool canAddCurrent() const override;
    void addCurrent() override;
    void addCurrentAfterSelectedItem() override;
    void overwriteSelected() override;

    // Recent colours -----------------------------------------------------------------------
    // The stored colours, newest first.
    QVariantList recentColors() const;
    // Stores a copy of the colour first in the list, keeping the ten newest.
    void addRecentColor(const KivColorPresetItem& color);
    // The oldest colour kept, or black when there is none.
    std::shared_ptr<KivColorPresetItem> recentColor() const;

private:
    // The import's report of the colours the reader left out, by name.
    static Error refusedColorsError(const QUrl& url, const QStringList& names);
    static std::shared_ptr<KivToolInterface> activeTool();
    static bool separatedColor(const KivToolInterface& tool);
    static std::shared_ptr<KivColorPresetItem> copyOfToolColor();
};
