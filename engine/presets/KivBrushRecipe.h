#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

class KivBrushPresetItem;

// A built-in brush written down as a table: the kind of main tip (and its
// picture), then the steps that set it up in their order — tip values, brush
// values, the pattern and the second tip, each attached at its place in the
// table. `build` makes a new brush from it and names it.
//
// Pictures come from the application bundle by exact name. A picture that is
// missing never leaves an empty tip: a missing main tip becomes a round tip of
// the same size, a missing pattern or second tip is switched off; each missing
// name is recorded in `missingPictures`.
class KivBrushRecipe {
public:
    enum class Tip { Circle, Square, Image };

    struct Step {
        enum class Kind { TipFloat, Float, Bool, Integer, Pattern, SecondImage, SecondCircle, SecondSquare, SecondTipFloat };
        Kind kind = Kind::Float;
        const char* key = nullptr;  // the key set
        double value = 0;
        QString picture;  // the bundle picture of a pattern or second tip
    };

    // Steps, by what they do.
    static Step tip(const char* key, double value) { return {Step::Kind::TipFloat, key, value, {}}; }
    static Step number(const char* key, double value) { return {Step::Kind::Float, key, value, {}}; }
    static Step on(const char* key) { return {Step::Kind::Bool, key, 1, {}}; }
    static Step off(const char* key) { return {Step::Kind::Bool, key, 0, {}}; }
    static Step flag(const char* key, bool value) { return {Step::Kind::Bool, key, value ? 1.0 : 0.0, {}}; }
    static Step option(const char* key, int value) { return {Step::Kind::Integer, key, double(value), {}}; }
    // Turns the pattern on and attaches the picture as the brush's pattern.
    static Step pattern(const QString& picture) { return {Step::Kind::Pattern, nullptr, 0, picture}; }
    // Turns the second tip on and attaches an image tip of the picture (or a round or square tip).
    static Step secondImage(const QString& picture) { return {Step::Kind::SecondImage, nullptr, 0, picture}; }
    static Step secondCircle() { return {Step::Kind::SecondCircle, nullptr, 0, {}}; }
    static Step secondSquare() { return {Step::Kind::SecondSquare, nullptr, 0, {}}; }
    static Step secondTip(const char* key, double value) { return {Step::Kind::SecondTipFloat, key, value, {}}; }

    // `picture` names the main tip's bundle picture of an image tip.
    KivBrushRecipe(Tip kind, QString picture, std::initializer_list<Step> steps)
        : kind_(kind), picture_(std::move(picture)), steps_(steps) {}

    KivBrushRecipe& then(std::initializer_list<Step> steps);
    KivBrushRecipe& then(bool when, std::initializer_list<Step> steps);
    KivBrushRecipe& then(const std::vector<Step>& steps);

    // A new brush made by the table, named `name`.
    [[nodiscard]] std::shared_ptr<KivBrushPresetItem> build(const QString& name) const;
    // The table's steps are applied to an existing brush (its tip being the table's), then the name.
    void applyTo(KivBrushPresetItem& brush, const QString& name) const;

    const std::vector<Step>& steps() const { return steps_; }

    // The names of bundle pictures that recipes asked for and did not find, in order.
    static const QStringList& missingPictures();
    static void clearMissingPictures();

private:
    Tip kind_;
    QString picture_;
    std::vector<Step> steps_;
};

// Short names the recipe tables are written with, and the numbers they use.
namespace KivBrushRecipeTable {

using Recipe = KivBrushRecipe;
using Tip = KivBrushRecipe::Tip;
inline constexpr auto tip = &KivBrushRecipe::tip;
inline constexpr auto f = &KivBrushRecipe::number;
inline constexpr auto on = &KivBrushRecipe::on;
inline constexpr auto off = &KivBrushRecipe::off;
inline constexpr auto flag = &KivBrushRecipe::flag;
inline constexpr auto option = &KivBrushRecipe::option;
inline constexpr auto pattern = &KivBrushRecipe::pattern;
inline constexpr auto secondImage = &KivBrushRecipe::secondImage;
inline constexpr auto secondCircle = &KivBrushRecipe::secondCircle;
inline constexpr auto secondSquare = &KivBrushRecipe::secondSquare;
inline constexpr auto secondTip = &KivBrushRecipe::secondTip;

// Angles in radians, by their degrees.
inline constexpr double k3 = 0.05235988, k5 = 0.08726646, k10 = 0.17453292, k90 = 1.5707964, k180 = 3.1415927;
// What drives a dynamic ("...Stylus" keys).
inline constexpr int kPressure = 10, kPressureInverted = 11, kTilt = 12, kRotation = 13;
// How a dynamic changes along the stroke.
inline constexpr int kVelocity = 2, kVelocityInverted = 3, kStrokeEnd = 4, kStrokeStartEnd = 5, kStrokeDirection = 7, kInitialDirection = 8;

}  // namespace KivBrushRecipeTable
