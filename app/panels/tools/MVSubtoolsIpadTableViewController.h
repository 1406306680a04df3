#pragma once

#include <QWidget>

#include <memory>
#include <vector>

class KivToolInterface;
class QListWidget;

// The list of one pack's tools, shown as a panel beside the pack's button.
// Choosing a tool makes it the active tool and the pack's current tool, and
// closes the panel.
class MVSubtoolsIpadTableViewController : public QWidget {
public:
    static constexpr int RowHeight = 50;
    static constexpr int Width = 200;

    explicit MVSubtoolsIpadTableViewController(QWidget* parent = nullptr);

    void setToolsArray(std::vector<std::shared_ptr<KivToolInterface>> tools);
    const std::vector<std::shared_ptr<KivToolInterface>>& toolsArray() const { return tools_; }
    QListWidget* tableView() const { return table_; }
    // 200 wide, one row of 50 per tool.
    QSize sizeHint() const override;

    // Chooses the tool of the row.
    void didSelectRow(int row);

private:
    std::vector<std::shared_ptr<KivToolInterface>> tools_;
    QListWidget* table_;
};
