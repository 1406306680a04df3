#pragma once

#include "engine/properties/KivLibraryPresetContainer.h"

#include <QVariantList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class KivColorPresetItem;
class KivGradientPresetItem;
class KivToolInterface;

// The gradients library ("Gradients"). Besides what every library does it
// hands gradients to the active tool and tells which gradient the tool holds,
// imports GRD files through an installed reader, and builds the default
// gradients: the Basic catalogue (43 gradients) and the Spectrums catalogue (4).
class KivGradientsPresetContainer : public KivLibraryPresetContainer {
public:
    // One colour of a catalogue: a name and red, green and blue from 0 to 1.
    struct NamedColor {
        QString name;
        double red, green, blue;
    };
    // (position, opacity) pairs.
    using Opacities = std::vector<std::pair<double, double>>;

    KivGradientsPresetContainer();

    // Registers the gradient item class (and the default gradient of the
    // gradient fill) and installs the gradients library in the preset manager.
    static void registerGradientsLibrary();
    // The installed gradients library, made on first use; none when another
    // container stands for the gradients.
    static std::shared_ptr<KivGradientsPresetContainer> shared();

    std::shared_ptr<KivPresetGroup> groupWithURL(const QUrl& url) const override;
    std::shared_ptr<KivPresetGroup> emptyGroupWithURL(const QUrl& url) const override;
    QString itemName() const override { return QStringLiteral("Gradient"); }
    QString importLabel() const override { return QStringLiteral("Import GRD/Morvessan"); }
    qint64 preferredViewMode() const override { return 1; }
    bool canBeSlow() const override { return true; }
    std::optional<QStringList> importDocumentTypes() const override;

    // The Basic catalogue at the URL, and the Spectrums catalogue as a group
    // file of its own beside it (in the user's groups when the URL is the
    // working copy), never over an existing file.
    void createDefaultGroupAtURL(const QUrl& url) override;
    void createBasicGroupAtURL(const QUrl& url);
    void createSpectrumsGroupAtURL(const QUrl& url);

    // A file of the library's own extension is read as a group file; any other
    // as a GRD file through the installed reader into the current group
    // (replacing its gradients without `append`). A file that cannot be read or
    // is empty reports an error; one that gives no gradient leaves the group as
    // it was. Without a reader the file goes to the registered importer of its
    // extension, which reports that none reads it.
    void importWithURL(const QUrl& url, bool append, Completion completion) override;

    // The gradient dictionaries of a GRD file ("version", "name", "smoothness",
    // "colorStops", "transparencyStops"); the formats area installs it.
    using GRDReader = std::function<QVariantList(const QUrl& url)>;
    static void setGRDReader(GRDReader reader);

    // The active tool --------------------------------------------------------------------------
    // Selects the gradient in the current group and gives the active tool a copy
    // of it; the tool's new gradient, or none when the tool needs no gradient or
    // already holds this very gradient.
    std::shared_ptr<KivGradientPresetItem> setGradientInCurrentTool(const std::shared_ptr<KivGradientPresetItem>& gradient);
    // The active tool's gradient when it needs one, else none.
    std::shared_ptr<KivGradientPresetItem> currentGradient() const;
    bool canAddCurrent() const override;
    void addCurrent() override;
    void addCurrentAfterSelectedItem() override;
    void overwriteSelected() override;

    // Catalogue constructors; every stop's midpoint is 0.5 ----------------------------------
    static std::shared_ptr<KivGradientPresetItem> gradientWhiteToColor(std::shared_ptr<KivColorPresetItem> color,
                                                                       const QString& name);
    static std::shared_ptr<KivGradientPresetItem> gradientTransparencyToColor(std::shared_ptr<KivColorPresetItem> color,
                                                                              const QString& name);
    // Colour i of n at round(100 i / (n − 1)) / 100.
    static std::shared_ptr<KivGradientPresetItem> gradientOpaqueWithColors(const std::vector<NamedColor>& colors,
                                                                           const QString& name);
    static std::shared_ptr<KivGradientPresetItem> gradientWithColors(const std::vector<NamedColor>& colors,
                                                                     const Opacities& opacities, const QString& name);
    // Colour i of n from round(100 i / n) / 100 to round(100 (i + 1) / n) / 100, with hard edges.
    static std::shared_ptr<KivGradientPresetItem> gradientStripesWithColors(const std::vector<NamedColor>& colors,
                                                                            const Opacities& opacities,
                                                                            const QString& name);
    static std::shared_ptr<KivGradientPresetItem> gradientOpaqueStripesWithColors(const std::vector<NamedColor>& colors,
                                                                                  const QString& name);

private:
    static std::shared_ptr<KivToolInterface> activeTool();
    static std::shared_ptr<KivGradientPresetItem> copyOfToolGradient();
    // Where the Spectrums catalogue of a default group made at the URL goes.
    QUrl spectrumsURLForDefaultGroupAtURL(const QUrl& url) const;
};
