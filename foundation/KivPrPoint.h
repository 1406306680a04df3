#pragma once

// A point of a painted stroke: its position and the stylus state there. The brush
// engine and the painting tools decide the ranges and units of the stylus fields.
struct KivPrPoint {
    double x = 0.0;
    double y = 0.0;
    double pressure = 0.0;
    double velocity = 0.0;
    double azimuth = 0.0;
    double azimuthRotation = 0.0;

    friend bool operator==(const KivPrPoint&, const KivPrPoint&) = default;
};

inline constexpr KivPrPoint KivPrPointMake(double x, double y, double pressure, double velocity, double azimuth,
                                           double azimuthRotation) {
    return KivPrPoint{x, y, pressure, velocity, azimuth, azimuthRotation};
}

// A point at (x, y) with no pressure, velocity or azimuth.
inline constexpr KivPrPoint KivPrPointMakeWithPoint(double x, double y) { return KivPrPoint{x, y, 0, 0, 0, 0}; }
