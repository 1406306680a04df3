/*
 * Stands in for the program around the canvas touch controller, so that input tests can choose its
 * state and see what comes out. The delegate answers the controller's questions from public fields
 * that a test sets, and counts the undo and redo gestures. The tool given to it writes down each
 * call it receives, with its behaviour fixed by the traits passed to make(). Those traits wait in
 * one shared slot while the tool class instantiates the tool, and the constructor copies them from
 * there, so tools have to be made one at a time.
 */
#pragma once

#include "app/canvas/MVCanvasTouchControllerDelegate.h"
#include "engine/document/KivCanvas.h"
#include "engine/properties/KivToolClass.h"
#include "engine/tools/KivEvent.h"
#include "engine/tools/KivTool.h"
#include "engine/tools/KivToolType.h"

#include "platform/NotificationCenter.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace canvasinput {

// A tool that writes down what reaches it.
class RecordingTool : public KivTool {
public:
    struct Traits {
        bool brush = false;
        bool color = false;
        bool receivesBegin = false;
        bool doubleTap = false;  // the tool has a double-tap action
        // Kept as a bare pointer and read at each cursorName() call, so the text must outlive the
        // tool, as a string literal does. Null makes cursorName() return no value.
        const char* cursor = nullptr;  // the tool's cursor name
    };
    static std::shared_ptr<RecordingTool> make(Traits traits);

    qint64 type() const override { return 2; }
    qint64 toolpack() const override { return 3; }
    int requiredLayerMode() const override { return static_cast<int>(KivRequiredLayerMode::Any); }
    bool needsBrush() const override { return traits_.brush; }
    bool needsColor() const override { return traits_.color; }
    bool receiveBeginEventWithoutMoving() const override { return traits_.receivesBegin; }

    void beginWithEvent(const std::shared_ptr<KivEvent>& event) override { record("begin", event); }
    void moveWithEvent(const std::shared_ptr<KivEvent>& event) override { record("move", event); }
    void endWithEvent(const std::shared_ptr<KivEvent>& event) override { record("end", event); }
    // Recorded like the other phases, and the revoke is always accepted.
    bool revokeWithEvent(const std::shared_ptr<KivEvent>& event) override {
        record("revoke", event);
        return true;
    }
    void longTapBeginWithEvent(const std::shared_ptr<KivEvent>& event) override { record("longtap", event); }
    void mouseMovedWithEvent(const std::shared_ptr<KivEvent>& event) override { record("hover", event); }
    // Passes the event on to the base class after recording it, so the normal right-button
    // handling still runs.
    void rightMouseEvent(const std::shared_ptr<KivEvent>& event) override {
        record("right", event);
        KivTool::rightMouseEvent(event);
    }
    std::optional<QString> cursorName() const override {
        return traits_.cursor ? std::optional<QString>(QLatin1String(traits_.cursor)) : std::nullopt;
    }
    // Logs a name but stores no event, and the answer comes from the traits.
    bool doubleTapAction() override {
        log << QStringLiteral("doubletap");
        return traits_.doubleTap;
    }

    QStringList log;
    // Holds the events in order of arrival, but its indexes can differ from the log's, since a
    // double tap adds only a name: after begin, doubletap, end the log has three entries and this
    // has two, with the end at index 1.
    std::vector<std::shared_ptr<KivEvent>> events;

protected:
    friend class KivPresetItem;
    // Not public, because a tool built directly would take whatever traits the shared slot holds;
    // the friend lets KivPresetItem::make construct it.
    RecordingTool();

private:
    void record(const char* what, const std::shared_ptr<KivEvent>& event) {
        log << QString::fromLatin1(what);
        events.push_back(event);
    }
    Traits traits_;
};

// A program with one 1000 × 800 document and a chosen tool.
class TestDelegate : public MVCanvasTouchControllerDelegate {
public:
    // The canvas gets a notification centre of its own, so delegates share no notifications.
    TestDelegate() : canvas(KivCanvas::init(std::make_shared<NotificationCenter>())) { canvas->setDefaultValues(); }

    std::shared_ptr<KivCanvas> activeCanvas() const override { return canvas; }
    std::optional<CGSize> activeImageSize() const override { return size; }
    double activeImageResolution() const override { return 72.0; }
    std::shared_ptr<KivTool> activeTool() const override { return tool; }
    std::shared_ptr<KivTool> eyedropperTool() const override { return dropper; }
    int pencilMode() const override { return pencilOnly ? 1 : 0; }
    bool canSendTouchToActiveTool() const override { return !compositing; }
    void undoFromGesture() override { ++undos; }
    void redoFromGesture() override { ++redos; }

    std::shared_ptr<KivCanvas> canvas;
    CGSize size{1000.0, 800.0};
    // Both tools are null until a test sets them, which stands for a program with no active tool
    // or no eyedropper.
    std::shared_ptr<KivTool> tool;
    std::shared_ptr<KivTool> dropper;
    bool pencilOnly = false;
    // The document's tiles are being composited for the display.
    bool compositing = false;
    int undos = 0;
    int redos = 0;
};

}  // namespace canvasinput
