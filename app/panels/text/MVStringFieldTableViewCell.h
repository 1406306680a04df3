#pragma once

#include "app/controls/MVTableViewCell.h"
#include "engine/properties/MVControlProtocol.h"

#include <QString>

#include <optional>

class MVLabel;
class MVStringField;

// A row of an option table with a title at the left and a string field 220
// wide at the right, 16 from the edge, which keeps its distance to the right
// edge as the row widens. The binder hands the row its object binding and the
// row passes it to the field unchanged.
class MVStringFieldTableViewCell : public MVTableViewCell, public MVControlProtocol {
public:
    static constexpr int FieldWidth = 220;
    static constexpr int Margin = 16;

    explicit MVStringFieldTableViewCell(const QString& title, QWidget* parent = nullptr);

    double cellHeight() const override { return 44; }
    std::optional<QString> propertyName() const override { return propertyName_; }
    // Keeps the name and gives it to the field.
    void setPropertyName(const QString& name);
    void configureFromProperty(const KivObjectBinding& binding) override;
    using MVControlProtocol::configureFromProperty;
    std::vector<KivBindingView*> subviews() const override { return {}; }

    MVLabel* label() const { return label_; }
    MVStringField* stringField() const { return stringField_; }

protected:
    void layoutContent(const QSize& size) override;

private:
    std::optional<QString> propertyName_;
    MVLabel* label_ = nullptr;
    MVStringField* stringField_ = nullptr;
};
