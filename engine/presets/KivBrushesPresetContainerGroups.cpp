// The built-in brush groups of the brush library: each a list of members, a
// member being a recipe with its arguments, a few further settings and the
// name the brush ends up with.
#include "engine/presets/KivBrushesPresetContainer.h"

#include "engine/presets/KivBrushPresetItem.h"
#include "engine/presets/KivBrushRecipe.h"
#include "engine/properties/KivPresetGroup.h"
#include "platform/Error.h"

#include <algorithm>
#include <functional>

namespace {

using namespace KivBrushRecipeTable;
using C = KivBrushesPresetContainer;
using Brush = std::shared_ptr<KivBrushPresetItem>;

// Nothing is built while a list is put together: a member holds a function, and writeGroup calls
// it with the library when the group is written. Lists can therefore be copied and sliced cheaply,
// and using the same member twice runs its recipe twice.
struct Member {
    // Handed to make by writeGroup. The functions from fixed and roundBrush ignore it, so changing
    // the label of such a member does not change what its recipe calls the brush.
    QString name;
    // Takes the library as an argument instead of capturing one, so a list is tied to no
    // particular container. A null result is allowed: writeGroup then leaves that brush out.
    std::function<Brush(C&, const QString& name)> make;
};
using Members = std::vector<Member>;

// A recipe that takes only the brush's name.
Member named(const char* name, Brush (C::*recipe)(const QString&)) {
    // The member pointer is captured by value and called on whichever container is passed in
    // later; n is the member's own label, so the recipe is given the name shown in the list.
    return {QString::fromUtf8(name), [recipe](C& c, const QString& n) { return (c.*recipe)(n); }};
}

// A recipe that takes no argument and names its brush itself.
Member fixed(const char* name, Brush (C::*recipe)()) {
    // The label is dropped here, so keep it in step with the string the recipe passes to build, as
    // "Pen" is in inkPenBrush; otherwise the list and the finished brush disagree.
    return {QString::fromUtf8(name), [recipe](C& c, const QString&) { return (c.*recipe)(); }};
}

// A round brush, named by its prefix and its size.
Member roundBrush(float size, float maxSize, float hardness, float spacing, int preferOpacity, float autoFlow, int dynamics,
             const char* prefix) {
    // Converted before the lambda is made, so the capture owns its string and does not depend on
    // how long the prefix pointer stays valid.
    const QString p = QString::fromUtf8(prefix);
    // qint64 cuts off the fraction just as the int cast in roundBrushWithSize does, so both arrive
    // at the same name: size 3 with the prefix "Static Pen" gives "Static Pen 3" in both places.
    return {QStringLiteral("%1 %2").arg(p).arg(qint64(size)), [=](C& c, const QString&) {
                return c.roundBrushWithSize(size, maxSize, hardness, spacing, preferOpacity, autoFlow, dynamics, p);
            }};
}

// The member's brush with further settings made after its recipe, in order.
Member adjusted(Member member, std::initializer_list<KivBrushRecipe::Step> settings) {
    // The recipe serves as a carrier for the settings: it is applied to a brush that exists
    // already, so build is not called on it. It is made once and copied into the lambda below.
    const KivBrushRecipe further(Tip::Circle, {}, settings);
    // Taken out first because the next statement replaces member.make; the new function holds the
    // old one by value and calls it, which lets calls to adjusted be nested.
    auto make = std::move(member.make);
    member.make = [make, further](C& c, const QString& name) {
        Brush brush = make(c, name);
        // Runs after the member's own recipe, so a setting that both mention is written here last.
        // A null brush skips this and is passed on for writeGroup to leave out.
        if (brush) further.applyTo(*brush, name);
        return brush;
    };
    return member;
}

// Three members, Rough, Soft and Color Acryl, use the same recipes as their namesakes in
// painting(), so a change to one of those recipes shows up in both groups.
Members wet() {
    return {
        named("Real Oil", &C::wetOilWithName),
        {"Fine Oil Bristle", [](C& c, const QString& n) { return c.oilBristleWithStamp("Circle8.png", 130, false, n); }},
        {"Oil Bristle", [](C& c, const QString& n) { return c.oilBristleWithStamp("Specks4.png", 130, true, n); }},
        {"Blurry Oil", [](C& c, const QString& n) { return c.wetOilPaint2WithWet(false, 105, n); }},
        {"Mixer", [](C& c, const QString& n) { return c.wetMixerWithName(n, false); }},
        {"Mixer Dynamic", [](C& c, const QString& n) { return c.wetMixerWithName(n, true); }},
        named("Mixer Rough", &C::wetRoughMixerWithName),
        named("Aquarel", &C::wetOilGrunge1WithName),
        named("Rough Acryl", &C::acryl4WithName),
        named("Soft Acryl", &C::acryl2WithName),
        named("Color Acryl", &C::acryl6WithName),
        named("Perfect Colorizer", &C::wetPerfectColorizerWithName),
        named("Canvas Strokes", &C::wetCanvasStrokesWithName),
        {"Colored Diffuse", [](C& c, const QString& n) { return c.wetDiffuseWithStamp("Specks5.png", 80, 2, n); }},
        {"Colored Fine Diffuse",
         [](C& c, const QString& n) { return c.wetDiffuseWithStamp("Dots8.png", 100, 0.5f, n); }},
    };
}

Members smudge() {
    // The lambda keeps the stamp as a bare pointer and reads it when the brush is made, long after
    // this call has returned. Pass string literals, which live as long as the program.
    const auto mixer = [](const char* name, const char* stamp, int size) {
        return Member{name, [stamp, size](C& c, const QString& n) { return c.smudgeMixerWithStamp(stamp, size, n); }};
    };
    // The adjusted members borrow recipes made for other groups and change them afterwards:
    // "Strokes Blender" is the "Color Strokes" recipe of assorted() with its tip size set to 250.
    // Changing a borrowed recipe therefore changes the blender too, except in the settings listed
    // here.
    return {
        {"Basic Smudge", [](C& c, const QString& n) { return c.smudgeBrushWithHardness(0, 0.02f, 0.3f, 0.05f, n); }},
        named("Noisy Smudge", &C::wetNoisySmudgeWithName),
        {"Precise Smudge", [](C& c, const QString& n) { return c.smudgeBrushWithHardness(0, 0, 1, 0.75f, n); }},
        {"Fine Bristle Smudge",
         [](C& c, const QString& n) { return c.smudgeBristleWithStamp("Circle8.png", 200, false, 0.04f, n); }},
        {"Bristle Smudge",
         [](C& c, const QString& n) { return c.smudgeBristleWithStamp("Specks4.png", 200, true, 0.05f, n); }},
        adjusted(named("Grunge Blender", &C::grunge4WithName), {tip("size", 200), f("autosetFlow", 0.3)}),
        adjusted({"Strokes Blender", [](C& c, const QString& n) { return c.leavesWithImage("Strokes.png", n); }},
                 {tip("size", 250)}),
        adjusted(named("Acryl Blender", &C::acryl2WithName),
                 {f("spacing", 0.02), tip("size", 250), f("autosetFlow", 0.1), f("wetness", 0.1),
                  f("dynamicsMinScale", 0.5), f("dynamicsMinFlow", 0.2)}),
        adjusted(named("Aquarel Blender", &C::oilGrunge1WithName), {f("autosetFlow", 0.5), f("wetness", 0.5)}),
        adjusted(named("Oil Blender", &C::oilPaint1WithName), {f("autosetFlow", 0.3), f("wetness", 0.1)}),
        named("Water", &C::smudgeWaterWithName),
        named("Add Grain", &C::smudgeGrainerWithName),
        {"Diffuse", [](C& c, const QString& n) { return c.smudgeDiffuseWithStamp("Specks5.png", 80, 2, n); }},
        {"Fine Diffuse", [](C& c, const QString& n) { return c.smudgeDiffuseWithStamp("Dots8.png", 100, 0.5f, n); }},
        mixer("Acryl Mixer", "AcrylStamp.png", 70),
        mixer("Cloud Mixer", "Cloud.png", 70),
        mixer("Stain Mixer", "Stain.png", 60),
        mixer("Thin Mixer", "ThinFlame2.png", 80),
    };
}

// Two hardnesses times fifteen sizes give thirty brushes, with the hard ones, "Hard 1" to "Hard
// 2000", before the soft ones. Dynamics is 0, so roundBrushWithSize adds no pressure response and
// the preferOpacity argument has no effect.
Members basic() {
    // The largest size below equals the maximum size of 2000 given to roundBrush; a larger entry
    // would need a larger maximum as well.
    Members members;
    for (const auto& [hardness, prefix] : {std::pair{1.0f, "Hard"}, std::pair{0.0f, "Soft"}})
        for (const float size : {1, 2, 3, 4, 5, 7, 10, 15, 20, 30, 50, 100, 500, 1000, 2000})
            members.push_back(roundBrush(size, 2000, hardness, 0.25f, 1, 1, 0, prefix));
    return members;
}

// all() picks from this list by position counted from 1, so adding, removing or moving a member
// shifts what it takes. Positions 16 and 17, the natural pencils, are the ones it leaves out. In
// the round brushes, dynamics 0 gives no pressure response, while 2 with preferOpacity 0 lets
// pressure drive the opacity but not the size.
Members sketching() {
    return {
        fixed("Taper", &C::legacyMorvessanBrush),
        fixed("Pen", &C::inkPenBrush),
        fixed("Precise Pen", &C::sensitiveInkPenBrush),
        roundBrush(3, 15, 0.8f, 0.3f, 1, 0.8f, 0, "Static Pen"),
        roundBrush(15, 1000, 0.9f, 0.15f, 1, 1, 0, "Static Big Pen"),
        named("Wet Pen", &C::wetInkPenWithName),
        roundBrush(4, 20, 0.5f, 0.1f, 0, 0.5f, 2, "Sketch Small"),
        roundBrush(20, 200, 0.8f, 0.02f, 0, 1, 2, "Sketch Big"),
        fixed("Airbrush", &C::airbrushBrush),
        fixed("Noisy Airbrush", &C::noisyAirbrushBrush),
        fixed("Shading Airbrush", &C::shadingAirbrushBrush),
        fixed("Calligraphy", &C::calligraphyBrush),
        fixed("Calligraphy Arabic", &C::calligraphyArabicBrush),
        fixed("Legacy Morvessan 2", &C::legacyMorvessan2Brush),
        named("Neon", &C::neonWithName),
        fixed("Natural Pencil HB", &C::realPencilBrushHB),
        fixed("Natural Pencil 3B", &C::realPencilBrush5B),
        fixed("Sharp Pencil (Tilt)", &C::sharpPencilBrush),
        fixed("Dull Pencil (Tilt)", &C::dullPencilBrush),
        {"Shading Pencil (Tilt)",
         [](C& c, const QString& n) { return c.shadingPencilWithPattern("PerlinNoisePattern.png", 0.7f, n); }},
        {"Shading (Tilt)", [](C& c, const QString& n) { return c.shadingWithPattern("PerlinNoisePattern.png", 0.7f, n); }},
        fixed("Pencil Crayon (Tilt)", &C::pencilCrayonBrush),
        fixed("Crayon", &C::crayonBrush),
        fixed("Wet Crayon (Tilt)", &C::crayon2Brush),
        {"Wax Crayon",
         [](C& c, const QString& n) { return c.charcoalWithPattern("PerlinStretchPattern.png", "Circle2.png", n); }},
        named("Chalk", &C::chalkWithName),
        named("Thick Coal", &C::coal1BrushWithName),
        named("Thin Coal", &C::coal2BrushWithName),
        named("Shading Coal", &C::coal3BrushWithName),
    };
}

// The digits in the recipe names do not follow the order of the list: marker2 comes first and
// marker1 last. all() takes this group whole, so its order may change freely.
Members markers() {
    return {named("Real Marker (Tilt)", &C::marker2WithName), named("Old Marker", &C::marker3WithName),
            named("Dry Marker", &C::marker4WithName), named("Clean Marker", &C::marker5WithName),
            named("Round Thin Marker", &C::marker1WithName)};
}

Members inking() {
    // The squeeze is compared with exactly 1 in inkingBrushWithSqueeze: 1 selects the round values
    // there and 0.25 the oval ones. The name is turned into a QString at once, so the lambda keeps
    // just the two numbers and the two flags.
    const auto ink = [](const char* name, float squeeze, float size, bool dynamics, bool jitter) {
        return Member{name, [=](C& c, const QString& n) {
                          return c.inkingBrushWithSqueeze(squeeze, size, dynamics, jitter, n);
                      }};
    };
    // The clean variants differ from their partners in the jitter flag alone. "Ink Static" is the
    // one that passes dynamics as false, which turns off the response to the stylus and the
    // stroke.
    return {
        ink("Ink", 1, 20, true, true),
        ink("Clean Ink", 1, 20, true, false),
        ink("Ink Oval", 0.25f, 25, true, true),
        ink("Clean Ink Oval", 0.25f, 25, true, false),
        ink("Ink Static", 1, 15, false, true),
        named("Old Ink", &C::blottyInk1WithName),
        named("Grunge Ink", &C::specialInkWithName),
        named("Dry Ink 1 (Tilt)", &C::dryInk1WithName),
        named("Dry Ink 2 (Tilt)", &C::dryInk2WithName),
        named("Rake Ink", &C::rakeInk1WithName),
        named("Lines Ink", &C::lineInk1WithName),
    };
}

// all() takes positions 1 to 7 and 10 to 19 of this list, skipping the two watercolours at 8 and
// 9. Keep those ranges in step when a member is added or moved.
Members painting() {
    return {
        {"Oil Paint", [](C& c, const QString& n) { return c.oilPaint2WithWet(false, 105, n); }},
        {"Wet Oil Paint", [](C& c, const QString& n) { return c.oilPaint2WithWet(true, 125, n); }},
        named("Colored Oil Paint", &C::oilPaint1WithName),
        {"Small Aquarel", [](C& c, const QString& n) { return c.oilPaint3WithSize(100, n); }},
        {"Big Aquarel", [](C& c, const QString& n) { return c.oilPaint3WithSize(300, n); }},
        named("Wet Aquarel", &C::oilGrunge2WithName),
        named("Grunge Aquarel", &C::oilGrunge1WithName),
        {"Watercolor", [](C& c, const QString& n) { return c.watercolorWithName(n, false); }},
        {"Wet Watercolor", [](C& c, const QString& n) { return c.watercolorWithName(n, true); }},
        named("Acryl", &C::acryl1WithName),
        named("Rough Acryl", &C::acryl4WithName),
        named("Soft Acryl", &C::acryl2WithName),
        named("Bristle Acryl", &C::acryl3WithName),
        named("Drying Acryl", &C::acryl5WithName),
        named("Color Acryl", &C::acryl6WithName),
        named("Dry Paint 1", &C::dryBrush1WithName),
        named("Stroke", &C::strokeWithName),
        {"Big Sponge", [](C& c, const QString& n) { return c.spongeBrushWithScale(1, n); }},
        {"Small Sponge", [](C& c, const QString& n) { return c.spongeBrushWithScale(0.5f, n); }},
    };
}

// The numbers shown are one behind those of the recipes from the third member on: "Grunge 2" comes
// from grunge3WithName and "Grunge 3" from grunge4WithName, which smudge() also uses for its
// "Grunge Blender".
Members grunge() {
    return {named("Grunge", &C::grunge1WithName), named("Grunge Hollowed", &C::grunge2WithName),
            named("Grunge 2", &C::grunge3WithName), named("Grunge 3", &C::grunge4WithName)};
}

// Five fixed members are followed by eight speck brushes, four plain and then four rough, which
// makes thirteen.
Members dotsAndSpecks() {
    Members members = {named("Dots", &C::dots1WithName), named("Uneven Dots", &C::dots2WithName),
                       named("Strong Splatters", &C::splatters2WithName),
                       named("Splatters With Fog", &C::splatters1WithName), named("Dust", &C::dust1WithName)};
    // The null string stands for the plain stamps, so one loop body serves both series.
    for (const QString& rough : {QString(), QStringLiteral("Rough")})
        for (const int n : {1, 2, 3, 4}) {
            // With n as 2 this gives "Specks2.png" in the first pass and "Specks2Rough.png" in the
            // second; a stamp image must exist under each name formed this way.
            const QString stamp = QStringLiteral("Specks%1%2.png").arg(n).arg(rough);
            // The third stamp gets the larger size in both series: 800 for "Specks3.png" and for
            // "Specks3Rough.png", against 256 for the others.
            const float size = n == 3 ? 800 : 256;
            // The space is added together with the suffix, so plain names have none at the end:
            // "Specks 2" and "Specks 2 Rough". Stamp and size are captured by value because both
            // end with the loop pass.
            members.push_back({QStringLiteral("Specks %1%2").arg(n).arg(rough.isEmpty() ? QString() : " " + rough),
                               [stamp, size](C& c, const QString& name) { return c.specksWithStamp(stamp, size, name); }});
        }
    return members;
}

// all() takes the first member apart from the other thirteen and puts the grunge and dot groups
// between them, so "Fur" has to stay first and the count has to stay fourteen for its ranges to
// hold.
Members assorted() {
    return {
        named("Fur", &C::furBrushWithName),
        named("Fire 1", &C::flame1WithName),
        named("Fire 2", &C::flame2WithName),
        named("Quads", &C::quadsWithName),
        named("Rects", &C::rectsWithName),
        named("Lines", &C::linesWithName),
        named("Clouds", &C::cloudsWithName),
        named("Stains", &C::stainsWithName),
        {"Color Leaves", [](C& c, const QString& n) { return c.leavesWithImage("Leaves.png", n); }},
        {"Color Strokes", [](C& c, const QString& n) { return c.leavesWithImage("Strokes.png", n); }},
        named("Abstract 1", &C::abstract1WithName),
        named("Abstract 2", &C::abstract2WithName),
        named("Abstract 3", &C::abstract3WithName),
        named("Abstract 4", &C::abstract4WithName),
    };
}

// Members [from, to] of a list, counted from 1.
Members slice(const Members& members, std::size_t from, std::size_t to) {
    // Both ends are included, so slice(members, 2, 13) copies the twelve members at indices 1 to
    // 12. It needs 1 <= from <= to <= members.size(), which it leaves to the caller.
    return Members(members.begin() + std::ptrdiff_t(from - 1), members.begin() + std::ptrdiff_t(to));
}

// Every brush of the library once, but for the wet, smudge and basic brushes,
// the two natural pencils and the watercolours, with the natural pencil only
// it holds.
Members all() {
    // Built once each, since several slices are cut from them below.
    const Members sketch = sketching(), paint = painting(), other = assorted();
    // Takes "Pen" to "Calligraphy Arabic". "Taper", at position 1, is added by the next loop and
    // so comes after them.
    Members members = slice(sketch, 2, 13);
    // In order: Taper, Legacy Morvessan 2, Neon, Sharp Pencil and Dull Pencil. The gap between 15
    // and 18 is the two natural pencils.
    for (const std::size_t n : {1, 14, 15, 18, 19}) members.push_back(sketch[n - 1]);
    // Stands in for both skipped pencils and comes from a recipe that sketching() does not use.
    members.push_back(named("Natural Pencil", &C::pencil2WithName));
    // The order of the parts is the order in the group. With the 18 members so far they make 92:
    // 10 sketching, 5 markers, 11 inking, 7 and 10 painting, 1 assorted, 4 grunge, 13 dots and
    // specks, and 13 assorted.
    for (const Members& part : {slice(sketch, 20, 29), markers(), inking(), slice(paint, 1, 7), slice(paint, 10, 19),
                                slice(other, 1, 1), grunge(), dotsAndSpecks(), slice(other, 2, 14)})
        members.insert(members.end(), part.begin(), part.end());
    return members;
}

// Makes the group at the URL from the members in order and writes it.
bool writeGroup(C& library, const QUrl& url, const Members& members, Error* error) {
    // The group is made before the brushes, so a failure here returns with an error before any
    // recipe has run.
    const auto group = library.emptyGroupWithURL(url);
    if (!group)
        return Error::fill(error, Error::errorWithDomain(KivPresetGroup::ErrorDomain, KivPresetGroup::WriteError,
                                                         QStringLiteral("No brush group could be made.")));
    // A recipe that yields null is passed over without an error, so the group can end up with
    // fewer brushes than the list has members and still be written.
    for (const Member& member : members)
        if (const Brush brush = member.make(library, member.name)) group->addItem(brush);
    // The result is kept instead of returned at once, so that cleanup runs whether or not the save
    // succeeds.
    const bool written = group->saveJSON(error);
    group->cleanup();
    return written;
}

}  // namespace

// The create methods share one signature because builtinGroups() stores pointers to them; a change
// to it has to be made in all eleven and in the type of the table's entries.
bool C::createWetGroupAtURL(const QUrl& url, Error* error) {
    return writeGroup(*this, url, wet(), error);
}

bool C::createSmudgeGroupAtURL(const QUrl& url, Error* error) {
    return writeGroup(*this, url, smudge(), error);
}

bool C::createBasicGroupAtURL(const QUrl& url, Error* error) {
    return writeGroup(*this, url, basic(), error);
}

bool C::createSketchingGroupAtURL(const QUrl& url, Error* error) {
    return writeGroup(*this, url, sketching(), error);
}

bool C::createMarkersGroupAtURL(const QUrl& url, Error* error) {
    return writeGroup(*this, url, markers(), error);
}

bool C::createInkingGroupAtURL(const QUrl& url, Error* error) {
    return writeGroup(*this, url, inking(), error);
}

bool C::createPaintingGroupAtURL(const QUrl& url, Error* error) {
    return writeGroup(*this, url, painting(), error);
}

bool C::createGrungeGroupAtURL(const QUrl& url, Error* error) {
    return writeGroup(*this, url, grunge(), error);
}

bool C::createDotsAndSpecksGroupAtURL(const QUrl& url, Error* error) {
    return writeGroup(*this, url, dotsAndSpecks(), error);
}

bool C::createAssortedGroupAtURL(const QUrl& url, Error* error) {
    return writeGroup(*this, url, assorted(), error);
}

// The members come from fresh lists, so the brushes are made again here and not taken from groups
// written earlier.
bool C::createAllGroupAtURL(const QUrl& url, Error* error) {
    return writeGroup(*this, url, all(), error);
}

// Pairs each display name with the method that writes the group; the method is a member pointer
// and has to be called on a container. A new group needs its create method and an entry here.
const std::vector<C::BuiltinGroup>& C::builtinGroups() {
    // Filled on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const std::vector<BuiltinGroup> groups = {
        {QStringLiteral("Wet Painting"), &C::createWetGroupAtURL},
        {QStringLiteral("Smudge"), &C::createSmudgeGroupAtURL},
        {QStringLiteral("Basic"), &C::createBasicGroupAtURL},
        {QStringLiteral("Sketching"), &C::createSketchingGroupAtURL},
        {QStringLiteral("Markers"), &C::createMarkersGroupAtURL},
        {QStringLiteral("Inking"), &C::createInkingGroupAtURL},
        {QStringLiteral("Painting"), &C::createPaintingGroupAtURL},
        {QStringLiteral("Grunge"), &C::createGrungeGroupAtURL},
        {QStringLiteral("Dots and Specks"), &C::createDotsAndSpecksGroupAtURL},
        {QStringLiteral("Assorted"), &C::createAssortedGroupAtURL},
        {QStringLiteral("All"), &C::createAllGroupAtURL},
    };
    return groups;
}
