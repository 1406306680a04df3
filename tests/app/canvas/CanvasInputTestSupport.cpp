#include "CanvasInputTestSupport.h"

namespace canvasinput {

namespace {

// The traits of the tool being made, which its properties depend on.
RecordingTool::Traits& pendingTraits() {
    static RecordingTool::Traits traits;
    return traits;
}

}  // namespace

RecordingTool::RecordingTool() : traits_(pendingTraits()) {}

std::shared_ptr<RecordingTool> RecordingTool::make(Traits traits) {
    static const KivToolClass toolClass(
        QStringLiteral("RecordingTool"),
        []() -> std::shared_ptr<KivPresetItem> { return KivPresetItem::make<RecordingTool>(); }, &KivTool::itemClass(),
        2);
    pendingTraits() = traits;
    auto tool = std::static_pointer_cast<RecordingTool>(toolClass.instantiate());
    pendingTraits() = Traits{};
    return tool;
}

}  // namespace canvasinput
