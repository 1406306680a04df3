#pragma once

// The blend modes that layers, effects, brushes, fills and the document files
// store. 1 to 27 are the user's modes; 28 to 31 never reach a blend operation as
// modes of their own and give the Normal operations.
enum KivBlending : int {
    KivBlendingNormal = 1,
    KivBlendingDissolve = 2,
    KivBlendingDarken = 3,
    KivBlendingMultiply = 4,
    KivBlendingColorBurn = 5,
    KivBlendingLinearBurn = 6,
    KivBlendingDarkerColor = 7,
    KivBlendingLighten = 8,
    KivBlendingScreen = 9,
    KivBlendingColorDodge = 10,
    KivBlendingLinearDodge = 11,
    KivBlendingLighterColor = 12,
    KivBlendingOverlay = 13,
    KivBlendingSoftLight = 14,
    KivBlendingHardLight = 15,
    KivBlendingVividLight = 16,
    KivBlendingLinearLight = 17,
    KivBlendingPinLight = 18,
    KivBlendingHardMix = 19,
    KivBlendingDifference = 20,
    KivBlendingExclusion = 21,
    KivBlendingSubtract = 22,
    KivBlendingDivide = 23,
    KivBlendingHue = 24,
    KivBlendingSaturation = 25,
    KivBlendingColor = 26,
    KivBlendingLuminosity = 27,
    // Groups only: the group's layers blend with what lies below the group.
    KivBlendingPassThrough = 28,
    // Brush textures and second stamps; handled by the brush programs.
    KivBlendingLinearHeight = 29,
    KivBlendingHeight = 30,
    // A brush's automatic blend mode: leave the tool's blend mode unchanged.
    KivBlendingDisabled = 31,
};
