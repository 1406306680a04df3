#pragma once

#include "app/controls/MVTableViewController.h"

#include <memory>
#include <utility>
#include <vector>

class KivTool;
class MVTableViewCell;

// A page of a tool's further parameters in its more popover. Its rows are
// bound by name, once, when the page is loaded: first to the tool's
// properties, object slots and actions, then, for a tool that paints with a
// brush, to the brush (spacing, smoothing, airbrush), and for a tool that may
// mirror its strokes (paint, pencil, eraser) to the active document's
// symmetry switches. The brush and symmetry sections are hidden for tools that
// do not use them, and a tool row whose property the tool lacks is dimmed.
// A page pushed from this one (`pushPage`) gets the same tool.
//
// The desktop shows the popover as a popover: no Close button and no show
// button. Main thread only.
class MVToolMoreTableController : public MVTableViewController {
public:
    enum Section { ToolSection = 0, BrushSection = 1, SymmetrySection = 2 };

    explicit MVToolMoreTableController(QWidget* parent = nullptr);

    const std::shared_ptr<KivTool>& tool() const { return tool_; }
    // Before the page is loaded.
    void setTool(const std::shared_ptr<KivTool>& tool) { tool_ = tool; }

    // Binds the rows; the first call only.
    void viewDidLoad();
    bool isLoaded() const { return loaded_; }
    // Pushes `page` on this page's stack with this page's tool, and loads it.
    void pushPage(MVToolMoreTableController* page);
    // Closes the popover holding the page.
    void closeAction();

    std::vector<int> hiddenSections() const override;
    // The row bound (or meant to be bound) to the key, or null.
    MVTableViewCell* cellForKey(const QString& key) const;

protected:
    virtual void configure();

private:
    bool brushRows() const;
    bool symmetryRows() const;

    std::shared_ptr<KivTool> tool_;
    std::vector<std::pair<QString, MVTableViewCell*>> cells_;
    bool loaded_ = false;
};
