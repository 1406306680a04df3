#include "engine/graph/KivPixelLoops.h"

#include "engine/graph/KivOperation2.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/Dispatch.h"

#include <algorithm>

namespace {

// What a write lock's unlock says of its buffer, for one kept in RAM, which
// no unlock follows: no longer of one colour, and changed.
void markDrawn(KivStorage2& output) {
    output.setPlainColor(std::nullopt);
    output.setDirty(true);
}

}  // namespace

int KivPixelLoops::cores() {
    return std::max({KivStorageManager::sharedInstance().cpuCores(), static_cast<int>(dispatchWorkerCount()), 1});
}

bool KivPixelLoops::holdsBytes(const std::shared_ptr<KivStorage2>& storage) {
    return storage && !storage->halfPacked() && storage->format() == KivPixelFormat::RGBA8;
}

bool KivPixelLoops::runTexelForTexel(KivOperation2& operation, const std::function<bool()>& prepare) {
    const auto& input = operation.inputStorage1();
    const auto& output = operation.outputStorage();
    if (!holdsBytes(input) || !holdsBytes(output) || input == output) return false;
    if (input->width() != output->width() || input->height() != output->height()) return false;
    const KivOperation2::PixelSpan span = operation.drawClipPixels(output->width(), output->height());
    const bool everyPixel =
        span.firstX <= 0 && span.firstY <= 0 && span.endX >= output->width() && span.endY >= output->height();
    // The output stays in RAM for whoever reads it next, never uploaded after
    // the loops: one written whole is neither read nor cleared first; around a
    // clip its pixels are kept (a plain one's colour laid in RAM, unread).
    if (everyPixel)
        (void)output->keepInRAMForOverwrite();
    else
        (void)output->keepInRAM();
    // The graph hands both over locked; a caller of its own may not.
    const auto inputLock = KivStorage2Lock::unlessLocked(*input, KivStorage2Lock::Access::Read);
    const auto outputLock = KivStorage2Lock::unlessLocked(
        *output, everyPixel ? KivStorage2Lock::Access::Overwrite : KivStorage2Lock::Access::ReadAndWrite);
    if (!input->data8() || !output->data8() || (prepare && !prepare())) return false;
    operation.processOnCores(cores());
    markDrawn(*output);
    return true;
}

void KivPixelLoops::runStages(KivOperation2& operation, int& stage, bool preparing, int sharesPerCore) {
    const int all = cores() * std::max(sharesPerCore, 1);
    if (preparing) {
        stage = 0;
        operation.processOnCores(all);
    }
    stage = 1;
    operation.processOnCores(all);
    if (const auto& output = operation.outputStorage()) markDrawn(*output);
}
