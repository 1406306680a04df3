#pragma once

class MVTreeTableViewCell;

// Who hears the buttons of a ready-made tree cell.
class MVTreeTableViewCellDelegate {
public:
    virtual ~MVTreeTableViewCellDelegate() = default;
    virtual void expandCellButtonTapped(MVTreeTableViewCell&) {}
    virtual void infoCellTapped(MVTreeTableViewCell&) {}
};
