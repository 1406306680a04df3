#pragma once

#include "app/controls/MVTableViewCell.h"

#include <memory>

class KivObserver;
class KivProperties;
class Notification;

// A row that shows the size in whole pixels ("%d x %d") of the "width" and
// "height" of a property set that may hold them in other units; it follows
// changes of those two and of the set's "resolution".
class MVSizeInPixelTableViewCell : public MVTableViewCell {
public:
    explicit MVSizeInPixelTableViewCell(const QString& title, QWidget* parent = nullptr);
    ~MVSizeInPixelTableViewCell() override;

    void configureFromProperties(const std::shared_ptr<KivProperties>& properties);
    QLabel* titleLabel() { return textLabel(); }
    QLabel* detailLabel() { return detailTextLabel(); }

private:
    void updateSize();
    void propertyValueChanged(const Notification& notification);

    std::shared_ptr<KivProperties> properties_;
    std::shared_ptr<KivObserver> observer_;
};
