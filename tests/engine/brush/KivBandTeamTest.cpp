#include "engine/brush/KivBandTeam.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

struct TeamCase {
    int count;
    std::size_t helpers;
};

// Piece after piece, as a wet brush hands over its dabs and pick-ups, with
// helpers still looking from the piece before: every band of each piece runs
// exactly once, whether helpers are asked for or not, fewer than the bands or
// more. A helper running a band with an earlier piece's function would reach
// that piece's counts, gone by then (the sanitizers see it), and leave this
// piece's short.
TEST(KivBandTeam, EveryBandOfEachPieceRunsOnceWithItsOwnFunction) {
    const TeamCase cases[] = {{1, 3}, {2, 0}, {7, 1}, {64, 3}, {200, 7}, {5, 100}};
    KivBandTeam team;
    for (int round = 0; round < 20; ++round)
        for (const TeamCase& c : cases) {
            std::vector<std::atomic<int>> runs(std::size_t(c.count));
            for (auto& each : runs) each.store(0);
            std::atomic<int> strays{0};
            team.run(c.count, c.helpers, [&](int band) {
                if (band < 0 || band >= c.count) {
                    strays.fetch_add(1);
                    return;
                }
                runs[std::size_t(band)].fetch_add(1);
            });
            EXPECT_EQ(strays.load(), 0);
            for (int band = 0; band < c.count; ++band)
                EXPECT_EQ(runs[std::size_t(band)].load(), 1) << "band " << band << " of " << c.count;
        }
}

// A team let go while its helpers still look for work leaves them nothing to
// reach: the next team's work runs whole (the sanitizers see any stray access).
TEST(KivBandTeam, ATeamLetGoWhileItsHelpersLookIsLeftBehindSafely) {
    for (int round = 0; round < 10; ++round) {
        auto team = std::make_unique<KivBandTeam>();
        std::atomic<int> ran{0};
        team->run(32, 4, [&](int) { ran.fetch_add(1); });
        team.reset();
        EXPECT_EQ(ran.load(), 32);
    }
    KivBandTeam next;
    std::atomic<int> ran{0};
    next.run(16, 2, [&](int) { ran.fetch_add(1); });
    EXPECT_EQ(ran.load(), 16);
}

}  // namespace
