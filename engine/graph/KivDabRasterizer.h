#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class KivOperation2;
class KivStorage2;

// The CPU loops that lay one dab into one tile of a stroke, computing for every
// pixel what the dab programs compute for its fragment: the tip sampled as the GPU
// samples it (bilinear between texel centres, or nearest for hard edges, clamped
// to the edge), modulated by the pattern, then accumulated by the operation's
// formula: the mono operations' straight-alpha build-up (with the half-float
// nudge of the framebuffer-reading variant) or the GL blending of the
// accumulating operations. Pixels whose centre lies outside the dab's quad are
// left alone, as the rasterizer leaves them. Targets are half-float RGBA tiles
// (the stroke buffers), RGBA8 and one-component 8-bit tiles (the second tip's
// buffer); values are rounded as the framebuffer of that format rounds them.
//
// The loops are built for AVX-512, AVX2 and plain x86-64 and chosen at run time;
// any rows of a target may be laid on any thread, so the caller may split a dab
// across the worker pool by rows.
class KivDabRasterizer {
public:
    enum class Accumulation : uint8_t {
        // KivDrawMonoOperation: alpha builds up as a + (1 − a) t, capped by the maximum alpha.
        Mono,
        // KivDrawMonoFetchOperation: the same with the 1/2048 upward nudge against half-float rounding.
        MonoNudged,
        // KivDrawGLMonoOperation: the source (1, t, t, t) blended over by its alpha.
        Blended,
        // KivDrawGLOneComponentOperation: the source red 1 at alpha t blended over.
        BlendedRed,
        // KivDrawWetMonoOperation, KivDrawWetColorOperation: the wet content under
        // the pixel mixed in by the coverage, then the paint colour deposited by
        // the paint load, or (the mono family with a negative load) smudged.
        Wet,
    };

    // Pixels read through their first byte (a tip's coverage, a pattern's value).
    struct Plane {
        const uint8_t* pixels = nullptr;
        int width = 0, height = 0, bytesPerRow = 0, bytesPerPixel = 1;
        bool nearest = false;
        // Texels are half floats in 0…1 (a rendered tip), not bytes.
        bool half = false;
    };

    // The pattern modulation of the coverage; width 0 switches it off.
    struct Pattern {
        Plane plane;
        int width = 0, height = 0, blending = 0;
        bool invert = false;
        float scale = 1, brightness = 0, contrastSlant = 1, opacity = 0;
    };

    // The wet content of a wet dab: straight RGBA pixels (half floats or bytes)
    // read nearest at the dab's place scaled about the centre, then turned.
    struct WetContent {
        const uint8_t* pixels = nullptr;
        int width = 0, height = 0, bytesPerRow = 0;
        bool half = false;
        float scaleX = 1, scaleY = 1, cosAngle = 1, sinAngle = 0;
        // "inputAlpha2": the paint load deposited (above 0), or below 0 a smudge.
        float paintLoad = 0;
        bool smudges = false;
    };

    struct Dab {
        Accumulation accumulation = Accumulation::Mono;
        Plane tip;
        // The tip's top-left corner in target pixels and the steps from it to the
        // top-right and the bottom-left corners (any parallelogram: rotated or mirrored).
        double originX = 0, originY = 0, acrossX = 0, acrossY = 0, downX = 0, downY = 0;
        float flow = 1, maxAlpha = 1;
        float colour[3] = {0, 0, 0};
        bool applyColour = false;
        Pattern pattern;
        // The target's top-left corner in document space (the pattern is anchored there).
        double documentX = 0, documentY = 0;
        WetContent wet;
    };

    struct Target {
        uint8_t* pixels = nullptr;
        int width = 0, height = 0, bytesPerRow = 0;
        int64_t format = 0;
        // The row `pixels` points at (the merge's bands of rows); a row length of
        // 0 makes every row read the one row there (a plain colour).
        int firstRow = 0;
    };

    static bool laysInto(int64_t format);
    // The operation's accumulation when it is one of the four dab operations or
    // a wet dab operation that draws through a copy (plain pixels).
    static std::optional<Accumulation> accumulationOf(const KivOperation2& operation);
    // The dab the operation would draw now (its input rectangle or points, its
    // flow, colour, tip and pattern), with tip and pattern brought into RAM;
    // none when the operation is no dab operation or a plane it needs is missing.
    static std::optional<Dab> dabOfOperation(KivOperation2& operation);
    // What the operation's named parameters say of its dabs (accumulation,
    // pattern, colour applied), read once where they stay the same from dab to
    // dab, as they do through one call of a stroke drawable.
    struct Settings {
        std::optional<Accumulation> accumulation;
        bool colourFamily = false;
        bool applyColour = false;
        bool patternWanted = false;
        Pattern pattern;
    };
    static Settings settingsOfOperation(KivOperation2& operation);
    // dabOfOperation with the settings read before (once a call: a dab reads its
    // pattern's filtering anew, a wet dab also what its drawable sets dab by dab).
    static std::optional<Dab> dabOfOperation(KivOperation2& operation, const Settings& settings);
    // The rows [first, end) of the target the dab may change (empty when first ≥ end).
    static std::pair<int, int> rowsOf(const Dab& dab, const Target& target);
    // Lays the dab into the rows [first, end) of the target.
    static void lay(const Dab& dab, const Target& target, int first, int end);
    // Lays the dabs one after another as lay() lays each, a small tip's rows
    // made ready once for all the dabs that read it rather than once a dab.
    static void lay(const std::vector<Dab>& dabs, const Target& target, int first, int end);
    // What laying an upright wet dab into a target works out once for all its
    // rows (each column's taps on the tip and column of the wet content), for
    // a dab laid band by band: made once, read by every band on any thread.
    // Null for any other dab, whose loops work theirs out as they go.
    struct WetColumns;
    // The columns of dab after dab, made as each is asked for and kept until
    // cleared: those made before are answered for a dab that holds the same
    // (the dab moved up or down, over a tile under another's), and a clear
    // keeps their storage for the next dabs' columns.
    class WetColumnsStore {
    public:
        WetColumnsStore();
        ~WetColumnsStore();
        WetColumnsStore(const WetColumnsStore&) = delete;
        WetColumnsStore& operator=(const WetColumnsStore&) = delete;
        // The columns of the dab laid into the target, kept until the next
        // clear; null for a dab whose loops work theirs out as they go.
        [[nodiscard]] const WetColumns* of(const Dab& dab, const Target& target);
        void clear() { used_ = 0; }

    private:
        // made_[0, used_) hold the columns made since the last clear, the rest
        // wait to be made again; keys_[i], made_[i]'s key, is looked through
        // before the columns themselves.
        std::vector<std::unique_ptr<WetColumns>> made_;
        std::vector<uint64_t> keys_;
        std::size_t used_ = 0;
    };
    // lay() reading the columns made for the dab and the target (null: none).
    static void lay(const Dab& dab, const Target& target, const WetColumns* columns, int first, int end);
    // The rows [first, end) of its wet content that laying the rows [first,
    // end) of the target reads (empty for a dry dab or no row laid); none for
    // a turned dab, whose pixels in a row read wet rows that hang on the column too.
    static std::optional<std::pair<int, int>> wetRowsOf(const Dab& dab, const Target& target, int first, int end);
    // wetRowsOf for one dab and target, asked of run after run of rows (a dab
    // laid band by band): the dab's bounds and the rows on its tip, the same
    // for every run, are found once when it is made.
    class WetRows {
    public:
        WetRows(const Dab& dab, const Target& target);
        // wetRowsOf(dab, target, first, end).
        std::optional<std::pair<int, int>> of(int first, int end) const;
        // Equal ones answer every run alike.
        bool operator==(const WetRows&) const = default;

    private:
        bool turned_ = false;
        // The rows [top, bottom] of the target on the tip (none where top > bottom).
        int top_ = 0, bottom_ = -1;
        double down_ = 0, originY_ = 0;
        float cosAngle_ = 0, scaleY_ = 0;
        int wetHeight_ = 0;
    };

    // The finalize pass of a stroke (KivDrawFinalizeOperation): the accumulated
    // coverage in the input's alpha, pattern-modulated, dithered to whole levels
    // of the strength at random in proportion to the remainder, through the wet
    // curve when there is one; the colour the input colour or the input's own.
    struct Finalize {
        float colour[3] = {0, 0, 0};
        bool applyColour = false;
        float ditherStrength = 0, ditherSeed = 0;
        Pattern pattern;
        std::optional<Plane> wetCurve;
        double documentX = 0, documentY = 0;
    };
    // Finalizes the rows [first, end) of the part both targets cover, pixel for
    // pixel from the input into the output (RGBA half floats or bytes each).
    static void finalize(const Finalize& pass, const Target& input, const Target& output, int first, int end);
    // The stroke's merge over a layer (KivBlendNormalOperation,
    // KivEraserMergeOperation, KivSpongeMergeOperation,
    // KivDodgeBurnMergeOperation): the top's coverage is its alpha times the
    // opacity. Normal draws the top's colour over the bottom at that coverage,
    // dithered first as the stroke program dithers it (whole levels of the
    // strength, at random in proportion to the remainder); the eraser takes the
    // coverage off the bottom's alpha. With lockAlpha the bottom's alpha stays
    // and the colour is drawn over (the eraser then paints its own colour). The
    // sponge and dodge or burn mix the bottom towards its sponged or adjusted
    // colour by the coverage, dithered to levels of the strength scaled by the
    // tool's multiplier, as their programs do; they keep the bottom's alpha.
    // Single is the pass of a layer with nothing below it
    // (KivFullBlendSingleInputOperation): the only input, which is both bottom
    // and top, with its alpha (1 with forceOpaqueTop) times the opacity, or
    // opaque with opaqueResult.
    enum class MergeKind : uint8_t { Normal, Eraser, Sponge, DodgeBurn, Single };
    struct Merge {
        MergeKind kind = MergeKind::Normal;
        // "spongeMode" or "adjustMode".
        int mode = 0;
        bool lockAlpha = false;
        bool forceOpaqueTop = false, opaqueResult = false;
        float opacity = 1;
        float ditherStrength = 0, ditherSeed = 0;
        // The bottom's texture coordinates at its pixel (0, 0) and their steps per pixel (the noise's place).
        float u0 = 0, v0 = 0, du = 1, dv = 1;
    };
    // Merges the columns [left, right) of the rows [first, end), pixel for pixel
    // from bottom and top into the output (each RGBA half floats or bytes; the
    // output may be the bottom itself).
    static void merge(const Merge& pass, const Target& bottom, const Target& top, const Target& output, int left,
                      int right, int first, int end);
    // Runs the merge as the operation would draw it (its storages, its
    // "inputAlpha" and "lockAlpha"; a dither seed drawn now from
    // randomUnitFraction when it dithers, as its program draws one) over its
    // clip only, when it has one: storages in RAM are merged where they are,
    // the others' rows of the clip read back, and the output's merged rows go
    // up in one upload; rows split across the worker pool for large
    // rectangles. False, with the output unchanged, when the loops cannot stand
    // in for the draw (storages of other sizes or formats, packed, a draw over
    // less than the whole output or through texture coordinates of a part,
    // rows that cannot be read, a clip too large to read back): the caller draws.
    // While a KivMergeBatch for the operation is open, a merge into an output
    // held in RAM only queues its rows there (true): they are merged when the
    // batch runs.
    static bool mergeOfOperation(KivOperation2& operation, Merge pass);
    // Works out the top a merge lays over the columns [left, right) of the
    // rows [first, end) into those rows of `into` (RGBA half floats), from the
    // bottom's and the top's rows as the merge reads them; called on the
    // thread that merges those rows, just before it merges them.
    using TopOfRows = std::function<void(const Target& bottom, const Target& top, const Target& into, int left,
                                         int right, int first, int end)>;
    // mergeOfOperation laying, in place of the operation's top, the rows
    // `topOf` works out into `into` (a target of the output's size), band by
    // band, each merged while its rows are still in cache; such a merge runs
    // at once, never waiting for a merge batch.
    static bool mergeOfOperation(KivOperation2& operation, Merge pass, const Target& into, const TopOfRows& topOf);
    // Whether the merge would read the storage's rows back from its texture:
    // it holds no RAM pixels, no plain colour, and no copy kept elsewhere.
    static bool readsBackFromTexture(const KivStorage2& storage,
                                     const std::function<const uint8_t*(const KivStorage2&)>& kept);
    // Pixels of a clip above which the merge leaves a draw that would read rows
    // back from a texture to the program.
    static constexpr double kPixelsReadBackAtMost = 64.0 * 1024.0;
    // A pattern read from the operation's pattern parameters and its aux storage
    // (brought into RAM); switched off (width 0) when "patternWidth" is below 1
    // or the storage cannot be read.
    static Pattern patternOfOperation(KivOperation2& operation);
    // The storage's pixels as wet content, brought into RAM; none unless plain RGBA.
    static std::optional<WetContent> wetContentOf(KivStorage2* storage);
    // The storage's pixels as a plane, brought into RAM; none for other formats.
    static std::optional<Plane> planeOfStorage(KivStorage2* storage, bool nearest);

    // The pattern's value under a document point and a coverage modulated by it.
    static float patternCoverage(const Pattern& pattern, float c, double x, double y);
    // The plane's first byte over 255 at normalised coordinates, filtered as a texture.
    static float sample(const Plane& plane, float u, float v);
};
