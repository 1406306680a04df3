#pragma once

#include <optional>

// The main screen: its scale (pixels per point), read on each call. In the
// program it is the primary screen's device pixel ratio; tests set their own.
class MainScreen {
public:
    // The scale to use: the test override when set, else the primary screen's
    // device pixel ratio, else 1 when there is no screen.
    static double scale();

    // Sets (or with nullopt clears) a fixed scale; for tests.
    static void setScaleOverride(std::optional<double> scale);

    // Points per inch of the screen as it is built: the test override when set,
    // else the primary screen's physical density in points, else 96.
    static double pointsPerInch();
    static void setPointsPerInchOverride(std::optional<double> pointsPerInch);
    // The most frames per second the screen shows: the test override when
    // set, else the primary screen's refresh rate, else 60.
    static double maximumFramesPerSecond();
    static void setMaximumFramesPerSecondOverride(std::optional<double> framesPerSecond);
};
