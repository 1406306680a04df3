#pragma once

#include "engine/properties/KivBindingView.h"
#include "engine/properties/MVControlProtocol.h"

#include <QLineEdit>
#include <QString>

#include <memory>
#include <optional>

class KivObserver;
class KivProperties;
class Notification;
class QAction;

// A one-line field bound to a named string object of a property set. It shows
// the object's string, writes the edited string back once when editing ends
// (Return, or the focus leaving for another control), and shows the new string
// at once when the object changes elsewhere. While the field is being edited a
// clear button sits at its right end; it empties the field, and the empty
// string is written when editing ends. Unbound, it writes nothing. Binding
// again replaces the observations rather than adding to them. Main thread only.
class MVStringField : public QLineEdit, public KivBindingView, public MVControlProtocol {
public:
    explicit MVStringField(QWidget* parent = nullptr);
    ~MVStringField() override;

    std::optional<QString> propertyName() const override { return propertyName_; }
    void setPropertyName(const QString& name) { propertyName_ = name; }
    void configureFromProperty(const KivObjectBinding& binding) override;
    using MVControlProtocol::configureFromProperty;
    std::vector<KivBindingView*> subviews() const override { return {}; }

    // Shows the bound object's string; nothing when unbound.
    void updateTitle();
    // Writes the field's text into the bound object; nothing when unbound.
    void updateString();
    // Empties the field; the bound object is written when editing ends.
    void doClear();

    const std::shared_ptr<KivProperties>& properties() const { return properties_; }
    const QString& objectName() const { return objectName_; }
    QAction* clearAction() const { return clearAction_; }
    bool isEditing() const { return editing_; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void presetItemChanged(const Notification& notification);
    void objectValueChanged(const Notification& notification);
    void endEditing();

    std::optional<QString> propertyName_;
    std::shared_ptr<KivProperties> properties_;
    QString objectName_;
    std::shared_ptr<KivObserver> presetItemObserver_;
    std::shared_ptr<KivObserver> objectObserver_;
    QAction* clearAction_ = nullptr;
    bool editing_ = false;
};
