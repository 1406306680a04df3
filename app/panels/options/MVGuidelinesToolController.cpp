/*
 * Adds and deletes guidelines in the active document's image through three buttons. Each command
 * fetches the guidelines afresh, changes them between startEditing and endEditing, and then
 * refreshes the active canvas so that the result is drawn. Both add commands share one method and
 * differ only in the direction they pass.
 */
#include "app/panels/options/MVGuidelinesToolController.h"

#include "app/shell/MVAppController.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivGuideline.h"
#include "engine/document/KivGuidelines.h"
#include "engine/document/KivImage3.h"
#include "engine/tools/KivImageDocument.h"
#include "engine/tools/KivToolDocument.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace {

// Null when no document is active, when the active one isn't an image document, or when it has no
// image. The commands return early on null.
std::shared_ptr<KivGuidelines> activeGuidelines() {
    const auto document = std::dynamic_pointer_cast<KivImageDocument>(KivToolDocument::active());
    const auto& image = document ? document->image() : nullptr;
    return image ? image->guidelines() : nullptr;
}

void refreshActiveCanvas() {
    if (const auto canvas = KivToolDocument::activeCanvas()) canvas->fullRefreshSynchronously();
}

}  // namespace

QWidget* MVGuidelinesToolController::loadView() {
    QWidget* view = makeCommandRow();
    const std::weak_ptr<MVToolOptionsController> weak = weak_from_this();
    const auto addButton = [&](const QString& title, void (MVGuidelinesToolController::*command)()) {
        auto* button = new QPushButton(title, view);
        button->setObjectName(title);
        // The weak reference is resolved when the queued call runs, so a click still waiting when
        // the panel is destroyed does nothing.
        QObject::connect(button, &QPushButton::clicked, view, [weak, command] {
            if (const auto panel = std::dynamic_pointer_cast<MVGuidelinesToolController>(weak.lock()))
                ((*panel).*command)();
        }, Qt::QueuedConnection);
        view->layout()->addWidget(button);
    };
    addButton(QStringLiteral("Add Horizontal"), &MVGuidelinesToolController::addHorizontal);
    addButton(QStringLiteral("Add Vertical"), &MVGuidelinesToolController::addVertical);
    addButton(QStringLiteral("Delete"), &MVGuidelinesToolController::deleteSelected);
    return view;
}

void MVGuidelinesToolController::addHorizontal() { add(KivGuidelineDirectionHorizontal); }
void MVGuidelinesToolController::addVertical() { add(KivGuidelineDirectionVertical); }

void MVGuidelinesToolController::add(int direction) {
    const auto guidelines = activeGuidelines();
    if (!guidelines) return;
    guidelines->startEditing();
    // The guidelines choose the free place themselves.
    const auto added = guidelines->addGuidelineAtLocation(0, direction, true);
    // The edit must be closed before the search below, because the line returned by the add call
    // is not the object to select afterwards; only its direction and location are used.
    guidelines->endEditing();
    // Ending the edit rebuilds the lines from their recorded state: the new
    // line is the one now at the added place.
    if (added)
        for (const auto& line : guidelines->staticGuidelines())
            if (line->direction() == added->direction() && line->location() == added->location()) {
                // Stops at the first match, so a single line is selected even if another has the
                // same direction and location.
                guidelines->selectGuideline(line);
                break;
            }
    // Reached whether or not a line was added.
    refreshActiveCanvas();
}

void MVGuidelinesToolController::deleteSelected() {
    const auto guidelines = activeGuidelines();
    if (!guidelines) return;
    // Checked before startEditing, so that pressing Delete with nothing selected opens no edit.
    if (!guidelines->isAnyGuidelineSelected()) {
        if (MVAppController* app = MVAppController::sharedInstance())
            app->showInfoAlertWithTitle(QStringLiteral("Select guideline"), QString());
        return;
    }
    guidelines->startEditing();
    guidelines->deleteSelectedGuideline();
    guidelines->endEditing();
    refreshActiveCanvas();
}
