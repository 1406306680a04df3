#pragma once

#include "engine/properties/KivPresetContainer.h"

#include <QString>
#include <QStringList>

// A preset library (brushes, colours, gradients, stamp images, patterns) as
// the preset manager knows it before the library's own area supplies its
// container: its name and folder, file extension, item class (found by name in
// the class registry; the base item class until it is registered), the
// extensions it imports, and an import that reads its own group files and
// hands every other file to the registered reader of its extension. Its
// default group is empty.
class KivLibraryPresetContainer : public KivPresetContainer {
public:
    struct Description {
        QString className;       // "KivBrushesPresetContainer"
        QString name;            // name and folder: "Brushes"
        QString fileExtension;   // "morvessan_brushes"
        QString itemClassName;   // "KivBrushPresetItem"
        QStringList importExtensions;  // lower case: "morvessan_brushes", "abr", "tpl"
    };
    explicit KivLibraryPresetContainer(Description description);

    const Description& libraryDescription() const { return description_; }

    QString name() const override { return description_.name; }
    QString folderName() const override { return description_.name; }
    KivPresetContainerType type() const override { return Library; }
    const KivPresetItemClass& itemClass() const override;
    std::shared_ptr<KivPresetGroup> groupWithURL(const QUrl& url) const override;
    std::shared_ptr<KivPresetGroup> emptyGroupWithURL(const QUrl& url) const override;
    QString fileExtension() const override { return description_.fileExtension; }
    std::optional<QStringList> importDocumentFileExtensions() const override { return description_.importExtensions; }
    void createDefaultGroupAtURL(const QUrl& url) override;
    void importWithURL(const QUrl& url, bool append, Completion completion) override;

private:
    Description description_;
};
