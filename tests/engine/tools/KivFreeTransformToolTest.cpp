/*
 * Checks a free transform tool from the outside: handles are moved by typed panel values, flips or
 * pen drags, then the corners, the panel and the transform the tool sends are read back. Tests
 * share the fixture's tool, image, layer and tool container, and activate the tool before they
 * touch the frame. A frame that forms a proper quadrilateral sends its matrix, while a crossed or
 * flat one sends the identity and Done then applies nothing. Handle steps go to the tool's own
 * history, and a successful Done adds a single step to the document's.
 */
#include "engine/tools/KivFreeTransformTool.h"

#include "tests/engine/tools/FreeTransformToolFixture.h"

namespace {

using freetransformtests::kDegree;
using freetransformtests::KivFreeTransformToolTest;

TEST_F(KivFreeTransformToolTest, ActivationFramesTheLayersWithThePivotCentred) {
    activate();
    // Corner lists run top left, top right, bottom left, bottom right, in rows and not around the
    // outline. The expected lists in later tests depend on this order.
    expectCorners({CGPointMake(0, 0), CGPointMake(W, 0), CGPointMake(0, H), CGPointMake(W, H)});
    EXPECT_TRUE(tool->isPivotPointCentered());
    EXPECT_TRUE(tool->isSnappingToPixelsEnabled());
    EXPECT_EQ(tool->sentTransform(), KivPerspectiveTransformIdentity);
    // The panel's scaleX is a width in document units, not a factor, so an untouched frame shows
    // 32 and not 1.
    EXPECT_EQ(tool->properties()->floatForKey(QStringLiteral("scaleX")), W);
    EXPECT_EQ(tool->properties()->floatForKey(QStringLiteral("p4y")), H);
    EXPECT_EQ(tool->currentSkewAngle(), 0.0) << "an undeformed frame has no skew";
    EXPECT_FALSE(tool->isFlippedY());
}

// A frame that crosses itself or has three corners in a line sends the
// identity; the preview comes back as soon as the corner is valid again.
TEST_F(KivFreeTransformToolTest, CrossedOrFlatFrameSendsTheIdentityUntilValidAgain) {
    activate();
    struct Case {
        const char* name;
        CGPoint topRight;
        bool valid;
    };
    // The other corners stay at (0, 0), (0, 24) and (32, 24), so the diagonal facing this corner
    // is y = 0.75x. At x = 5 it passes y = 3.75, which puts (5, 20) on the far side and crosses
    // the frame. Both (16, 12) and (40, 30) lie exactly on it, which makes three corners
    // collinear. Valid and invalid places alternate to show that the preview recovers.
    const Case cases[] = {
        {"pulled outwards", CGPointMake(40, -4), true},
        {"across the other diagonal", CGPointMake(5, 20), false},
        {"back outwards", CGPointMake(36, 2), true},
        {"in line with the two next corners", CGPointMake(16, 12), false},
        {"beyond the opposite corner", CGPointMake(40, 30), false},
        {"back home", CGPointMake(30, 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two coordinates are typed one after the other, so the frame passes through a mixed
        // position such as (5, -4) on its way from (40, -4) to (5, 20). Only the state after the
        // second is checked.
        type("p2x", c.topRight.x);
        type("p2y", c.topRight.y);
        EXPECT_EQ(tool->topRightHelper()->locationInDocumentSpace(), c.topRight) << "the handle stays where it was put";
        if (c.valid) {
            EXPECT_EQ(tool->sentTransform(), frameTransform());
            EXPECT_NE(tool->sentTransform(), KivPerspectiveTransformIdentity);
        } else {
            EXPECT_EQ(tool->sentTransform(), KivPerspectiveTransformIdentity);
        }
    }
    EXPECT_FALSE(KivFreeTransformTool::isFrameValid(CGPointMake(0, 0), CGPointMake(std::nan(""), 0), CGPointMake(0, 1),
                                                    CGPointMake(1, 1)));
    // The coordinates are finite on their own, but 1e308 times 1e308 is infinite in a double.
    // Testing the inputs for finiteness would therefore not be enough to reject this frame.
    EXPECT_FALSE(KivFreeTransformTool::isFrameValid(CGPointMake(0, 0), CGPointMake(1e308, 0), CGPointMake(0, 1e308),
                                                    CGPointMake(1e308, 1e308)))
        << "an overflowing product is not a valid frame";
}

TEST_F(KivFreeTransformToolTest, TypedScaleXFollowsRatioAndPivot) {
    struct Case {
        const char* name;
        bool ratio, usePivot;
        CGPoint pivot;
        double scaleX;
        std::vector<CGPoint> expected;
    };
    // Typing 64 over a width of 32 is a factor of 2. About the centre (16, 12) the left edge goes
    // to 16 + 2 × (0 - 16) = -16, and with the ratio kept the top goes to 12 + 2 × (0 - 12) = -12.
    // Typing -32 is a factor of -1, so the top left corner lands at x = 32 and the two sides swap.
    const Case cases[] = {
        {"ratio, about the centre", true, false, {}, 64, {{-16, -12}, {48, -12}, {-16, 36}, {48, 36}}},
        {"ratio, about the pivot", true, true, {0, 0}, 64, {{0, 0}, {64, 0}, {0, 48}, {64, 48}}},
        {"width only, about the centre line", false, false, {}, 64, {{-16, 0}, {48, 0}, {-16, 24}, {48, 24}}},
        {"width only, about the pivot's line", false, true, {0, 12}, 64, {{0, 0}, {64, 0}, {0, 24}, {64, 24}}},
        {"mirrored", false, false, {}, -32, {{32, 0}, {0, 0}, {32, 24}, {0, 24}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        activate();
        tool->properties()->setBool(c.ratio, QStringLiteral("scaleRatio"));
        tool->properties()->setBool(c.usePivot, QStringLiteral("scalePivot"));
        // Index 4 is the pivot. It is moved before the width is typed, because the scaling reads
        // its position.
        if (c.usePivot) tool->movePointAtIndex(4, c.pivot);
        type("scaleX", c.scaleX);
        expectCorners(c.expected);
        EXPECT_NEAR(tool->currentScale().x, c.scaleX, 1e-3) << "the measured width keeps the typed sign";
        EXPECT_NEAR(tool->properties()->floatForKey(QStringLiteral("scaleX")), c.scaleX, 1e-3);
        // The expected corners start from the untouched 32 × 24 frame, so the tool is left here
        // and the next activation frames the layer anew. Otherwise one case's doubled size would
        // carry into the next.
        tools.container->setActiveTool(previous);
    }
}

TEST_F(KivFreeTransformToolTest, TypedRotationTurnsAboutThePivotAndRetypingTurnsNothing) {
    activate();
    type("rotateAngle", 30 * kDegree);
    const CGPoint centre = CGPointMake(16, 12);
    const double c = std::cos(30 * kDegree), s = std::sin(30 * kDegree);
    // Rotation about the centre with y pointing down, so a positive angle looks clockwise. At 30°
    // the corner (0, 0) goes to about (8.14, -6.39).
    const auto turned = [&](double x, double y) {
        return CGPointMake(centre.x + c * (x - centre.x) - s * (y - centre.y), centre.y + s * (x - centre.x) + c * (y - centre.y));
    };
    expectCorners({turned(0, 0), turned(W, 0), turned(0, H), turned(W, H)});
    EXPECT_FALSE(tool->isSnappingToPixelsEnabled()) << "a typed angle turns pixel snapping off";
    // The angles are absolute and follow one another without a reset: 17.123 typed after 30 turns
    // the frame back, not further on.
    for (const double degrees : {30.0, 17.123, -95.5}) {
        SCOPED_TRACE(degrees);
        type("rotateAngle", degrees * kDegree);
        // The corners are compared exactly, so even a turn the size of a rounding error, caused by
        // reading the angle back from the panel, would fail.
        const auto before = corners();
        tool->setRotateAngle(tool->properties()->floatForKey(QStringLiteral("rotateAngle")));
        EXPECT_EQ(corners(), before) << "the shown angle typed again";
    }
}

TEST_F(KivFreeTransformToolTest, SkewAndPerspectiveAnglesReadBackAsTyped) {
    activate();
    type("skewAngle", 20 * kDegree);
    EXPECT_NEAR(tool->currentSkewAngle(), 20 * kDegree, 1e-6);
    EXPECT_NEAR(tool->currentPerspectiveAngle(), 20 * kDegree, 1e-6) << "one measure for both";
    EXPECT_NEAR(tool->bottomLeftHelper()->locationInDocumentSpace().y, H, 1e-9) << "the bottom stays";
    // The skew is taken out first, so that the perspective angle is measured from an upright
    // frame.
    type("skewAngle", 0);
    type("perspectiveAngle", -10 * kDegree);
    EXPECT_NEAR(tool->currentPerspectiveAngle(), -10 * kDegree, 1e-6);
    const auto c = corners();
    // If the top corners move by opposite amounts, d and -d, their x values still add up to 32,
    // which keeps the middle of the edge at 16.
    EXPECT_NEAR(c[0].x + c[1].x, W, 1e-6) << "the top edge changes about its middle";
}

// Handle positions undo on the tool's own history; Done leaves one step.
TEST_F(KivFreeTransformToolTest, HandleUndoStaysOffTheDocumentHistory) {
    const auto documentUndo = image->undoManager();
    const std::size_t before = documentUndo->undoCount();
    activate();
    const auto start = corners();
    // Three different kinds of change, each a single step, which is why exactly three undos and
    // three redos follow.
    type("moveX", 6);
    tool->flipHorizontal();
    type("rotateAngle", 10 * kDegree);
    const auto changed = corners();
    EXPECT_EQ(documentUndo->undoCount(), before);
    ASSERT_TRUE(tool->tempUndoManager());
    tool->undo();
    tool->undo();
    tool->undo();
    expectCorners(start);
    tool->redo();
    tool->redo();
    tool->redo();
    expectCorners(changed);
    tool->undoSetHelpersLocations({CGPointZero});
    EXPECT_EQ(corners(), changed) << "a list of the wrong size is ignored";
    EXPECT_EQ(documentUndo->undoCount(), before);
    EXPECT_TRUE(tool->keyDown(KivTransformTool::DoneKey));
    EXPECT_EQ(documentUndo->undoCount(), before + 1);
    EXPECT_TRUE(documentUndo->undoActionName().contains(QStringLiteral("Transform")));
}

// A layer keeping its own transform gives it as activation data: an unchanged
// frame sends it back bit for bit; a missing transform is the identity.
TEST_F(KivFreeTransformToolTest, ActivationDataTransformComesBackUnchanged) {
    const double a = 0.3;
    // Only the rotation and the offset are set; the other entries keep their defaults. The uneven
    // values make a rebuilt matrix likely to differ in its last bits, which the exact comparison
    // below would catch.
    KivPerspectiveTransform rotated;
    rotated.m00 = std::cos(a), rotated.m01 = -std::sin(a), rotated.m02 = 7.3;
    rotated.m10 = std::sin(a), rotated.m11 = std::cos(a), rotated.m12 = 2.1;
    const CGRect bounds = CGRectMake(2, 3, 11, 5);
    struct Case {
        const char* name;
        QVariant transform;
        KivPerspectiveTransform expected;
    };
    const Case cases[] = {
        {"a rotated transform", valueWithKivPerspectiveTransform(rotated), rotated},
        {"no transform", QVariant(), KivPerspectiveTransformIdentity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap data{{QStringLiteral("bounds"), CGRectCreateDictionaryRepresentation(bounds)}};
        // For the case without a transform the key is left out altogether, not stored as an empty
        // value.
        if (c.transform.isValid()) data.insert(QStringLiteral("transform"), c.transform);
        // The data has to be in place before activation, which takes the frame from it. The bounds
        // differ from the layer's 32 × 24, so a frame taken from the layer would be noticed.
        tool->setActivateData(data);
        activate();
        EXPECT_EQ(tool->contentRectInDocumentSpace(), bounds);
        EXPECT_EQ(tool->sentTransform(), c.expected) << "bit for bit";
        // (13, 8) is the far corner of the bounds, 2 + 11 and 3 + 5. The rotated matrix sends it
        // to a fractional position, where snapping would show.
        const CGPoint far = KivPerspectiveTransformApplyToPoint(c.expected, 13, 8);
        EXPECT_NEAR(tool->bottomRightHelper()->locationInDocumentSpace().x, far.x, 1e-9) << "no pixel snapping at the start";
        tools.container->setActiveTool(previous);
    }
}

TEST_F(KivFreeTransformToolTest, WithoutPerspectiveTypedCornersAndPerspectiveAreIgnored) {
    // The mode is set and perspective is disallowed before activation, since the fallback is
    // expected as soon as the tool is active.
    tool->properties()->setInteger(5, QStringLiteral("mode"));
    tool->setPerspectiveTransformAllowed(false);
    activate();
    EXPECT_EQ(tool->properties()->integerForKey(QStringLiteral("mode")), 1) << "perspective modes fall back to Scale";
    const auto start = corners();
    type("p1x", 5);
    type("perspectiveAngle", 15 * kDegree);
    EXPECT_EQ(corners(), start);
    EXPECT_EQ(tool->properties()->floatForKey(QStringLiteral("p1x")), 0) << "the panel shows the corner again";
    type("skewAngle", 15 * kDegree);
    EXPECT_NE(corners(), start) << "affine changes still work";
}

TEST_F(KivFreeTransformToolTest, NonFiniteValuesKeepThePreviousFrame) {
    activate();
    // The frame is deformed first, so that a rejected value which reset the frame, instead of
    // keeping it, would be noticed.
    type("p2x", 40);
    const auto frame = corners();
    const auto sent = tool->sentTransform();
    for (const char* key : {"p1x", "p4y", "moveX", "scaleX"}) {
        SCOPED_TRACE(key);
        type(key, std::numeric_limits<double>::quiet_NaN());
        EXPECT_EQ(corners(), frame);
        EXPECT_EQ(tool->sentTransform(), sent);
    }
}

TEST_F(KivFreeTransformToolTest, DoneOnACrossedFrameAppliesNothing) {
    const auto original = layerPixels();
    const std::size_t before = image->undoManager()->undoCount();
    activate();
    type("p2x", 5);
    // With only x typed the corner is at (5, 0) and the frame is still valid; this second value
    // takes it across the diagonal.
    type("p2y", 20);
    EXPECT_TRUE(tool->keyDown(KivTransformTool::DoneKey));
    EXPECT_EQ(image->undoManager()->undoCount(), before);
    EXPECT_NE(tools.container->activeTool(), tool);
    EXPECT_EQ(layerPixels(), original);
}

// The document's commands reach the tool through the installed dispatcher: the
// edit command opens it on the layers or the selection, a quarter turn is one step.
TEST_F(KivFreeTransformToolTest, DocumentCommandsReachTheToolThroughTheDispatcher) {
    image->editTransform();
    // The active tool is fetched from the container, because the dispatcher need not open the
    // instance held by the fixture.
    auto active = std::dynamic_pointer_cast<KivFreeTransformTool>(tools.container->activeTool());
    ASSERT_TRUE(active);
    EXPECT_FALSE(active->transformSelectionOnly());
    EXPECT_TRUE(KivSelectionTools::shared()->isFreeTransformToolActive());
    EXPECT_TRUE(active->keyDown(KivTransformTool::CancelKey));
    EXPECT_FALSE(KivSelectionTools::shared()->isFreeTransformToolActive());

    // Counted after the cancel, so the difference below belongs to the quarter turn alone.
    const std::size_t before = image->undoManager()->undoCount();
    image->editTransformRotate90Right();
    EXPECT_EQ(image->undoManager()->undoCount(), before + 1);
    EXPECT_TRUE(image->undoManager()->undoActionName().contains(QStringLiteral("Rotate 90° Right")));
    EXPECT_FALSE(KivSelectionTools::shared()->isFreeTransformToolActive()) << "the turn leaves the tool";
    const auto pixels = layerPixels();
    const auto alphaAt = [&pixels](int x, int y) { return pixels[static_cast<std::size_t>((y * W + x) * 4 + 3)]; };
    // Turned about (16, 12), the layer covers x from 4 to 28 and y from -4 to 28. So (1, 12) falls
    // outside it and (16, 1) inside.
    EXPECT_EQ(alphaAt(1, 12), 0) << "turned about the centre, the 32 × 24 layer is 24 wide";
    EXPECT_EQ(alphaAt(16, 1), 255);
}

// A corner dragged with the pen across the opposite diagonal (in Free mode,
// where a corner follows the pen alone) previews the untransformed content;
// dragged on, the preview follows the frame again. Each drag is one step of
// the tool's own history.
TEST_F(KivFreeTransformToolTest, CornerDraggedAcrossTheDiagonalAndBack) {
    activate();
    setOption("mode", 6);
    // The lambda hides the fixture's method of the same name, so the call inside needs this-> to
    // reach that method and not the lambda itself.
    const auto drag = [&](CGPoint from, CGPoint to) { this->drag({from, to}); };
    const std::size_t documentSteps = image->undoManager()->undoCount();
    drag(CGPointMake(W, 0), CGPointMake(5, 20));
    EXPECT_EQ(tool->topRightHelper()->locationInDocumentSpace(), CGPointMake(5, 20));
    EXPECT_EQ(tool->sentTransform(), KivPerspectiveTransformIdentity);
    // The second drag has to begin where the first one left the handle, which shows that a crossed
    // frame's corner can still be grabbed.
    drag(CGPointMake(5, 20), CGPointMake(40, -4));
    EXPECT_EQ(tool->topRightHelper()->locationInDocumentSpace(), CGPointMake(40, -4));
    EXPECT_EQ(tool->sentTransform(), frameTransform());
    EXPECT_NE(tool->sentTransform(), KivPerspectiveTransformIdentity);
    EXPECT_EQ(image->undoManager()->undoCount(), documentSteps);
    tool->undo();
    EXPECT_EQ(tool->topRightHelper()->locationInDocumentSpace(), CGPointMake(5, 20));
    tool->undo();
    EXPECT_EQ(tool->topRightHelper()->locationInDocumentSpace(), CGPointMake(W, 0));
}

// Done applies the frame's perspective: the layer, a smooth gradient, matches a
// CPU warp of it through the inverse of the frame's matrix within 2/255, away
// from the edges where the two may blend differently.
TEST_F(KivFreeTransformToolTest, DoneWarpsTheLayerLikeACpuPerspectiveWarp) {
    // Both gradients are linear, so blending neighbouring pixels gives the formula's own value:
    // halfway between x = 10 and 11 red is 51.5. The largest values, 113 and 122, stay well below
    // 255, so nothing is clipped.
    const auto red = [](double x) { return 20 + 3 * x; };
    const auto green = [](double y) { return 30 + 4 * y; };
    QImage picture(W, H, QImage::Format_RGBA8888);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            picture.setPixelColor(x, y, QColor(static_cast<int>(red(x)), static_cast<int>(green(y)), 128));
    // The fixture's layer is swapped for the picture before activation, so that the tool frames
    // the new one. The insert position is counted after the old layer is detached, which makes it
    // the end of the list.
    image->rootLayers()->detachMerger(layer);
    layer = KivLayer3::initWithImage(image, picture, CGPointZero);
    image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
    image->activateMerger(layer);
    activate();
    type("p4x", 26);
    type("p4y", 20);
    type("p2x", 30);
    type("p2y", 3);
    // Taken before Done, while the tool still holds the frame whose matrix is needed.
    const KivPerspectiveTransform inverse = KivPerspectiveTransformInvert(tool->sentTransform());
    EXPECT_TRUE(tool->keyDown(KivTransformTool::DoneKey));
    const auto actual = layerPixels();
    // Starting from a copy of the result makes skipped pixels equal to themselves, so only those
    // overwritten below are really compared.
    auto expected = actual;
    int compared = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The source point under this pixel's centre, in pixel-centre coordinates.
            const CGPoint source = KivPerspectiveTransformApplyToPoint(inverse, x + 0.5, y + 0.5);
            // The gradients are defined on whole pixel indices, while the warp works on pixel
            // centres. Without a deformation pixel 10 has its centre at 10.5 and must come back as
            // 10.
            const double u = source.x - 0.5, v = source.y - 0.5;
            // Keeps sources with u from 1 to 30 and v from 1 to 22, leaving out the layer's border
            // and the pixels outside it.
            if (u < 1 || v < 1 || u > W - 2 || v > H - 2) continue;
            uint8_t* pixel = &expected[static_cast<std::size_t>((y * W + x) * 4)];
            pixel[0] = static_cast<uint8_t>(std::lround(red(u)));
            pixel[1] = static_cast<uint8_t>(std::lround(green(v)));
            pixel[2] = 128;
            pixel[3] = 255;
            ++compared;
        }
    // More than 384 of the 768 pixels must really be compared; otherwise a wrong matrix that made
    // the loop skip nearly all of them would pass.
    EXPECT_GT(compared, W * H / 2);
    EXPECT_TRUE(testsupport::rgbaImagesNear(testsupport::nextPictureName(), actual, expected, W, H, 2));
}

}  // namespace
