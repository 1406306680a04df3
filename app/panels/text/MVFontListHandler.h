#pragma once

#include "engine/properties/KivStringObject.h"

#include <QFont>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class MVArrayTableController;
class MVNavigationController;
class QFileDialog;
class QMenu;
class QWidget;

// What the font pop-up and the font row share: reading and writing the bound
// family and typeface, filling the font list, taking a choice, importing a
// font through the file dialog and deleting an imported family. A failed
// import or deletion is reported by an alert; the list is refilled only on
// the font manager's change notice, which its owner passes on. Main thread only.
class MVFontListHandler {
public:
    // The string in the object slot named (the family's without a name), and writing one there.
    using Read = std::function<QString(const std::optional<QString>& objectName)>;
    using Write = std::function<void(const QString& text, const std::optional<QString>& objectName)>;

    MVFontListHandler(Read read, Write write);
    // Reads and writes through a control's object slots (its selectedObjectNamed and updateObject).
    template <class Control>
    explicit MVFontListHandler(Control* control)
        : MVFontListHandler(
              [control](const std::optional<QString>& name) {
                  const auto object = std::dynamic_pointer_cast<KivStringObject>(control->selectedObjectNamed(name));
                  return object ? object->string : QString();
              },
              [control](const QString& text, const std::optional<QString>& name) {
                  control->updateObject(std::make_shared<KivStringObject>(text), name);
              }) {}
    ~MVFontListHandler();
    MVFontListHandler(const MVFontListHandler&) = delete;
    MVFontListHandler& operator=(const MVFontListHandler&) = delete;

    const std::optional<QString>& property2Name() const { return property2Name_; }
    void setProperty2Name(const std::optional<QString>& name) { property2Name_ = name; }
    QString family() const { return read_(std::nullopt); }
    QString typeface() const { return property2Name_ ? read_(property2Name_) : QString(); }

    // "Family - Typeface" and its face at `points` (the default face when not
    // installed); "<Mixed>" and no face without a family.
    std::pair<QString, std::optional<QFont>> currentChoice(double points) const;

    MVArrayTableController* fontController() const;
    QMenu* importMenu() const;
    QFileDialog* fileDialog() const;

    // Fills `list` with the families, marks the bound one and gives it the import button.
    void configureList(MVArrayTableController* list);
    // Refills the list, if there is one.
    void reloadList();
    // "<n> Fonts" on the family list; a typeface list above it on `navigation` gets an empty title.
    void updateNavigationBarTitle(const MVNavigationController* navigation);

    void didSelectItem(const QVariantMap& item, const QVariantList& parentItems);
    // `done` runs once the family is gone or its deletion was reported.
    void didRequestDeleteItemId(const QString& uniqId, std::function<void()> done);
    void didPickDocumentAtURL(const QUrl& url);

private:
    void showImportMenu();
    void showFileDialog();

    Read read_;
    Write write_;
    std::optional<QString> property2Name_;
    QPointer<MVArrayTableController> fontController_;
    QPointer<QMenu> importMenu_;
    QPointer<QFileDialog> fileDialog_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
