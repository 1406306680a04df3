#pragma once

#include <QVariant>

// Told which element of a pick list was chosen.
class MVPopoverTableViewControllerDelegate {
public:
    virtual ~MVPopoverTableViewControllerDelegate() = default;
    virtual void didSelectItem(const QVariant& element) = 0;
};
