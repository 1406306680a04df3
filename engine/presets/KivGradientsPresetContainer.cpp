/*
 * Supplies the gradient library: it writes the default catalogue groups, imports gradient files
 * and moves gradients between the library and the active tool. Catalogue gradients start as colour
 * tables, become stop lists with rounded positions, pass through one finishing step that sets
 * smoothing and name, and are saved through a temporary group. Imports take one of three routes,
 * chosen by file suffix and by whether a GRD reader is installed. Exchanges with the tool go
 * through deep copies, so the library and the tool do not share a gradient object. Registration
 * has to run before the preset manager can build this container.
 */
#include "engine/presets/KivGradientsPresetContainer.h"

#include "engine/properties/KivColorPresetItem.h"
#include "engine/presets/KivGradientColorStop.h"
#include "engine/presets/KivGradientOpacityStop.h"
#include "engine/presets/KivGradientPresetItem.h"
#include "engine/presets/KivGradientsPresetGroup.h"
#include "engine/presets/KivImportedFile.h"
#include "engine/presets/KivOwnGroupFileImport.h"
#include "engine/properties/KivPresetImporter.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivPropertiesQuietScope.h"
#include "engine/properties/KivToolInterface.h"
#include "engine/properties/KivToolsPresetContainer.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace {

// Key under which registerGradientsLibrary gives the preset manager the factory for this
// container.
const QString GradientsAccessor = QStringLiteral("gradientsContainer");

// Holds the one reader shared by all containers of this class. Being local to the function, it is
// constructed on first use, so setGRDReader can be called at any point of start-up. Until a reader
// is set it tests false, and importWithURL then falls back to the general importer.
KivGradientsPresetContainer::GRDReader& installedReader() {
    static KivGradientsPresetContainer::GRDReader reader;
    return reader;
}

using NamedColor = KivGradientsPresetContainer::NamedColor;

// The colours of the Basic catalogue.
const std::vector<NamedColor>& basicColors() {
    // White has to stay first: createBasicGroupAtURL starts its white-to-colour gradients at index
    // 1 to leave out a ramp from white to white.
    static const std::vector<NamedColor> colours{
        {"White", 1, 1, 1},          {"Black", 0, 0, 0},          {"Dark Grey", 0.25, 0.25, 0.25},
        {"Grey", 0.5, 0.5, 0.5},     {"Light Grey", 0.75, 0.75, 0.75}, {"Red", 0.85, 0.13, 0.13},
        {"Pink", 0.83, 0.13, 0.44},  {"Purple", 0.55, 0.16, 0.66}, {"Indigo", 0.35, 0.2, 0.68},
        {"Iris", 0.22, 0.28, 0.67},  {"Denim", 0.21, 0.39, 0.74}, {"Blue", 0.23, 0.55, 0.91},
        {"Cyan", 0.28, 0.7, 0.8},    {"Sea", 0.22, 0.57, 0.52},   {"Forest", 0.2, 0.54, 0.17},
        {"Green", 0.39, 0.69, 0.28}, {"Pistachio", 0.72, 0.81, 0.32}, {"Yellow", 0.97, 0.9, 0.33},
        {"Gold", 0.95, 0.74, 0.22},  {"Orange", 0.93, 0.59, 0.17}, {"Carrot", 0.9, 0.4, 0.25},
        {"Brown", 0.44, 0.32, 0.27},
    };
    return colours;
}

// Makes a new preset on each call, so two gradients built from the same table entry do not share a
// colour object.
std::shared_ptr<KivColorPresetItem> presetOf(const NamedColor& colour) {
    auto preset = KivColorPresetItem::colorWithRed(colour.red, colour.green, colour.blue);
    preset->setNameQuiet(colour.name);
    return preset;
}

// round(100 × part) / 100, halves away from zero, as a position.
double percentPosition(double part) { return std::round(100 * part) / 100; }

// Keeps the pairs in the order given. The gradient's initialiser does not sort either, so callers
// list positions in ascending order, and the order of two pairs at one position decides which side
// of the edge each belongs to.
KivGradientPresetItem::OpacityStops opacityStopsOf(const KivGradientsPresetContainer::Opacities& opacities) {
    KivGradientPresetItem::OpacityStops stops;
    for (const auto& [position, opacity] : opacities)
        stops.push_back(std::make_shared<KivGradientOpacityStop>(position, opacity));
    return stops;
}

// Last step of every catalogue constructor. The smooth property is stored as a float, 1 for
// splines and 0 for linear blending.
std::shared_ptr<KivGradientPresetItem> finished(std::shared_ptr<KivGradientPresetItem> gradient, bool smooth,
                                                const QString& name) {
    {
        // The inner block ends the quiet scope before the gradient is invalidated and named.
        KivPropertiesQuietScope quiet(gradient->properties(), true, true);
        gradient->properties()->setFloat(smooth ? 1.0f : 0.0f, QStringLiteral("smooth"));
    }
    // Marks the lookup table stale explicitly, so the new smooth value counts even though it was
    // set quietly.
    gradient->invalidate();
    gradient->setNameQuiet(name);
    return gradient;
}

// Spreads the colours from 0 to 1 with both ends included. Seven colours land at 0, 0.17, 0.33,
// 0.5, 0.67, 0.83 and 1.
KivGradientPresetItem::ColorStops evenColorStops(const std::vector<NamedColor>& colours) {
    KivGradientPresetItem::ColorStops stops;
    const std::size_t n = colours.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A single colour sits at 0; without this case the division would be 0 by 0.
        const double position = n == 1 ? 0 : percentPosition(double(i) / double(n - 1));
        stops.push_back(std::make_shared<KivGradientColorStop>(position, presetOf(colours[i])));
    }
    return stops;
}

// Gives each colour a flat stretch of 1/n by placing it at both ends of that stretch. With six
// colours the first runs from 0 to 0.17 and the second from 0.17 to 0.33. The end of one stripe
// and the start of the next come from the same quotient, so they round to the same position and
// form a hard edge.
KivGradientPresetItem::ColorStops stripeColorStops(const std::vector<NamedColor>& colours) {
    KivGradientPresetItem::ColorStops stops;
    const std::size_t n = colours.size();
    for (std::size_t i = 0; i < n; ++i) {
        // One preset serves both stops of the stripe, so its two ends have the same colour.
        const auto preset = presetOf(colours[i]);
        stops.push_back(std::make_shared<KivGradientColorStop>(percentPosition(double(i) / double(n)), preset));
        stops.push_back(std::make_shared<KivGradientColorStop>(percentPosition(double(i + 1) / double(n)), preset));
    }
    return stops;
}

// Opacity 1 at both ends, used by the constructors that take no opacities of their own.
const KivGradientsPresetContainer::Opacities kOpaque{{0, 1}, {1, 1}};

}  // namespace

KivGradientsPresetContainer::KivGradientsPresetContainer()
    : KivLibraryPresetContainer(Description{QStringLiteral("KivGradientsPresetContainer"), QStringLiteral("Gradients"),
                                            QStringLiteral("morvessan_gradients"),
                                            QStringLiteral("KivGradientPresetItem"),
                                            {QStringLiteral("morvessan_gradients"), QStringLiteral("grd")}}) {}

// The gradient class is registered before the factory, so it is known by the time a container is
// made. The factory itself only runs when the manager calls it.
void KivGradientsPresetContainer::registerGradientsLibrary() {
    KivGradientPresetItem::registerClass();
    KivPresetManager::registerContainerFactory(GradientsAccessor,
                                               [] { return std::make_shared<KivGradientsPresetContainer>(); });
}

// Null when the manager's gradients container is not of this class.
std::shared_ptr<KivGradientsPresetContainer> KivGradientsPresetContainer::shared() {
    return std::dynamic_pointer_cast<KivGradientsPresetContainer>(
        KivPresetManager::sharedInstance()->gradientsContainer());
}

void KivGradientsPresetContainer::setGRDReader(GRDReader reader) { installedReader() = std::move(reader); }

std::shared_ptr<KivPresetGroup> KivGradientsPresetContainer::groupWithURL(const QUrl& url) const {
    return KivPresetGroup::initWithURL<KivGradientsPresetGroup>(url, itemClass());
}

// Starting point for the catalogue builders, which fill the group and then save it as a new one.
std::shared_ptr<KivPresetGroup> KivGradientsPresetContainer::emptyGroupWithURL(const QUrl& url) const {
    return KivPresetGroup::initEmptyWithURL<KivGradientsPresetGroup>(url, itemClass());
}

std::optional<QStringList> KivGradientsPresetContainer::importDocumentTypes() const {
    return QStringList{QStringLiteral("org.morvessan.morvessan.gradients"), QStringLiteral("com.adobe.gradient")};
}

// Default groups ----------------------------------------------------------------------------------

QUrl KivGradientsPresetContainer::spectrumsURLForDefaultGroupAtURL(const QUrl& url) const {
    // The working copy's folder holds the one group in use; a second file there
    // could be taken for it, so the catalogue joins the user's groups instead.
    QString folder = QFileInfo(url.toLocalFile()).absolutePath();
    if (QDir(folder) == QDir(currentGroupFolderURL().toLocalFile())) folder = customContainersURL().toLocalFile();
    // An empty result tells createDefaultGroupAtURL to leave out the Spectrums group.
    if (folder.isEmpty()) return {};
    // Tries "Spectrums", then "Spectrums 2", "Spectrums 3" and so on until a name is free.
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? QStringLiteral("Spectrums") : QStringLiteral("Spectrums %1").arg(n);
        const QString path = QDir(folder).filePath(name + QLatin1Char('.') + fileExtension());
        // The candidate is also compared with the Basic group's own path, which might not exist on
        // disk yet. If that group were itself called "Spectrums" in this folder, the result would
        // be "Spectrums 2".
        if (!QFileInfo::exists(path) && QFileInfo(path) != QFileInfo(url.toLocalFile())) return QUrl::fromLocalFile(path);
    }
}

void KivGradientsPresetContainer::createDefaultGroupAtURL(const QUrl& url) {
    createBasicGroupAtURL(url);
    if (const QUrl spectrums = spectrumsURLForDefaultGroupAtURL(url); !spectrums.isEmpty())
        createSpectrumsGroupAtURL(spectrums);
}

// Writes 43 gradients from the 22 colours: 21 from white, then 22 from transparency, where white
// is included.
void KivGradientsPresetContainer::createBasicGroupAtURL(const QUrl& url) {
    const auto group = emptyGroupWithURL(url);
    const auto& colours = basicColors();
    for (std::size_t i = 1; i < colours.size(); ++i)
        group->addItem(gradientWhiteToColor(presetOf(colours[i]), colours[i].name));
    for (const NamedColor& colour : colours) group->addItem(gradientTransparencyToColor(presetOf(colour), colour.name));
    saveNewGroup(*group);
    // The group served only to write the file, so it is cleaned up once the save is done.
    group->cleanup();
}

void KivGradientsPresetContainer::createSpectrumsGroupAtURL(const QUrl& url) {
    const auto group = emptyGroupWithURL(url);
    const std::vector<NamedColor> rainbow{{"Red", 1, 0, 0},     {"Orange", 1, 0.5, 0},    {"Yellow", 1, 1, 0},
                                          {"Green", 0.2, 1, 0.2}, {"Blue", 0.1, 0.2, 1}, {"Indigo", 0.3, 0, 0.5},
                                          {"Violet", 0.58, 0, 0.827}};
    // Red stands at both ends, so the ramp finishes on the hue it began with.
    group->addItem(gradientOpaqueWithColors({{"Red", 1, 0, 0},
                                             {"Pink", 1, 0, 1},
                                             {"Blue", 0, 0, 1},
                                             {"Cyan", 0, 1, 1},
                                             {"Green", 0, 1, 0},
                                             {"Yellow", 1, 1, 0},
                                             {"Red", 1, 0, 0}},
                                            QStringLiteral("Hue")));
    // The doubled opacity stops put a hard edge at each end and leave everything between opaque.
    // Their order matters: with each pair swapped, the inner stops would both have opacity 0 and
    // the stripes would vanish.
    group->addItem(gradientStripesWithColors({{"Green Stripe", 0.384, 0.733, 0.278},
                                              {"Yellow Stripe", 0.988, 0.722, 0.153},
                                              {"Orange Stripe", 0.965, 0.51, 0.122},
                                              {"Red Stripe", 0.878, 0.227, 0.235},
                                              {"Purple Stripe", 0.588, 0.239, 0.592},
                                              {"Blur Stripe", 0, 0.616, 0.863}},
                                             {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, QStringLiteral("Apple Stripes")));
    group->addItem(gradientOpaqueWithColors(rainbow, QStringLiteral("Rainbow")));
    // Same colours as the Rainbow, but fading in up to 0.15 and out from 0.85.
    group->addItem(
        gradientWithColors(rainbow, {{0, 0}, {0.15, 1}, {0.85, 1}, {1, 0}}, QStringLiteral("Transparent Rainbow")));
    saveNewGroup(*group);
    group->cleanup();
}

// Catalogue constructors ------------------------------------------------------------------------------

std::shared_ptr<KivGradientPresetItem> KivGradientsPresetContainer::gradientWhiteToColor(
    std::shared_ptr<KivColorPresetItem> color, const QString& name) {
    return finished(KivGradientPresetItem::initWithColor1(KivColorPresetItem::whiteColor(), std::move(color)), true,
                    QStringLiteral("White To %1").arg(name));
}

std::shared_ptr<KivGradientPresetItem> KivGradientsPresetContainer::gradientTransparencyToColor(
    std::shared_ptr<KivColorPresetItem> color, const QString& name) {
    // Both stops hold the same colour, so only the opacity changes along the ramp and no other hue
    // mixes into the transparent part.
    return finished(KivGradientPresetItem::initWithOpacityStops(
                        opacityStopsOf({{0, 0}, {1, 1}}),
                        {std::make_shared<KivGradientColorStop>(0, color), std::make_shared<KivGradientColorStop>(1, color)}),
                    true, QStringLiteral("Transparency To %1").arg(name));
}

std::shared_ptr<KivGradientPresetItem> KivGradientsPresetContainer::gradientOpaqueWithColors(
    const std::vector<NamedColor>& colors, const QString& name) {
    return gradientWithColors(colors, kOpaque, name);
}

std::shared_ptr<KivGradientPresetItem> KivGradientsPresetContainer::gradientWithColors(
    const std::vector<NamedColor>& colors, const Opacities& opacities, const QString& name) {
    return finished(KivGradientPresetItem::initWithOpacityStops(opacityStopsOf(opacities), evenColorStops(colors)), true,
                    name);
}

std::shared_ptr<KivGradientPresetItem> KivGradientsPresetContainer::gradientStripesWithColors(
    const std::vector<NamedColor>& colors, const Opacities& opacities, const QString& name) {
    // Smoothing is off, so the table is built linearly. Each stripe lies between two stops of
    // equal colour and stays flat.
    return finished(KivGradientPresetItem::initWithOpacityStops(opacityStopsOf(opacities), stripeColorStops(colors)),
                    false, name);
}

std::shared_ptr<KivGradientPresetItem> KivGradientsPresetContainer::gradientOpaqueStripesWithColors(
    const std::vector<NamedColor>& colors, const QString& name) {
    return gradientStripesWithColors(colors, kOpaque, name);
}

// Import ------------------------------------------------------------------------------------------------

void KivGradientsPresetContainer::importWithURL(const QUrl& url, bool append, Completion completion) {
    // The suffix is compared in lower case, so capitals in a file name do not change the route.
    if (QFileInfo(url.fileName()).suffix().toLower() == fileExtension()) {
        KivOwnGroupFileImport::importWithURL(*this, url, append, std::move(completion));
        return;
    }
    const GRDReader reader = installedReader();
    if (!reader) {
        KivPresetImporter::dispatch(*this, url, append, completion);
        return;
    }
    Error error;
    // Reading the contents first lets an unreadable or empty file end here, before
    // prepareToImportWithURL is called.
    if (KivImportedFile::readContents(url, &error).isEmpty()) {
        if (completion) completion(error);
        return;
    }
    const QVariantList gradients = reader(url);
    prepareToImportWithURL(url);
    // Fetched after the preparation, so the gradients go into whichever group that step leaves
    // current.
    const auto group = std::dynamic_pointer_cast<KivGradientsPresetGroup>(currentGroup());
    // A file that gives no gradient leaves the group as it was.
    if (group && group->addItemsFromArrayGRD(gradients) > 0) finishImportWithAppend(append);
    if (completion) completion(Error());
}

// The active tool -----------------------------------------------------------------------------------------

std::shared_ptr<KivToolInterface> KivGradientsPresetContainer::activeTool() {
    // Asks only for a tools container that already exists. Callers have to expect null, both
    // without a container and without an active tool.
    const auto tools = KivPresetManager::sharedInstance()->existingToolsContainer();
    return tools ? tools->activeTool() : nullptr;
}

std::shared_ptr<KivGradientPresetItem> KivGradientsPresetContainer::setGradientInCurrentTool(
    const std::shared_ptr<KivGradientPresetItem>& gradient) {
    const auto tool = activeTool();
    // Compares object identity, not content: an equal gradient in another object is still set.
    // Null tells the caller that nothing was changed.
    if (!gradient || !tool || !tool->needsGradient() || tool->gradient() == gradient) return nullptr;
    // Selects the library's own item, since the copy made next is not part of the group.
    if (const auto group = currentGroup()) group->selectItem(gradient);
    // The tool receives a copy, so editing its stops leaves the library item as it was.
    tool->setGradient(gradient->copyGradient());
    // Read back from the tool, so the caller gets the object the tool now holds, or null if that
    // is another kind of gradient.
    return std::dynamic_pointer_cast<KivGradientPresetItem>(tool->gradient());
}

// Returns the tool's own gradient, not a copy, so edits to it act on the tool directly.
std::shared_ptr<KivGradientPresetItem> KivGradientsPresetContainer::currentGradient() const {
    const auto tool = activeTool();
    if (!tool || !tool->needsGradient()) return nullptr;
    return std::dynamic_pointer_cast<KivGradientPresetItem>(tool->gradient());
}

bool KivGradientsPresetContainer::canAddCurrent() const {
    const auto tool = activeTool();
    return tool && tool->needsGradient();
}

// Common source for adding and overwriting. It gives null without a tool or when the tool's
// gradient is missing or of another class, and the three methods below then do nothing. The copy
// has its stops sorted.
std::shared_ptr<KivGradientPresetItem> KivGradientsPresetContainer::copyOfToolGradient() {
    const auto tool = activeTool();
    const auto gradient = tool ? std::dynamic_pointer_cast<KivGradientPresetItem>(tool->gradient()) : nullptr;
    return gradient ? gradient->copyGradient() : nullptr;
}

void KivGradientsPresetContainer::addCurrent() {
    if (const auto gradient = copyOfToolGradient()) currentGroup()->addItem(gradient);
}

void KivGradientsPresetContainer::addCurrentAfterSelectedItem() {
    if (const auto gradient = copyOfToolGradient()) currentGroup()->addItemAfterSelectedItem(gradient);
}

void KivGradientsPresetContainer::overwriteSelected() {
    if (const auto gradient = copyOfToolGradient()) overwriteSelectedWithItem(gradient);
}
