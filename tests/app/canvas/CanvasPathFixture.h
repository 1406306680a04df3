#pragma once

#include "CanvasFixture.h"

#include <string>

// The canvas fixture run once with the tiles drawn through GL, one draw each,
// and once with them drawn on the CPU into one uploaded picture.
class CanvasPathFixture : public CanvasFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        CanvasFixture::SetUp();
        view->glDisplayView()->setDrawsTilesOnTheCPU(GetParam());
    }

public:
    static std::string pathName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "CPU" : "GL"; }
};

#define INSTANTIATE_CANVAS_PATHS(suite) \
    INSTANTIATE_TEST_SUITE_P(Paths, suite, ::testing::Bool(), CanvasPathFixture::pathName)
