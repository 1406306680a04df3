#pragma once

#include "engine/properties/KivBindingView.h"
#include "engine/properties/MVControlProtocol.h"

#include <QToolButton>
#include <QVariantMap>

#include <memory>

class KivPresetItem;
class KivProperties;
class Notification;

// The base of the buttons that show the object a tool (or any owner of a
// property set) holds in one slot ("brush", "color", "gradient", "pattern")
// and open its editor when clicked. Bound through the object form of the
// binding, a button reads the item from the slot on every update, never
// keeping it, and follows "KivPresetItemDidChange" by the rule of its kind.
// Unbound it shows nothing and ignores changes. A panel's binding walk finds
// it as a control of its own (it has no subviews to walk).
class MVToolbarPresetButton : public QToolButton, public KivBindingView, public MVControlProtocol {
public:
    ~MVToolbarPresetButton() override;

    std::vector<KivBindingView*> subviews() const override { return {}; }
    std::optional<QString> propertyName() const override { return propertyName_; }
    void setPropertyName(const QString& name) { propertyName_ = name; }
    void configureFromProperty(const KivObjectBinding& binding) override;
    using MVControlProtocol::configureFromProperty;
    const std::shared_ptr<KivProperties>& properties() const { return properties_; }
    const QString& objectName() const { return objectName_; }
    // The slot's item, or null.
    std::shared_ptr<KivPresetItem> slotItem() const;
    // Stores the item in the slot and shows it (the editors' delegate callbacks).
    void storeItem(const std::shared_ptr<KivPresetItem>& item);
    // Reads the slot again and shows it; nothing while unbound.
    void updateItem();

protected:
    explicit MVToolbarPresetButton(QWidget* parent);
    // Shows the item, or the empty slot; may fill the slot with a default.
    virtual void showItem(const std::shared_ptr<KivPresetItem>& item) = 0;
    // Whether a change reported by "KivPresetItemDidChange" calls for an update.
    virtual bool shouldUpdateForChange(const QVariantMap& change) const = 0;
    // The shell's name of the editor the button opens ("brush", "gradient", "pattern").
    virtual QString editorKind() const { return {}; }
    // Opens the kind's editor on the item; the base asks the shell for the editor of `editorKind`.
    virtual void openEditor(const std::shared_ptr<KivPresetItem>& item);
    // Buttons whose picture depends on their size update before each layout.
    void setUpdatesOnResize(bool updates) { updatesOnResize_ = updates; }
    void resizeEvent(QResizeEvent* event) override;
    // Sets the item's thumbnail at the button's size as the icon, or none.
    void showThumbnail(const std::shared_ptr<KivPresetItem>& item);
    // A light checkerboard behind the picture.
    void setCheckerboardBackground();
    static std::shared_ptr<KivPresetItem> changedItem(const QVariantMap& change);

private:
    std::optional<QString> propertyName_;
    std::shared_ptr<KivProperties> properties_;
    QString objectName_;
    bool updatesOnResize_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
