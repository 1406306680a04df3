/*
 * Keeps the library of colour groups and carries colours between it, the tools and the list of
 * recent colours. Default groups are computed from a small table or a grid of hues; swatch files
 * come in through a reader function installed from outside, and land in the current group. A
 * chosen colour is copied once, given to the tools that should follow it, selected in the current
 * group if found there, and then recorded as recent. The tools, the current group and the user
 * defaults are the shared state, read anew on each call.
 */
#include "engine/presets/KivColorsPresetContainer.h"

#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/presets/KivColorsPresetGroup.h"
#include "engine/presets/KivImportedFile.h"
#include "engine/presets/KivOwnGroupFileImport.h"
#include "engine/properties/KivClassRegistry.h"
#include "engine/properties/KivPresetImporter.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivPropertiesQuietScope.h"
#include "engine/properties/KivToolInterface.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/storage/KivColorSpaceConversions.h"
#include "engine/storage/KivStorageManager.h"
#include "foundation/KivSettings.h"
#include "platform/UserDefaults.h"

#include <QFileInfo>

#include <cmath>

namespace {

const QString ColorsAccessor = QStringLiteral("colorsContainer");

// The static is made on the first call, so a reader can be installed during start-up whatever the
// order of static initialisation. It stays empty until setSwatchReader is called, and
// importWithURL checks for that.
KivColorsPresetContainer::SwatchReader& installedReader() {
    static KivColorsPresetContainer::SwatchReader reader;
    return reader;
}

// Held in the same way as the reader. While no test is installed, separatedColor answers false for
// every tool, so all tools count as one set.
KivColorsPresetContainer::SeparatedColorTest& installedSeparatedColorTest() {
    static KivColorsPresetContainer::SeparatedColorTest test;
    return test;
}

struct Crayon {
    const char* name;
    float red, green, blue;
};

// The named colours of the default group; the pastel and dark variants are
// made from the sixth onwards (the greys have none).
constexpr Crayon kCrayons[] = {
    {"White", 1, 1, 1},          {"Black", 0, 0, 0},          {"Dark Grey", 0.25f, 0.25f, 0.25f},
    {"Grey", 0.5f, 0.5f, 0.5f},  {"Light Grey", 0.75f, 0.75f, 0.75f},
    {"Red", 0.85f, 0.13f, 0.13f}, {"Pink", 0.83f, 0.13f, 0.44f}, {"Purple", 0.55f, 0.16f, 0.66f},
    {"Indigo", 0.35f, 0.2f, 0.68f}, {"Iris", 0.22f, 0.28f, 0.67f}, {"Denim", 0.21f, 0.39f, 0.74f},
    {"Blue", 0.23f, 0.55f, 0.91f}, {"Cyan", 0.28f, 0.7f, 0.8f},  {"Sea", 0.22f, 0.57f, 0.52f},
    {"Forest", 0.2f, 0.54f, 0.17f}, {"Green", 0.39f, 0.69f, 0.28f}, {"Pistachio", 0.72f, 0.81f, 0.32f},
    {"Yellow", 0.97f, 0.9f, 0.33f}, {"Gold", 0.95f, 0.74f, 0.22f}, {"Orange", 0.93f, 0.59f, 0.17f},
    {"Carrot", 0.9f, 0.4f, 0.25f},  {"Brown", 0.44f, 0.32f, 0.27f},
};
// Index of "Red", after the five entries 0 to 4 that get no variants. An untinted entry added
// before it must move this number too.
constexpr int kFirstTinted = 5;

std::shared_ptr<KivColorPresetItem> namedColor(double red, double green, double blue, const QString& name) {
    auto colour = KivColorPresetItem::colorWithRed(float(red), float(green), float(blue));
    colour->setNameQuiet(name);
    return colour;
}

}  // namespace

const QString KivColorsPresetContainer::SeparatedEraserColorKey = QStringLiteral("MVSettingSeparatedEraserColorKey");

KivColorsPresetContainer::KivColorsPresetContainer()
    : KivLibraryPresetContainer(Description{QStringLiteral("KivColorsPresetContainer"), QStringLiteral("Colors"),
                                            QStringLiteral("morvessan_colors"), QStringLiteral("KivColorPresetItem"),
                                            {QStringLiteral("morvessan_colors"), QStringLiteral("aco"),
                                             QStringLiteral("ase")}}) {}

void KivColorsPresetContainer::registerColorsLibrary() {
    KivClassRegistry::shared().registerClass(KivColorPresetItem::itemClass());
    // These are fallback values: until the user changes them, the eraser colour is not separated
    // and the recent list is empty.
    UserDefaults::standardUserDefaults()->registerDefaults(
        {{SeparatedEraserColorKey, false}, {KivSettings::KivSettingRecentColorsKey, QVariantList()}});
    KivPresetManager::registerContainerFactory(ColorsAccessor,
                                               [] { return std::make_shared<KivColorsPresetContainer>(); });
}

// Null when the manager's colours container is missing or of another class, because the cast then
// fails.
std::shared_ptr<KivColorsPresetContainer> KivColorsPresetContainer::shared() {
    return std::dynamic_pointer_cast<KivColorsPresetContainer>(KivPresetManager::sharedInstance()->colorsContainer());
}

// Replaces the reader set before. Installing an empty function sends swatch files back to
// KivPresetImporter in importWithURL.
void KivColorsPresetContainer::setSwatchReader(SwatchReader reader) { installedReader() = std::move(reader); }

void KivColorsPresetContainer::setSeparatedColorTest(SeparatedColorTest test) {
    installedSeparatedColorTest() = std::move(test);
}

std::shared_ptr<KivPresetGroup> KivColorsPresetContainer::groupWithURL(const QUrl& url) const {
    return KivPresetGroup::initWithURL<KivColorsPresetGroup>(url, itemClass());
}

std::shared_ptr<KivPresetGroup> KivColorsPresetContainer::emptyGroupWithURL(const QUrl& url) const {
    return KivPresetGroup::initEmptyWithURL<KivColorsPresetGroup>(url, itemClass());
}

std::optional<QStringList> KivColorsPresetContainer::importDocumentTypes() const {
    return QStringList{QStringLiteral("org.morvessan.morvessan.colors"), QStringLiteral("com.adobe.ase"),
                       QStringLiteral("com.adobe.aco")};
}

// Default groups ---------------------------------------------------------------------------------

void KivColorsPresetContainer::createDefaultGroupAtURL(const QUrl& url) { createMorvessanCrayonsAtURL(url); }

// Offers the group 56 colours: the 22 of the table, then 17 pastel and 17 dark variants, each run
// in table order.
void KivColorsPresetContainer::createMorvessanCrayonsAtURL(const QUrl& url) {
    const auto group = emptyGroupWithURL(url);
    for (const Crayon& crayon : kCrayons)
        group->addItem(namedColor(crayon.red, crayon.green, crayon.blue, QString::fromLatin1(crayon.name)));
    // The variants come from the table's values, not from the rounded colours.
    for (int i = kFirstTinted; i < int(std::size(kCrayons)); ++i) {
        const Crayon& crayon = kCrayons[i];
        double h = 0, s = 0, l = 0, r = 0, g = 0, b = 0;
        KivRGBToHSL(crayon.red, crayon.green, crayon.blue, &h, &s, &l);
        // Raises the lightness by 0.3: "Red" has (0.85 + 0.13) / 2 = 0.49 and goes to 0.79.
        // "Yellow" is the lightest tinted entry, at 0.65, and reaches 0.95. A lighter entry than
        // 0.7 would pass 1 here.
        KivHSLToRGB(h, s + 0.2, l + 0.3, &r, &g, &b);
        group->addItem(namedColor(r, g, b, QStringLiteral("Pastel %1").arg(QLatin1String(crayon.name))));
    }
    for (int i = kFirstTinted; i < int(std::size(kCrayons)); ++i) {
        const Crayon& crayon = kCrayons[i];
        double h = 0, s = 0, v = 0, r = 0, g = 0, b = 0;
        KivRGBToHSV(crayon.red, crayon.green, crayon.blue, &h, &s, &v);
        // Lowers the value, which is the largest of the three components. "Brown" has the
        // smallest, 0.44, and ends at 0.14; a new entry whose largest component is below 0.3 would
        // go negative.
        KivHSVToRGB(h, s, v - 0.3, &r, &g, &b);
        group->addItem(namedColor(r, g, b, QStringLiteral("Dark %1").arg(QLatin1String(crayon.name))));
    }
    saveNewGroup(*group);
    group->cleanup();
}

// Makes 12 greys, then 5 saturations × 5 values × 12 hues, 312 colours in all. The hue changes
// fastest, so each run of 12 shares one saturation and value.
void KivColorsPresetContainer::createRGBSpectrumAtURL(const QUrl& url) {
    const auto group = emptyGroupWithURL(url);
    const auto add = [&group](double red, double green, double blue) {
        // Rounding serves the name only; the colour keeps its unrounded components. The grey 1/11
        // gives 23.18, so its name is "23 23 23 - 171717".
        const long r = std::lround(red * 255), g = std::lround(green * 255), b = std::lround(blue * 255);
        group->addItem(namedColor(red, green, blue, QString::asprintf("%ld %ld %ld - %02lx%02lx%02lx", r, g, b, r, g, b)));
    };
    // Dividing by 11 makes the twelve steps run from black to full white, both included.
    for (int k = 0; k <= 11; ++k) add(k / 11.0, k / 11.0, k / 11.0);
    constexpr double kValues[] = {0.2, 0.28, 0.4, 0.6, 1};
    for (int i = 1; i <= 5; ++i) {
        for (const double value : kValues) {
            for (int k = 0; k <= 11; ++k) {
                double r = 0, g = 0, b = 0;
                // The hue is divided by 12, not 11, because 12/12 would be the red of 0 again.
                // Saturation starts at 1/5, since 0 would only repeat greys.
                KivHSVToRGB(k / 12.0, i / 5.0, value, &r, &g, &b);
                add(r, g, b);
            }
        }
    }
    saveNewGroup(*group);
    group->cleanup();
}

// Import ---------------------------------------------------------------------------------------------

Error KivColorsPresetContainer::refusedColorsError(const QUrl& url, const QStringList& names) {
    QStringList quoted;
    for (const QString& name : names)
        quoted << (name.isEmpty() ? QStringLiteral("an unnamed colour") : QStringLiteral("\"%1\"").arg(name));
    // The count is filled in before the names. With the names first, a "%1" or "%2" inside a
    // colour's name would be taken as a place to fill.
    return KivImportedFile::unreadableFileError(
        url, QStringLiteral("has %1 colour(s) with a value that is not a number, which were left out: %2; the other "
                            "colours were imported")
                 .arg(names.size())
                 .arg(quoted.join(QStringLiteral(", "))));
}

// The library's own format goes to KivOwnGroupFileImport, and everything else to KivPresetImporter
// when no reader is installed. Otherwise the file is read here and its colours are added to the
// current group. The completion may be empty, so it is tested before each call here.
void KivColorsPresetContainer::importWithURL(const QUrl& url, bool append, Completion completion) {
    const QString extension = QFileInfo(url.fileName()).suffix().toLower();
    if (extension == fileExtension()) {
        KivOwnGroupFileImport::importWithURL(*this, url, append, std::move(completion));
        return;
    }
    const SwatchReader reader = installedReader();
    if (!reader) {
        KivPresetImporter::dispatch(*this, url, append, completion);
        return;
    }
    Error error;
    const QByteArray data = KivImportedFile::readContents(url, &error);
    // An empty file leaves by the same way as a failed read, before the current group is touched.
    // The completion gets whatever readContents left in the error.
    if (data.isEmpty()) {
        if (completion) completion(error);
        return;
    }
    KivStorageManager::sharedInstance().freeMemory(3 * fileSizeAtURL(url));
    QStringList refused;
    // The reader returns the usable colours and puts the names of the others into the refused
    // list, so one bad value does not cost the whole file.
    const QVariantList swatches = extension == QLatin1String("aco") || extension == QLatin1String("ase")
                                      ? reader(data, extension, &refused)
                                      : QVariantList();
    prepareToImportWithURL(url);
    const auto group = std::dynamic_pointer_cast<KivColorsPresetGroup>(currentGroup());
    // A file that gives no colour leaves the group as it was.
    if (group && group->addItemsFromArrayACOorASE(swatches) > 0) finishImportWithAppend(append);
    // An error here does not mean that nothing was imported: refused colours are reported after
    // the good ones have been added.
    if (completion) completion(refused.isEmpty() ? Error() : refusedColorsError(url, refused));
}

// Colours into the tools -----------------------------------------------------------------------------

std::shared_ptr<KivToolInterface> KivColorsPresetContainer::activeTool() {
    // No tools container and no active tool both give null, so callers need only one test.
    const auto tools = KivPresetManager::sharedInstance()->existingToolsContainer();
    return tools ? tools->activeTool() : nullptr;
}

bool KivColorsPresetContainer::separatedColor(const KivToolInterface& tool) {
    const SeparatedColorTest& test = installedSeparatedColorTest();
    return test && test(tool);
}

std::shared_ptr<KivColorPresetItem> KivColorsPresetContainer::setColorInCurrentTool(
    const std::shared_ptr<KivColorPresetItem>& color) {
    return setColorInAllTools(color);
}

// Returns the copy that the tools received, or null if no tool was changed: no colour given, a
// tool gesture under way, no tools container, or no tool left after the checks in the loop.
std::shared_ptr<KivColorPresetItem> KivColorsPresetContainer::setColorInAllTools(
    const std::shared_ptr<KivColorPresetItem>& color) {
    if (!color || KivProcessingManager::sharedInstance().hasToolGestureStarted()) return nullptr;
    const auto tools = KivPresetManager::sharedInstance()->existingToolsContainer();
    if (!tools) return nullptr;
    // One copy serves all tools changed in this call. updateColorInOtherToolsIfNecessary compares
    // tool colours by pointer, so a copy for each tool would count as different colours there.
    const auto copy = color->copyColor();
    const auto match = findColorItemInCurrentGroupEqualTo(*color);
    const bool separated = UserDefaults::standardUserDefaults()->boolForKey(SeparatedEraserColorKey);
    const auto active = tools->activeTool();
    const bool activeSeparated = active && separatedColor(*active);
    const auto group = currentGroup();
    bool changed = false;
    for (const auto& tool : tools->tools()) {
        // Compares pointers, not values: a tool is passed over only if it holds this very object,
        // and one with an equal colour in another object is still set.
        if (!tool || !tool->needsColor() || tool->color() == color) continue;
        // With the setting on, only tools on the active tool's side of the test follow. If the
        // active tool tests true, the tools that test false keep their colour. Without an active
        // tool, those that test false are changed.
        if (separated && separatedColor(*tool) != activeSeparated) continue;
        {
            // Only the active tool announces its new colour.
            KivPropertiesQuietScope quiet(tool == active ? nullptr : tool->properties(), false, true);
            tool->setColor(copy);
        }
        // Stands outside the braces, so the quiet scope has already ended when the selection is
        // made.
        if (match && group) group->selectItem(match, tool);
        changed = true;
    }
    if (!match && activeSeparated && group) group->deselect();
    // Leaving here keeps a choice that changed no tool out of the recent colours.
    if (!changed) return nullptr;
    addRecentColor(*color);
    return copy;
}

// Brings the tools into line with the separation setting when their colours contradict it.
// Otherwise the given colour comes back untouched. Once it recolours, the result is that of
// setColorInAllTools and may be null, for example during a gesture.
std::shared_ptr<KivColorPresetItem> KivColorsPresetContainer::updateColorInOtherToolsIfNecessary(
    const std::shared_ptr<KivColorPresetItem>& color) {
    const auto tool = activeTool();
    const auto tools = KivPresetManager::sharedInstance()->existingToolsContainer();
    if (!color || !tool || !tool->needsColor() || !tools) return color;
    const auto paint = tools->toolByType(2);
    const auto eraser = tools->toolByType(4);
    const auto paintColor = paint ? paint->color() : nullptr;
    const auto eraserColor = eraser ? eraser->color() : nullptr;
    const bool separated = UserDefaults::standardUserDefaults()->boolForKey(SeparatedEraserColorKey);
    // Two cases go on: setting on but both tools share one colour object (true, true), and setting
    // off but the objects differ (false, false). In the other two the tools already agree with the
    // setting.
    if (separated != (paintColor == eraserColor)) return color;
    // Passes a fresh copy so that the pointer check in setColorInAllTools does not skip the tool
    // that already holds this colour.
    return setColorInAllTools(color->copyColor());
}

std::shared_ptr<KivColorPresetItem> KivColorsPresetContainer::findColorItemInCurrentGroupEqualTo(
    const KivColorPresetItem& color) {
    const auto group = currentGroup();
    if (!group) return nullptr;
    // The whole group is searched with isEqual before isEqualToColor gets its turn. If the second
    // item meets only the latter and the fifth meets the former, the fifth is returned; a single
    // merged loop would return the second.
    for (const auto& item : group->items())
        if (const auto colour = std::dynamic_pointer_cast<KivColorPresetItem>(item); colour && colour->isEqual(color))
            return colour;
    for (const auto& item : group->items())
        if (const auto colour = std::dynamic_pointer_cast<KivColorPresetItem>(item);
            colour && colour->isEqualToColor(color))
            return colour;
    return nullptr;
}

std::shared_ptr<KivColorPresetItem> KivColorsPresetContainer::currentColor() const {
    const auto tool = activeTool();
    // A tool that needs a colour but has none, or one of another class, also falls through to the
    // recent colour.
    if (tool && tool->needsColor())
        if (const auto colour = std::dynamic_pointer_cast<KivColorPresetItem>(tool->color())) return colour;
    return recentColor();
}

// Looks only at whether the tool takes a colour, not whether it has one. The adding methods check
// that themselves through copyOfToolColor and do nothing on null.
bool KivColorsPresetContainer::canAddCurrent() const {
    const auto tool = activeTool();
    return tool && tool->needsColor();
}

// Gives a copy so that the group does not take in the tool's own colour object. Null when there is
// no active tool or its colour is not a KivColorPresetItem.
std::shared_ptr<KivColorPresetItem> KivColorsPresetContainer::copyOfToolColor() {
    const auto tool = activeTool();
    const auto colour = tool ? std::dynamic_pointer_cast<KivColorPresetItem>(tool->color()) : nullptr;
    return colour ? colour->copyColor() : nullptr;
}

void KivColorsPresetContainer::addCurrent() {
    if (const auto colour = copyOfToolColor()) currentGroup()->addItem(colour);
}

void KivColorsPresetContainer::addCurrentAfterSelectedItem() {
    if (const auto colour = copyOfToolColor()) currentGroup()->addItemAfterSelectedItem(colour);
}

void KivColorsPresetContainer::overwriteSelected() {
    if (const auto colour = copyOfToolColor()) overwriteSelectedWithItem(colour);
}

// Recent colours ---------------------------------------------------------------------------------------

QVariantList KivColorsPresetContainer::recentColors() const {
    // A stored value that is not a list reads as an empty one.
    return UserDefaults::standardUserDefaults()->objectForKey(KivSettings::KivSettingRecentColorsKey).toList();
}

// Reads the whole list, changes it and writes it back, with colours stored as dictionaries. Equal
// colours are not merged, so the same colour added twice takes two places.
void KivColorsPresetContainer::addRecentColor(const KivColorPresetItem& color) {
    QVariantList list = recentColors();
    list.prepend(color.copyColor()->dictionaryValue());
    // One removal is enough, as each call adds just one entry.
    if (list.size() > kMaxRecentColors) list.removeLast();
    UserDefaults::standardUserDefaults()->setObject(list, KivSettings::KivSettingRecentColorsKey);
}

std::shared_ptr<KivColorPresetItem> KivColorsPresetContainer::recentColor() const {
    const QVariantList list = recentColors();
    if (list.isEmpty()) return KivColorPresetItem::blackColor();
    const auto colour = KivColorPresetItem::initWithDictionary(list.last().toMap());
    // A stored entry that cannot be turned into a colour gives black, as an empty list does, so
    // currentColor has something to return.
    return colour ? colour : KivColorPresetItem::blackColor();
}
