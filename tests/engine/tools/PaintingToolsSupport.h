#pragma once

#include "engine/document/KivDrawableClass.h"
#include "engine/document/KivImage3.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/tools/KivActiveDocument.h"
#include "engine/tools/KivImageDocument.h"
#include "engine/tools/KivTool.h"
#include "platform/MainScreen.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"

#include <memory>

// The registered painting tools over one image made the active document, on a
// manual clock at 120 frames per second, as the program sets them up. Start
// after the image exists; stop before the image goes.
struct PaintingToolsSupport {
    std::shared_ptr<KivToolsPresetContainer> container;
    std::shared_ptr<KivImageDocument> document;

    void start(const std::shared_ptr<KivImage3>& image) {
        KivTool::registerClasses();
        container = std::make_shared<KivToolsPresetContainer>();
        KivPresetManager::sharedInstance()->setToolsContainer(container);
        document = KivImageDocument::initWithImage(image);
        const auto active = document;
        KivActiveDocument::setSource([active] { return active; });
        MainScreen::setMaximumFramesPerSecondOverride(120.0);
        MediaClock::setManual(100.0);
    }

    void stop() {
        if (container) container->setActiveToolQuiet(nullptr);
        KivActiveDocument::reset();
        KivPresetManager::resetSharedInstance();
        for (const char* name :
             {"KivPaintDrawable", "KivEraserDrawable", "KivSpongeDrawable", "KivDodgeBurnDrawable", "KivBlurSharpenDrawable",
              "KivCloneDrawable", "KivHealDrawable"})
            KivDrawableClass::unregisterClass(QLatin1String(name));
        MainTimer::reset();
        MediaClock::reset();
        MainScreen::setMaximumFramesPerSecondOverride(std::nullopt);
    }
};
