#include "app/panels/options/MVTransformToolController.h"

#include "engine/tools/KivTransformTool.h"

#include <QHBoxLayout>
#include <QPushButton>

QWidget* MVTransformToolController::loadView() {
    auto* view = new QWidget();
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(8);
    layout->addStretch(1);
    const std::weak_ptr<MVToolOptionsController> weak = weak_from_this();
    // The tool leaves itself on either command, which may take this panel away: the
    // press is handled once the button's signal has returned.
    const auto addButton = [&](const QString& title, void (KivTransformTool::*command)()) {
        auto* button = new QPushButton(title, view);
        button->setObjectName(title);
        QObject::connect(button, &QPushButton::clicked, view, [weak, command] {
            const auto panel = weak.lock();
            const auto tool = panel ? std::dynamic_pointer_cast<KivTransformTool>(panel->tool()) : nullptr;
            if (tool && tool->isActive()) ((*tool).*command)();
        }, Qt::QueuedConnection);
        layout->addWidget(button);
    };
    addButton(QStringLiteral("Cancel"), &KivTransformTool::cancel);
    addButton(QStringLiteral("Done"), &KivTransformTool::done);
    return view;
}
