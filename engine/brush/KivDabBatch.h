#pragma once

#include "engine/graph/KivBandRunner.h"
#include "engine/graph/KivDabRasterizer.h"

#include <QHash>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

class KivStorage2;

// The dabs of one drawing call on the CPU, gathered tile by tile and laid at
// once. Each tile the stroke touches has a RAM copy of its pixels here, made on
// first use (read back once, or zeros for a tile still clear) and kept from call
// to call, so that a dab never waits for its tile to come back from the GPU: the
// dabs are laid into the copy, and only the rows they changed are sent up to the
// tile's texture. The work is cut into bands of rows of one tile, each band
// laying its tile's dabs in the order they were added; bands share no pixel, so
// they run on the worker pool (KivBandRunner) when there is enough work to pay
// for waking it. Dry dabs too few for that are laid on the caller tile by
// tile, each over all its rows of the tile in one go. Each wet dab's pick-up
// reads what the dab before laid: a large one is queued here between the dabs
// (`deferPickUp`), and a call's dabs and pick-ups run band by band in one piece
// of the batch's band runner, each band as soon as what it reads is done; where
// that cannot be, a large dab alone is cut into finer bands and laid by the
// band runner, whose helpers stay awake from dab to dab.
//
// Where whoever reads the tiles does so with CPU loops too (`setKeepsTilesInRAM`),
// a tile holds its pixels in RAM itself and the dabs are laid there: no copy, no
// upload.
//
// Whoever changes a tile in any other way forgets its copy first (`forget`).
// Main thread only.
class KivDabBatch {
public:
    // Rows of one tile laid by one worker at a time.
    static constexpr int kRowsPerBand = 32;
    // Pixels (summed over the dabs' boxes) from which wet dabs are laid by the
    // band runner in bands of fewer rows, a helper for every so many pixels.
    static constexpr double kWetPixelsForHelpers = 64.0 * 1024.0;
    static constexpr double kWetPixelsPerHelper = 32.0 * 1024.0;
    static constexpr int kWetRowsPerBand = 8;

    // Queues the dab for the tile; `planes` (the tip, the pattern, the wet content;
    // null pointers and empty ones are passed over) stay alive until laid. They
    // are given by address: most are held already, and a dab copies none of them.
    void add(const std::shared_ptr<KivStorage2>& tile, const KivDabRasterizer::Dab& dab,
             std::initializer_list<const std::shared_ptr<KivStorage2>*> planes);
    bool empty() const { return tiles_.empty() && pickUps_.empty(); }
    // Whether tiles are made to hold their pixels in RAM and laid into there.
    void setKeepsTilesInRAM(bool keeps) { keepsTilesInRAM_ = keeps; }
    // Lays every queued dab and empties the batch.
    void lay();
    // The same for wet dabs followed by work that reads the rows they lay: the
    // dabs are laid in bands of `rows` rows of the document, band `b` of the
    // follower's `count` beginning at document row top + b · rows, and
    // follow(b) runs once the dabs are laid over bands b − 1, b and b + 1, in
    // the same piece of the band runner, while those rows are still in cache.
    // `writes(b)` answers the rows of the dabs' wet content follow(b) rewrites:
    // the dabs must read none of them from rows further than a band away.
    // False, with nothing laid nor followed, where that does not hold (or a
    // dab is turned, or none is queued, or a pick-up is queued); the caller
    // then lays and follows.
    // Where a step throws (a follower), the steps not begun are skipped, what was laid
    // goes up, the batch is emptied and the error is rethrown.
    [[nodiscard]] bool layFollowedBy(int top, int rows, int count, double followPixels,
                                     const std::function<std::pair<int, int>(int)>& writes,
                                     const std::function<void(int)>& follow);
    // The wet brush's pick-up of one dab, left for the batch to run between
    // the dabs queued before it and those queued after: it takes the canvas
    // into the wet content, whose rows (`height` of them) read the document
    // rows from originY on, those beyond [top, bottom) the edge row that side.
    struct PickUp {
        int originY = 0, height = 0, top = 0, bottom = 0;
        double pixels = 0;
        // Takes in the wet rows [first, end); the pixels it reads are those
        // readablePixelsOf answered, as the dabs queued before it leave them.
        std::function<void(int, int)> takeIn;
    };
    // Queues the pick-up after the dabs queued so far. Once a call's dabs and
    // pick-ups are all queued, lay() runs them as one piece of the band runner
    // in bands of kRowsPerLinkedBand document rows: a pick-up takes in a band
    // once the dabs before it are laid, and the pick-up before it has taken
    // in, over that band and the two beside it; a dab is laid over a band once
    // its pick-up has taken in that band and the two beside it, and the dabs
    // before it are laid over that band. False, with nothing queued, where that order would not
    // hold: the dabs of the last pick-up (or those queued before any) read wet
    // rows that it or this one takes in further than a band away (a turned dab,
    // a step over a band), or this one takes in a row more than a band from
    // where the last took it in. The caller then lays and picks up at once.
    [[nodiscard]] bool deferPickUp(PickUp pickUp);
    // Rows of a band of such a piece. A large call's piece has a step for
    // every band of every pick-up and every dab's lay; bands of 32 rows rather
    // than 16 halve the steps handed out and the lock taken for each, and a
    // step reads and writes longer runs of rows (at radius 256 the piece ends
    // about a tenth sooner; bands of 8 take longer still, 48 no shorter).
    static constexpr int kRowsPerLinkedBand = 32;
    // The tile's pixels as the dabs laid so far left them, for the CPU to read
    // (the wet brush picking up the canvas): the tile's own where dabs are laid
    // into it, else its RAM copy, made when missing. Null pixels when the tile
    // cannot be read. Lay first: queued dabs are not in them.
    struct Readable {
        const uint8_t* pixels = nullptr;
        int bytesPerRow = 0;
    };
    Readable readablePixelsOf(const std::shared_ptr<KivStorage2>& tile);
    // The same pixels for the CPU to rewrite, where a dab is not queued but
    // laid at once (one that reads pixels of other tiles): the rows
    // [top, bottom) go up to the texture, or the tile is marked changed where
    // they are its own, when the batch next lays.
    struct Writable {
        uint8_t* pixels = nullptr;
        int bytesPerRow = 0;
    };
    Writable writablePixelsOf(const std::shared_ptr<KivStorage2>& tile, int top, int bottom);
    // The tile's RAM copy (its pixels with the tile's row length), null when it has none.
    const uint8_t* pixelsOf(const KivStorage2& tile) const;
    // Drops the RAM copy of one tile, or of every tile.
    void forget(const KivStorage2& tile);
    void forget();
    // The runner that splits the wet brush's work (its dabs, its pick-up) across
    // the worker pool, piece after piece, its helpers looking for the next.
    KivBandRunner& bandTeam() { return bandTeam_; }

private:
    struct TileDabs {
        std::shared_ptr<KivStorage2> tile;
        std::vector<KivDabRasterizer::Dab> dabs;
        // Each dab's pick-ups before it: the dab follows pickUps_[stage − 1].
        std::vector<int> stages;
    };
    struct FreeBlock {
        void operator()(uint8_t* block) const { std::free(block); }
    };
    struct Copy {
        std::shared_ptr<KivStorage2> tile;
        // From calloc: a clear tile's copy takes zero pages from the system as
        // the dabs first touch them, instead of being cleared whole up front.
        std::unique_ptr<uint8_t[], FreeBlock> pixels;
        // The texture holds none of the copy yet: the first upload sends every row.
        bool sent = false;
    };
    // Rows of one tile's dabs for one worker, and the rows of a tile its dabs changed.
    struct Laid;
    struct Band {
        const TileDabs* tile;
        const Laid* laid;
        KivDabRasterizer::Target target;
        int first, end;
    };
    struct Changed {
        Copy* copy;
        KivStorage2* tile;
        int top, bottom;
    };
    // A tile's dabs, the pixels they are laid into, the tile's first row in the
    // document and the rows [top, bottom) of the tile they change.
    struct Laid {
        const TileDabs* tile;
        KivDabRasterizer::Target target;
        Copy* copy;
        int documentY, top, bottom;
    };
    // Lays the queued dabs and runs the queued pick-ups in their order (lay()
    // where a pick-up is queued).
    void layWithPickUps();
    // The bands of the document rows a pick-up reads, and the wet rows it takes in over band b.
    static std::pair<int, int> bandsOf(const PickUp& pickUp);
    static std::pair<int, int> wetRowsOf(const PickUp& pickUp, int band);
    // Whether the dabs that follow pick-up `stage` (0: none) read only wet rows
    // that `pickUp` (and `also`, where given) takes in no further than a band
    // from the rows they lay. The rows each dab reads are found once for both.
    bool laidNear(int stage, const PickUp& pickUp, const PickUp* also = nullptr) const;
    // Whether `pickUp` takes in each wet row no further than a band from where
    // `last`, of as many rows, took it in.
    static bool takesInNear(const PickUp& last, const PickUp& pickUp);
    // Finds where each tile's dabs are laid (laid_); then, after they are,
    // sends the changed rows up and empties the batch.
    void findTargets();
    void finish();
    // Works out the columns of each laid tile's wet dabs (wetColumns_), and
    // answers those of a tile's dab (null where none were worked out).
    void findWetColumns();
    // Lays the dabs that follow pick-up `stage` (every dab where it is
    // negative) over the document rows [first, end), once targets and wet
    // columns are found.
    void layRows(int first, int end, int stage) const;
    const KivDabRasterizer::WetColumns* wetColumnsOf(std::size_t laid, std::size_t dab) const;
    // The tile's copy, made when missing; null when the tile cannot be read.
    Copy* copyOf(const std::shared_ptr<KivStorage2>& tile);
    Writable pixelsFor(const std::shared_ptr<KivStorage2>& tile);
    // Whether the dabs go into the tile's own pixels rather than a copy.
    bool laysInPlace(KivStorage2& tile);

    std::vector<TileDabs> tiles_;
    // Emptied lists of laid dabs, bands and changed rows, kept for the next call's
    // dabs so that a call allocates none.
    std::vector<std::vector<KivDabRasterizer::Dab>> spareDabs_;
    std::vector<Band> bands_;
    std::vector<Changed> changed_;
    std::vector<Laid> laid_;
    // The columns of laid_'s dabs, those of laid_[i] from firstWetColumns_[i]
    // on, made in wetColumnsMade_ (whose storage is kept from call to call).
    KivDabRasterizer::WetColumnsStore wetColumnsMade_;
    std::vector<const KivDabRasterizer::WetColumns*> wetColumns_;
    std::vector<std::size_t> firstWetColumns_;
    // The follower that rewrites each wet row (−1: none), kept from call to call.
    std::vector<int> followerOfRow_;
    // The steps of a call's piece with pick-ups: how many steps each waits
    // for, and those ready; kept from call to call.
    std::vector<int> waiting_, ready_;
    // Rows rewritten through writablePixelsOf since the last lay.
    struct Written {
        std::shared_ptr<KivStorage2> tile;
        int top, bottom;
    };
    std::vector<Written> written_;
    std::vector<std::shared_ptr<KivStorage2>> planes_;
    std::vector<PickUp> pickUps_;
    // Copies forgotten while a queued pick-up may still read them, freed once it has.
    std::vector<std::shared_ptr<Copy>> forgottenCopies_;
    double pixels_ = 0;
    bool keepsTilesInRAM_ = false;
    bool wet_ = false;
    KivBandRunner bandTeam_{KivBandRunner::kLookTime};
    QHash<int64_t, std::shared_ptr<Copy>> copies_;
};
