#pragma once

// The brush library's steps in the real window, shared by the runs that open
// it from the options bar and from the full-screen strip: open it from a brush
// button, choose a group through its groups list, click a brush, and measure
// what a stroke left across the picture.
#include "tests/app/mainview/MenuBarSteps.h"

#include "app/controls/MVArrayNavController.h"
#include "app/controls/MVArrayTableController.h"
#include "app/controls/MVTableViewCell.h"
#include "app/mainview/MVDocumentCanvas.h"
#include "app/panels/options/MVToolbarBrushButton.h"
#include "app/panels/presets/MVBrushEditorRootController.h"
#include "app/panels/presets/MVGenericPresetViewerCollectionView.h"
#include "app/panels/presets/MVGenericPresetViewerController.h"
#include "app/panels/presets/MVPresetGroupsPopUpButton.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/presets/KivBrushesPresetContainer.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/tools/KivTool.h"

#include <QImage>
#include <QTest>

#include <algorithm>
#include <vector>

namespace endtoend {

// What a stroke left across its middle: how solid its line is and how its edge falls off.
struct StrokeShape {
    double continuity = 0;  // of the columns, those whose darkest point is at least half the stroke's darkest
    double edgeToCore = 0;  // pixels of the edge (10 to 90 % of the darkest) per pixel of the core (above 90 %)
};

class BrushLibrarySteps : public MenuBarSteps {
public:
    using MenuBarSteps::MenuBarSteps;

protected:
    static std::shared_ptr<KivBrushesPresetContainer> brushes() { return KivBrushesPresetContainer::shared(); }

    // The shown library, or null.
    MVBrushEditorRootController* library() const {
        for (QWidget* widget : window_.findChildren<QWidget*>())
            if (auto* root = dynamic_cast<MVBrushEditorRootController*>(widget); root && root->isVisible()) return root;
        return nullptr;
    }

    bool openLibrary(MVToolbarBrushButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        if (!runEventsUntil([&] { return library() != nullptr; })) return fail("the brush button opened no library");
        const auto tool = mainView_.activeTool();
        if (!tool || std::static_pointer_cast<KivPresetItem>(library()->brush()) != tool->brush())
            return fail("the library is not on the tool's brush");
        return true;
    }

    // The groups button, then the group's row in the list it shows.
    bool chooseGroup(const QString& group) {
        MVPresetGroupsPopUpButton* groups = nullptr;
        for (QWidget* widget : library()->groupsBar()->findChildren<QWidget*>())
            if (auto* button = dynamic_cast<MVPresetGroupsPopUpButton*>(widget)) groups = button;
        if (!groups) return fail("the library has no groups button");
        QTest::mouseClick(groups, Qt::LeftButton);
        MVArrayNavController* list = nullptr;
        if (!runEventsUntil([&] {
                list = nullptr;
                for (QWidget* widget : library()->findChildren<QWidget*>())
                    if (auto* shown = dynamic_cast<MVArrayNavController*>(widget); shown && shown->isVisible()) list = shown;
                return list != nullptr;
            }))
            return fail("the groups button showed no list");
        MVArrayTableController* chooser = list->rootChooser();
        for (int section = 0; section < chooser->numberOfSections(); ++section) {
            for (int row = 0; row < chooser->numberOfRowsInSection(section); ++row) {
                if (chooser->itemAtIndexPath(section, row).value(QStringLiteral("title")).toString() != group) continue;
                MVTableViewCell* cell = chooser->cellAt(section, row);
                if (!cell || !cell->isVisible()) return fail("the row of " + group + " is not shown");
                QTest::mouseClick(cell, Qt::LeftButton);
                if (!runEventsUntil([&] { return brushes()->currentGroup() && brushes()->currentGroup()->name() == group; }))
                    return fail("choosing " + group + " did not open it");
                return true;
            }
        }
        return fail("the groups list has no " + group);
    }

    // A click on the brush in the collection gives the tool a copy of it.
    bool chooseBrush(const QString& name) {
        const auto group = brushes()->currentGroup();
        qsizetype index = -1;
        for (qsizetype i = 0; group && i < group->count(); ++i)
            if (group->itemAtIndex(i) && group->itemAtIndex(i)->name() == name) index = i;
        if (index < 0) return fail(QStringLiteral("%1 has no %2").arg(group ? group->name() : QString(), name));
        MVGenericPresetViewerCollectionView* view = library()->presetViewerController()->collectionView();
        const QModelIndex item = view->model()->index(static_cast<int>(index), 0);
        view->scrollTo(item);
        if (!runEventsUntil([&] { return view->viewport()->rect().contains(view->visualRect(item).center()); }))
            return fail(name + " cannot be shown in the collection");
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
        const auto tool = mainView_.activeTool();
        if (!runEventsUntil([&] { return tool->brush() && tool->brush()->name() == name && idle(); }))
            return fail("clicking " + name + " did not give it to the tool");
        return true;
    }

    // A point of the document, as a fraction of its size, on the canvas view.
    QPointF onView(double x, double y) const {
        const auto document = image();
        const CGPoint point = mainView_.shownCanvas()->canvas()->convertPointFromDocumentSpace(
            CGPointMake(x * document->size().width, y * document->size().height));
        return {point.x, point.y};
    }

    // Over the middle half of a horizontal stroke at `row`, column by column across it.
    static StrokeShape shapeOfStroke(double row) {
        const QImage picture = image()->exportOSImage().convertToFormat(QImage::Format_ARGB32);
        const int centre = static_cast<int>(row * picture.height());
        const int reach = picture.height() / 8;
        const int left = picture.width() * 3 / 10, right = picture.width() * 7 / 10;
        std::vector<int> darkest;
        int globalDarkest = 0;
        for (int x = left; x < right; ++x) {
            int column = 0;
            for (int y = std::max(0, centre - reach); y < std::min(picture.height(), centre + reach); ++y)
                column = std::max(column, 255 - qGray(picture.pixel(x, y)));
            darkest.push_back(column);
            globalDarkest = std::max(globalDarkest, column);
        }
        StrokeShape shape;
        if (globalDarkest == 0) return shape;
        int solid = 0, edge = 0, core = 0;
        for (std::size_t i = 0; i < darkest.size(); ++i) {
            if (darkest[i] * 2 >= globalDarkest) ++solid;
            const int x = left + static_cast<int>(i);
            for (int y = std::max(0, centre - reach); y < std::min(picture.height(), centre + reach); ++y) {
                const int dark = 255 - qGray(picture.pixel(x, y));
                if (dark * 10 >= globalDarkest * 9) ++core;
                else if (dark * 10 >= globalDarkest) ++edge;
            }
        }
        shape.continuity = double(solid) / double(darkest.size());
        shape.edgeToCore = core > 0 ? double(edge) / double(core) : 1e9;
        return shape;
    }
};

}  // namespace endtoend
