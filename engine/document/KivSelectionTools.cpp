/*
 * Keeps the shared tools pointer in a function-local static, created on first use and null until
 * setShared() fills it.
 */
#include "engine/document/KivSelectionTools.h"

namespace {
std::shared_ptr<KivSelectionTools>& installed() {
    static std::shared_ptr<KivSelectionTools> tools;
    return tools;
}
}  // namespace

std::shared_ptr<KivSelectionTools> KivSelectionTools::shared() { return installed(); }

void KivSelectionTools::setShared(std::shared_ptr<KivSelectionTools> tools) { installed() = std::move(tools); }
