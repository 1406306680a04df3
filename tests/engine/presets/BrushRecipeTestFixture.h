#pragma once

#include "engine/presets/KivBrushPresetItem.h"
#include "engine/presets/KivBrushRecipe.h"
#include "engine/presets/KivBrushesPresetContainer.h"
#include "engine/properties/KivProperties.h"
#include "tests/engine/presets/LibraryTestFixture.h"

#include <gtest/gtest.h>

// The brush library of a fresh installation, for calling its built-in recipes;
// no picture found missing at the start.
class BrushRecipeTestFixture : public LibraryTestFixture {
protected:
    void SetUp() override {
        LibraryTestFixture::SetUp();
        KivBrushRecipe::clearMissingPictures();
        library = KivBrushesPresetContainer::shared();
        ASSERT_TRUE(library);
    }
    void TearDown() override {
        library.reset();
        LibraryTestFixture::TearDown();
    }

    static float value(const std::shared_ptr<KivBrushPresetItem>& brush, const char* key) {
        return brush->properties()->floatForKey(QString::fromLatin1(key));
    }

    std::shared_ptr<KivBrushesPresetContainer> library;
};
