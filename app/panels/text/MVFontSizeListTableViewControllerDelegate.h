#pragma once

#include <QString>

class MVFontSizeListTableViewController;

// The owner of a font size list: told the size chosen, as its text.
class MVFontSizeListTableViewControllerDelegate {
public:
    virtual ~MVFontSizeListTableViewControllerDelegate() = default;
    virtual void didSelectSize(const QString& size) = 0;
    virtual void controllerDidDisappear(MVFontSizeListTableViewController* controller) { (void)controller; }
};
