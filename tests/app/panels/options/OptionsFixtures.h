#pragma once

// What the option panels' tests share: the registered tools in a fresh
// installation, the options bar's host embedded in a shown window with the
// shell's controller over it, timers on a manual clock, and slider drags made
// of real mouse events.
#include "app/controls/MVSlider.h"
#include "app/panels/options/MVOptionsController.h"
#include "app/panels/options/MVOptionsView.h"
#include "app/shell/MVAppController.h"
#include "engine/brush/KivBrushInterface.h"
#include "engine/brush/KivStamp.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/tools/KivTool.h"
#include "platform/MainQueue.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"
#include "platform/NotificationCenter.h"
#include "tests/engine/properties/PresetFixtures.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace optionsfixtures {

// Records every posting of one notification on the default centre.
class NotificationLog {
public:
    explicit NotificationLog(const QString& name) {
        NotificationCenter::defaultCenter()->addObserver(this, name, nullptr,
                                                         [this](const Notification& n) { posted.push_back(n); });
    }
    ~NotificationLog() { NotificationCenter::defaultCenter()->removeObserver(this); }
    NotificationLog(const NotificationLog&) = delete;
    NotificationLog& operator=(const NotificationLog&) = delete;

    std::vector<Notification> posted;
};

// Over `Base`, which sets up first and tears down last (a document fixture, say).
template <class Base>
class OptionsTestOn : public Base {
protected:
    void SetUp() override {
        presetfixtures::useInstallationIn(QDir(installation.path()));
        KivPresetManager::resetSharedInstance();
        KivProcessingManager::resetSharedInstance();
        MainTimer::reset();
        Base::SetUp();
        MediaClock::setManual(100.0);
        KivTool::registerClasses();
        container = std::make_shared<KivToolsPresetContainer>();
        KivPresetManager::sharedInstance()->setToolsContainer(container);
        window = std::make_unique<QWidget>();
        window->resize(900, 300);
        app = new MVAppController(window.get());
        host = MVOptionsController::init();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 200, 0, 0);
        layout->addWidget(host->view());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override {
        host.reset();
        window.reset();  // the shell's controller goes with it
        if (container) container->setActiveToolQuiet(nullptr);
        container.reset();
        MainQueue::shared().drain();
        MainTimer::reset();
        MediaClock::reset();
        KivPresetManager::resetSharedInstance();
        presetfixtures::leaveInstallation();
        Base::TearDown();
    }

    // Makes the registered tool of the class active; its panel is then shown.
    std::shared_ptr<KivTool> activate(const QString& className) {
        const auto tool = std::dynamic_pointer_cast<KivTool>(container->toolByClassName(className));
        if (tool) container->setActiveTool(tool);
        return tool;
    }

    // What the shell was asked to open in the brush editor, and from which widget.
    struct OpenedEditor {
        QWidget* sender = nullptr;
        std::shared_ptr<KivPresetItem> item;
    };
    // Records the brush editor's openings instead of showing the editor.
    std::shared_ptr<OpenedEditor> recordBrushEditor() {
        auto opened = std::make_shared<OpenedEditor>();
        app->setPresetEditorPresenter(QStringLiteral("brush"),
                                      [opened](QWidget* from, const std::shared_ptr<KivPresetItem>& item) {
                                          opened->sender = from;
                                          opened->item = item;
                                      });
        return opened;
    }

    static std::shared_ptr<KivStamp> tipOf(const KivTool& tool) {
        const auto brush = std::dynamic_pointer_cast<KivBrushInterface>(tool.brush());
        return brush ? brush->stamp() : nullptr;
    }
    static std::shared_ptr<KivProperty> sizeOf(const KivTool& tool) {
        const auto tip = tipOf(tool);
        return tip ? tip->properties()->propertyForKey(tip->sizePropertyName()) : nullptr;
    }

    // Where on the slider a press sets the property to `value`.
    static double xForValue(const MVSlider& slider, const KivProperty& property, double value) {
        const double position = property.getValueForCurvatureValue(value);
        const double span = slider.maximumValue() - slider.minimumValue();
        return MVSlider::ThumbWidth / 2.0 +
               (position - slider.minimumValue()) / span * (slider.width() - MVSlider::ThumbWidth);
    }

    static void send(QWidget* widget, QEvent::Type type, double x, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF at(x, widget->height() / 2.0);
        QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
    // Presses the slider at `from`, moves to `to` and, before letting go, calls `during`.
    static void drag(MVSlider* slider, double from, double to, const std::function<void()>& during = {}) {
        send(slider, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        send(slider, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        if (during) during();
        send(slider, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }

    QTemporaryDir installation;
    std::shared_ptr<KivToolsPresetContainer> container;
    std::unique_ptr<QWidget> window;
    MVAppController* app = nullptr;
    std::shared_ptr<MVOptionsController> host;
};

using OptionsTest = OptionsTestOn<::testing::Test>;

}  // namespace optionsfixtures
