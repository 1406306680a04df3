#pragma once

#include "engine/properties/KivUnit.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class KivProperties;
class Notification;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QWidget;
struct KivOptionList;

// The rows of a feature dialog (owned by it): plain controls, each bound to one key of a
// property set. A control writes its key when the user changes it; every
// control shows its key's value again whenever any value of the set changes,
// so limits and values the feature or the dialog set follow at once.
class MVFeatureRows : public QObject {
public:
    explicit MVFeatureRows(QFormLayout* layout);
    ~MVFeatureRows() override;

    std::shared_ptr<KivProperties> properties() const { return properties_; }
    // Binds the set and shows its values; rows are added after this.
    void setProperties(std::shared_ptr<KivProperties> properties);

    // A number field showing the value in the property's display unit, with its
    // decimals; a typed value counts once it is finished.
    QDoubleSpinBox* addNumberRow(const QString& key);
    // A pop-up of the list's rows up to `lastNumber` (all with -1).
    QComboBox* addChoiceRow(const QString& key, const KivOptionList& list, int lastNumber = -1);
    // A check box: on is 1, off 0.
    QCheckBox* addSwitchRow(const QString& key);

    // Shows a length in `unit` without changing it (a length kept in its chosen unit).
    void changeUnit(const QString& key, KivUnit unit);
    // Every control from its key's value.
    void refresh();
    // Takes what is being typed in the number fields.
    void commitTypedText();

private:
    struct Row {
        QString key;
        QDoubleSpinBox* number = nullptr;
        QComboBox* choice = nullptr;
        QCheckBox* check = nullptr;
    };
    void refreshRow(const Row& row);
    void propertyValueChanged(const Notification& notification);
    QString titleForKey(const QString& key) const;

    QFormLayout* layout_ = nullptr;
    std::shared_ptr<KivProperties> properties_;
    std::vector<Row> rows_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // lifetime of the registration
};
