#include "engine/tools/KivImageHelper.h"

std::shared_ptr<KivImageHelper> KivImageHelper::make(Kind kind) {
    const Factory& f = factory();
    return f ? f(kind) : nullptr;
}

void KivImageHelper::setFactory(Factory factory) {
    KivImageHelper::factory() = std::move(factory);
}

KivImageHelper::Factory& KivImageHelper::factory() {
    static Factory f;
    return f;
}
