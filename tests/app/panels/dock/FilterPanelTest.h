/*
 * Gives each test the same known picture: SetUp resets the shared filter edit, then builds, fills,
 * attaches and activates a layer in the base fixture's document, and TearDown lets go of both
 * before that fixture ends.
 */
#pragma once

// A 40 × 30 document with one opaque gradient layer, active, for the filter
// panels' tests, and typing into a spin box as the user does.

#include "engine/adjustments/KivFilterEdit.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivTiledBuffer.h"
#include "tests/engine/document/DocumentGraphTest.h"

#include <QDoubleSpinBox>
#include <QTest>

#include <vector>

class FilterPanelTest : public DocumentGraphTest {
protected:
    static constexpr int kWidth = 40;
    static constexpr int kHeight = 30;

    FilterPanelTest() : DocumentGraphTest(CGSizeMake(kWidth, kHeight)) {}

    void SetUp() override {
        DocumentGraphTest::SetUp();
        KivFilterEdit::registerBuiltInFilters();
        KivFilterEdit::shared().reset();
        layer = KivLayer3::initWithImage(image);
        std::vector<uint8_t> pixels;
        // Rows go in top first, four bytes a pixel; the largest values, 39 * 6 = 234 and 29 * 8 =
        // 232, fit a byte, so neither ramp wraps.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) pixels.insert(pixels.end(), {uint8_t(x * 6), uint8_t(y * 8), 90, 255});
        layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(pixels.data(), 5, CGSizeMake(kWidth, kHeight),
                                                              kWidth * 4, 4, CGPointZero);
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        image->activateMerger(layer);
    }
    void TearDown() override {
        // The edit is shared between tests, so state left here would reach the next one.
        KivFilterEdit::shared().reset();
        layer.reset();
        DocumentGraphTest::TearDown();
    }

    // Selecting everything first makes the keys replace the old number; Return then finishes the
    // edit.
    static void type(QDoubleSpinBox* box, const char* text) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QString::fromUtf8(text));
        QTest::keyClick(box, Qt::Key_Return);
    }

    std::shared_ptr<KivLayer3> layer;
};
