#pragma once

#include "engine/tools/KivEvent.h"
#include "engine/tools/KivTool.h"
#include "engine/tools/KivToolDocument.h"
#include "engine/tools/KivToolDrawable.h"

#include "tests/support/TestSupport.h"

#include "platform/MainTimer.h"
#include "platform/MediaClock.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"

#include <QObject>
#include <QStringList>

#include <cmath>
#include <memory>

namespace tooltests {

// A canvas that shows the document at `scale` screen points per pixel, shifted
// by `origin`, turned by `angle`; the guidelines snap to whole multiples of
// `snapStep` when it is set. It logs what the tools ask of it.
class FakeDocument : public KivToolDocument {
public:
    double scale = 2.0;
    CGPoint origin{10.0, 20.0};
    float angle = 0.0f;
    double snapStep = 0.0;
    float documentZoom = 1.0f;
    CGSize viewSize{800.0, 600.0};
    QObject view;
    QStringList log;
    std::shared_ptr<UndoManager> tempUndoManager;
    std::optional<ActiveLayer> layer;
    std::shared_ptr<KivToolDrawable> drawable;
    std::shared_ptr<KivCanvas> canvasObject;

    CGPoint convertPointToDocumentSpace(CGPoint p) const override {
        return CGPoint{(p.x - origin.x) / scale, (p.y - origin.y) / scale};
    }
    CGPoint convertPointFromDocumentSpace(CGPoint p) const override {
        return CGPoint{p.x * scale + origin.x, p.y * scale + origin.y};
    }
    float canvasAngle() const override { return angle; }
    float zoom() const override { return documentZoom; }
    QObject* canvasView() const override { return const_cast<QObject*>(&view); }
    CGSize canvasViewSize() const override { return viewSize; }
    std::shared_ptr<KivCanvas> canvas() const override { return canvasObject; }
    void fullRefresh() override { log << "fullRefresh"; }
    void redrawCursor() override { log << "redrawCursor"; }
    CGPoint snappedLocation(CGPoint p) const override {
        if (snapStep <= 0.0) return p;
        return CGPoint{std::round(p.x / snapStep) * snapStep, std::round(p.y / snapStep) * snapStep};
    }
    void enableSnappingToGuidelines() override { log << "enableSnapping"; }
    std::optional<ActiveLayer> activeLayer() const override { return layer; }
    void addDrawableIfActiveToolNeedsIt() override { log << "addDrawable"; }
    void deleteDrawableIfExists() override { log << "deleteDrawable"; }
    std::shared_ptr<KivToolDrawable> activeDrawable() const override { return drawable; }
    void startUsingTempUndoManager(const std::shared_ptr<UndoManager>& manager) override {
        tempUndoManager = manager;
        log << "startTempUndo";
    }
    void endUsingTempUndoManager() override {
        tempUndoManager.reset();
        log << "endTempUndo";
    }
    bool isUsingTempUndoManager() const override { return tempUndoManager != nullptr; }
};

// Installs a fake active document, a manual media clock and empty settings in
// a fresh file, and puts everything back afterwards.
class ToolEnvironment {
public:
    ToolEnvironment() : document(std::make_shared<FakeDocument>()) {
        UserDefaults::setStandardUserDefaultsPath(testsupport::makeTemporaryDirectory() + "/defaults.json");
        MediaClock::setManual(1000.0);
        auto d = document;
        KivToolDocument::setSource([d] { return d; });
        KivEvent::resetClassState();
    }
    ~ToolEnvironment() {
        KivToolDocument::reset();
        KivEvent::resetClassState();
        MainTimer::reset();
        MediaClock::reset();
        UserDefaults::setStandardUserDefaultsPath(QString());
    }
    std::shared_ptr<FakeDocument> document;
};

// One gesture on the tool straight from `from` to `to` through one move, with
// synthetic samples at those document points.
inline void dragTool(KivTool& tool, CGPoint from, CGPoint to) {
    const auto begin = KivEvent::testEventWithLocation(from, KivEventPhase::Began);
    tool.setInitialEvent(begin);
    tool.beginWithEvent(begin);
    tool.moveWithEvent(KivEvent::testEventWithLocation(to, KivEventPhase::Moved));
    tool.endWithEvent(KivEvent::testEventWithLocation(to, KivEventPhase::Ended));
}

}  // namespace tooltests
