/*
 * Maps accessor names to preset containers, which the manager creates on first request and then
 * keeps. A static table built from the macro list gives each accessor its place, start number and
 * default factory; a factory registered in the mutex-guarded shared state takes precedence.
 * Importing, file checks and saving walk the containers whose start number is above 0, creating
 * absent ones on the way. Factories must be registered before an accessor's first use, because a
 * container already stored is returned as it is.
 */
#include "engine/properties/KivPresetManager.h"

#include "engine/properties/KivLibraryPresetContainer.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivToolInterface.h"

#include <mutex>

const QString KivPresetManager::ErrorDomain = QStringLiteral("KivPresetManagerErrorDomain");

namespace {

const QString ToolsAccessor = QStringLiteral("toolsContainer");

// Process-wide state. The mutex guards these members, not the containers inside the manager.
struct Shared {
    std::mutex mutex;
    std::shared_ptr<KivPresetManager> manager;
    std::map<QString, KivPresetManager::Factory> factories;
    std::function<void(const QUrl&)> temporaryCopyDeleter;
};

Shared& shared() {
    // Built on the first call, so code running during static initialisation can use it too.
    static Shared instance;
    return instance;
}

// One row of the accessor table. Only whether start is above 0 is tested; the order of
// allContainers comes from the table, whose start numbers rise in step with it.
struct AccessorEntry {
    QString name;
    int start;
    KivPresetManager::Factory factory;
};

template <class Class>
KivPresetManager::Factory make() {
    return [] { return std::make_shared<Class>(); };
}

// The capture copies the pointers, not the text, so the four names must outlive the factory, as
// string literals do.
KivPresetManager::Factory library(const char* className, const char* name, const char* extension,
                                  const char* itemClassName, QStringList imports) {
    return [=] {
        return std::make_shared<KivLibraryPresetContainer>(KivLibraryPresetContainer::Description{
            className, name, extension, itemClassName, imports});
    };
}

// The containers of the libraries until their areas install their own.
KivPresetManager::Factory defaultFactoryFor(const QString& accessor) {
    if (accessor == "colorsContainer")
        return library("KivColorsPresetContainer", "Colors", "morvessan_colors", "KivColorPresetItem",
                       {"morvessan_colors", "aco", "ase"});
    if (accessor == "brushesContainer")
        return library("KivBrushesPresetContainer", "Brushes", "morvessan_brushes", "KivBrushPresetItem",
                       {"morvessan_brushes", "abr", "tpl"});
    if (accessor == "imagesContainer")
        return library("KivImagesPresetContainer", "Images", "morvessan_images", "KivImagePresetItem",
                       {"morvessan_images"});
    if (accessor == "patternsContainer")
        return library("KivPatternsPresetContainer", "Patterns", "morvessan_patterns", "KivPatternPresetItem",
                       {"morvessan_patterns", "pat"});
    if (accessor == "gradientsContainer")
        return library("KivGradientsPresetContainer", "Gradients", "morvessan_gradients", "KivGradientPresetItem",
                       {"morvessan_gradients", "grd"});
    // Null makes the table fall back on the class given in the macro list.
    return nullptr;
}

const std::vector<AccessorEntry>& accessorTable() {
    static const std::vector<AccessorEntry> table = [] {
        std::vector<AccessorEntry> entries;
// Expands once per accessor. For unitsContainer it stores that name, start 6 and, since
// defaultFactoryFor returns null, make<KivUnitsPresetContainer>().
#define KIV_PRESET_MANAGER_ENTRY(accessor, setter, Class, start)                                          \
    {                                                                                                    \
        const QString name = QStringLiteral(#accessor);                                                   \
        KivPresetManager::Factory factory = defaultFactoryFor(name);                                      \
        entries.push_back({name, start, factory ? factory : make<Class>()});                              \
    }
        KIV_PRESET_MANAGER_CONTAINERS(KIV_PRESET_MANAGER_ENTRY)
#undef KIV_PRESET_MANAGER_ENTRY
        return entries;
    }();
    return table;
}

// The returned pointer stays valid because the table is built once and not changed afterwards.
const AccessorEntry* entryNamed(const QString& name) {
    for (const AccessorEntry& entry : accessorTable())
        if (entry.name == name) return &entry;
    return nullptr;
}

// The active tool as the groups see it: the tools container's, when it exists.
// The groups ask while the tools are still being read, so this never creates it.
std::shared_ptr<KivPresetItem> activeToolOfSharedManager() {
    std::shared_ptr<KivPresetManager> manager;
    {
        // The lock covers only the copying of the pointer; the copy keeps the manager alive during
        // the calls below.
        const std::lock_guard lock(shared().mutex);
        manager = shared().manager;
    }
    if (!manager) return nullptr;
    const auto tools = manager->existingToolsContainer();
    return tools ? tools->activeTool() : nullptr;
}

}  // namespace

std::shared_ptr<KivPresetManager> KivPresetManager::sharedInstance() {
    const std::lock_guard lock(shared().mutex);
    // Checking and creating under one lock gives concurrent first callers the same manager. The
    // constructor makes no containers, so no factory runs while the mutex is held.
    if (!shared().manager) {
        shared().manager = std::make_shared<KivPresetManager>();
    }
    return shared().manager;
}

void KivPresetManager::resetSharedInstance() {
    // Takes over the shared reference until the function returns. If it is the last one, the
    // containers are destroyed after the lock is released and the tool provider cleared, so a
    // destructor that reaches the shared state does not deadlock.
    std::shared_ptr<KivPresetManager> dropped;
    {
        const std::lock_guard lock(shared().mutex);
        dropped = std::move(shared().manager);
        shared().factories.clear();
        shared().temporaryCopyDeleter = nullptr;
    }
    KivPresetGroup::setActiveToolProvider(nullptr);
}

KivPresetManager::KivPresetManager() = default;

const std::vector<QString>& KivPresetManager::accessorNames() {
    static const std::vector<QString> names = [] {
        std::vector<QString> list;
        for (const AccessorEntry& entry : accessorTable()) list.push_back(entry.name);
        return list;
    }();
    return names;
}

void KivPresetManager::registerContainerFactory(const QString& accessorName, Factory factory) {
    const std::lock_guard lock(shared().mutex);
    // Replaces an earlier factory for the name; containers already created stay as they are.
    shared().factories[accessorName] = std::move(factory);
}

void KivPresetManager::setTemporaryCopyDeleter(std::function<void(const QUrl&)> deleter) {
    const std::lock_guard lock(shared().mutex);
    shared().temporaryCopyDeleter = std::move(deleter);
}

std::shared_ptr<KivPresetContainer> KivPresetManager::existingContainerWithName(const QString& name) const {
    const auto found = containers_.find(name);
    return found == containers_.end() ? nullptr : found->second;
}

std::shared_ptr<KivToolsPresetContainer> KivPresetManager::existingToolsContainer() const {
    return std::dynamic_pointer_cast<KivToolsPresetContainer>(existingContainerWithName(ToolsAccessor));
}

std::shared_ptr<KivPresetContainer> KivPresetManager::containerForAccessor(const QString& accessor) {
    // A null entry counts as absent, so passing null to a setter makes the next access create the
    // container again.
    if (auto existing = existingContainerWithName(accessor)) return existing;
    const AccessorEntry* entry = entryNamed(accessor);
    if (!entry) return nullptr;
    // The factory is copied out and called without the lock, so it may itself use sharedInstance,
    // which takes the same non-recursive mutex.
    Factory factory;
    {
        const std::lock_guard lock(shared().mutex);
        const auto installed = shared().factories.find(accessor);
        if (installed != shared().factories.end()) factory = installed->second;
    }
    std::shared_ptr<KivPresetContainer> container = factory ? factory() : entry->factory();
    containers_[accessor] = container;
    // The first use of the tool registry activates the remembered or default
    // tool; the container is stored first, so what that reaches sees it.
    if (accessor == ToolsAccessor) {
        // Set before the activation below, so that groups asking for the active tool meanwhile get
        // an answer. The provider looks in the shared manager, whichever manager created this
        // container.
        KivPresetGroup::setActiveToolProvider(activeToolOfSharedManager);
        if (const auto tools = std::dynamic_pointer_cast<KivToolsPresetContainer>(container))
            tools->setDefaultActiveTool();
    }
    return container;
}

void KivPresetManager::setContainerForAccessor(const QString& accessor, std::shared_ptr<KivPresetContainer> container) {
    containers_[accessor] = std::move(container);
}

std::vector<std::shared_ptr<KivPresetContainer>> KivPresetManager::allContainers() {
    std::vector<std::shared_ptr<KivPresetContainer>> list;
    for (const AccessorEntry& entry : accessorTable())
        if (entry.start > 0) list.push_back(containerForAccessor(entry.name));
    return list;
}

std::shared_ptr<KivPresetContainer> KivPresetManager::containerWithName(const QString& name) {
    return entryNamed(name) ? containerForAccessor(name) : nullptr;
}

bool KivPresetManager::isFileSupported(const QString& fileName) {
    // Asking creates the start containers still absent, the tools among them, so a mere check can
    // activate a tool.
    for (const auto& container : allContainers())
        if (container && container->canImportFileNamed(fileName)) return true;
    return false;
}

void KivPresetManager::importFromURL(const QUrl& url, bool append, Completion completion) {
    const QString fileName = url.fileName();
    for (const auto& container : allContainers()) {
        if (!container || !container->canImportFileNamed(fileName)) continue;
        // The url and completion are captured by value, so the callback does not depend on this
        // call still running. It calls the deleter after a failed import as well as a successful
        // one.
        container->importWithURL(url, append, [url, completion](const Error& error) {
            std::function<void(const QUrl&)> deleter;
            {
                // The deleter is looked up when the import finishes, not when it starts, and is
                // copied so that it runs outside the lock.
                const std::lock_guard lock(shared().mutex);
                deleter = shared().temporaryCopyDeleter;
            }
            if (deleter) deleter(url);
            if (completion) completion(error);
        });
        return;
    }
    if (completion)
        completion(Error::errorWithDomain(ErrorDomain, UnsupportedFile,
                                          QStringLiteral("\"%1\" is not a kind of preset file that can be imported.")
                                              .arg(fileName)));
}

bool KivPresetManager::saveAll(Error* error) {
    bool saved = true;
    const auto tools = existingContainerWithName(ToolsAccessor);
    for (const auto& container : allContainers()) {
        if (!container || container == tools || !container->isCurrentGroupLoaded()) continue;
        // Fixed option lists are not saved.
        if (container->type() == KivPresetContainer::OptionList) continue;
        Error failure;
        if (!container->saveCurrentGroup(&failure)) {
            // Only the first failure reaches the caller: if colours (start 7) and patterns (start
            // 14) both fail, the error is that of the colours.
            if (saved) Error::fill(error, failure);
            saved = false;
        }
    }
    return saved;
}

std::shared_ptr<KivPresetContainer> KivPresetManager::presetContainerForObjectName(const QString& name) {
    if (name == "pattern" || name == "patternItem") return patternsContainer();
    if (name == "gradient" || name == "gradientItem") return gradientsContainer();
    if (name == "imageItem") return imagesContainer();
    // The match is case-sensitive and comes after the exact names: "colorItem" finds the colours,
    // "fillColor" finds none.
    if (name.contains(QStringLiteral("color"))) return colorsContainer();
    return nullptr;
}
