/*
 * Gives preset tests a small preset kind to create and render, a recorder of posted notifications,
 * helpers to read and write files, and a switch that moves the application's folders into a
 * directory of the test's choosing. The folder locations, the user defaults path and the bundle
 * directory are state shared by the whole process. A test therefore calls `useInstallationIn`
 * before it touches presets on disk and `leaveInstallation` when it is done, or later tests would
 * go on using its directory.
 */
#pragma once

#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

#include "engine/properties/KivPresetContainer.h"

#include "foundation/KivDirectoryUtility.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace presetfixtures {

// A preset kind with one saved property "size", a stored identifier and a
// rendered thumbnail, standing for the library kinds.
class Brushlike : public KivPresetItem {
public:
    // Built on the first call and kept for the process, so every `Brushlike` answers `presetClass`
    // with the same object and classes can be compared by address.
    static const KivPresetItemClass& itemClass() {
        static const KivPresetItemClass c("Brushlike", [] { return make<Brushlike>(); }, &KivPresetItem::itemClass());
        return c;
    }
    const KivPresetItemClass& presetClass() const override { return itemClass(); }
    static std::shared_ptr<Brushlike> named(const QString& name, float size = 10) {
        auto item = make<Brushlike>();
        item->setNameQuiet(name);
        item->properties()->setFloat(size, "size");
        // Comes last, so that setting the size above does not leave the new item counted as
        // changed.
        item->resetChangedAfterLastLoadOrSave();
        return item;
    }
    qint64 type() const override { return 7; }
    std::optional<QString> typeName() const override { return QStringLiteral("brushlike"); }
    bool storeIdentifierInFile() const override { return true; }
    QImage thumbnailWithSize(CGSize size) override {
        // Lets a test tell a new rendering from a reused thumbnail: the count grows by one with
        // each call here.
        ++renders;
        // Fractions of a pixel are cut off, so 20.5 by 10 gives an image of 20 by 10.
        QImage image(int(size.width), int(size.height), QImage::Format_ARGB32);
        image.fill(Qt::red);
        return image;
    }
    float size() const { return properties()->floatForKey("size"); }

    int renders = 0;

protected:
    // The constructor is protected, so `make` in the base class needs this to build one.
    friend class KivPresetItem;
    Brushlike() = default;
    void buildProperties() override {
        KivPresetItem::buildProperties();
        auto p = KivProperty::property();
        p->setTitle("Size");
        p->setMinimumValue(1);
        p->setMaximumValueQuiet(100);
        p->setConversionFactor(1);
        p->setDefaultValue(10);
        properties()->addProperty(p, "size");
    }
};

// Records the notifications of one name posted on the default centre.
class Posted {
public:
    explicit Posted(const QString& name) {
        // The callback holds `this`, so the recorder must stay at one address while it is
        // registered; a copy would receive nothing, hence the deleted copy operations.
        NotificationCenter::defaultCenter()->addObserver(this, name, nullptr,
                                                         [this](const Notification& n) { list.push_back(n); });
    }
    ~Posted() { NotificationCenter::defaultCenter()->removeObserver(this); }
    Posted(const Posted&) = delete;
    Posted& operator=(const Posted&) = delete;
    int count() const { return int(list.size()); }

    std::vector<Notification> list;
};

// A file that can't be opened and an empty file both give an empty array, so check existence
// separately where the difference matters.
inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the bytes, making the folder first.
inline void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failure here is fatal but returns from this helper alone; the calling test runs on unless
    // it checks for it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

inline QStringList namesOf(const KivPresetGroup& group) {
    QStringList names;
    for (const auto& item : group.items()) names << item->name();
    return names;
}

// Points the application's folders, user defaults and bundle into `root`:
// a fresh installation whose bundle holds nothing until a test writes there.
inline void useInstallationIn(const QDir& root) {
    // Starts from the defaults so that a location not replaced below keeps a valid value.
    KivDirectoryUtility::Locations places = KivDirectoryUtility::defaultLocations();
    places.documents = root.filePath("documents");
    places.library = root.filePath("library");
    places.applicationSupport = root.filePath("support");
    places.caches = root.filePath("caches");
    places.temporary = root.filePath("tmp");
    // The bundle folder is not among those made here; `writeFile` creates it when a test puts
    // something in it.
    for (const QString& path :
         {places.documents, places.library, places.applicationSupport, places.caches, places.temporary})
        QDir().mkpath(path);
    KivDirectoryUtility::setLocations(places);
    UserDefaults::setStandardUserDefaultsPath(root.filePath("defaults.json"));
    KivPresetContainer::setBundleResourcesDirectory(root.filePath("bundle"));
}

// Back to the default folders, user defaults and bundle.
inline void leaveInstallation() {
    KivPresetContainer::setBundleResourcesDirectory(QString());
    UserDefaults::setStandardUserDefaultsPath(QString());
    KivDirectoryUtility::reset();
}

}  // namespace presetfixtures
