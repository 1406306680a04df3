#pragma once

#include "app/controls/MVTableViewController.h"

#include <memory>

class KivTool;

// A table page of a tool's remaining parameters, bound by name to the tool's
// property set when the tool is given. The crop and transform pages derive
// from it; the tool panels present them from their More button.
class MVToolMorePage : public MVTableViewController {
public:
    explicit MVToolMorePage(QWidget* parent = nullptr) : MVTableViewController(parent) {}

    const std::shared_ptr<KivTool>& tool() const { return tool_; }
    // Takes the tool and binds the page's rows to it.
    void setTool(const std::shared_ptr<KivTool>& tool);
    // Binds the rows' controls, objects and actions to the tool.
    void configure();
    // Shows the page in the shell's panel under `anchor`, sized to its rows.
    void presentFrom(QWidget* anchor);

private:
    std::shared_ptr<KivTool> tool_;
};
