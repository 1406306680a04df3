#pragma once

class KivBindingView;

// A table of cells in sections, as the property set walks it to bind the
// controls in its cells. The cell pointers are borrowed for the walk.
class KivBindingTableController {
public:
    virtual ~KivBindingTableController() = default;
    virtual int numberOfSections() const = 0;
    virtual int numberOfRowsInSection(int section) const = 0;
    // The cell at the index path, or null.
    virtual KivBindingView* cellForRowAtIndexPath(int section, int row) = 0;
};
