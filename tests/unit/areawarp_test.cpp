// Area sampling in the engine's passes (the renderer's): the ends of a morph are
// the pictures and identical nets dissolve, at every level and inversion; a sharp
// edge lands where the net puts it, the pixel over it partly covered, in both
// passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "app/state.h"
#include "curves/curves.h"
#include "morph/morph.h"
#include "morph/passes.h"
#include "tests/support/fixtures.h"
#include "tests/support/morph_nets.h"

namespace mw {
namespace {

// The pictures and buffers of a composition by area on a grid of its own.
struct AreaFrame {
    WarpGrid grid;
    std::vector<uint8_t> left, right, picture;
    std::vector<uint16_t> rowPass[2];

    explicit AreaFrame(WarpGrid g)
        : grid(g),
          left(samples()),
          right(samples()),
          picture(samples()),
          rowPass{std::vector<uint16_t>(areaRowPassSamples(g)),
                  std::vector<uint16_t>(areaRowPassSamples(g))} {}
    size_t samples() const { return static_cast<size_t>(grid.width) * grid.height * 3; }

    // Builds the intermediate net of the store for t as a display pass does, and
    // composes it.
    void compose(int view, int level, Inversion how, float t) {
        state.morphT = t;
        morphnets::settleDisplay();
        Composition c;
        c.grid = grid;
        c.curves = &store;
        c.leftImage = left.data();
        c.rightImage = right.data();
        c.morphImage = picture.data();
        c.sampling = Sampling::Area;
        c.areaRowPass[0] = rowPass[0].data();
        c.areaRowPass[1] = rowPass[1].data();
        c.viewMode = view;
        c.level = level;
        c.how = how;
        c.morphT = t;
        c.threads = 2;
        c.record = false;
        mw::compose(c);
    }
};

// Samples of `picture` more than one level away from `expected`.
int samplesOffByMore(const std::vector<uint8_t>& picture, const std::vector<uint8_t>& expected) {
    int off = 0;
    for (size_t i = 0; i < picture.size(); ++i) off += std::abs(picture[i] - expected[i]) > 1;
    return off;
}

class AreaWarpTest : public testfixtures::CleanProgram {};

// On a grid of its own, two pictures whose every pixel differs from its neighbours
// (red and green step with the column and the row, blue a checkerboard): with the
// benchmark net, its right net reshaped, the first frame is the left picture and the
// last the right one; with the right net where the left one is, a frame in between
// is the two pictures dissolved. Nearest sampling doubles and skips columns here
// (crossings found to a pixel, positions truncated).
TEST_F(AreaWarpTest, EndsAreThePicturesAndIdenticalNetsDissolve) {
    AreaFrame frame(WarpGrid{212, 164});
    for (int y = 0; y < frame.grid.height; ++y) {
        for (int x = 0; x < frame.grid.width; ++x) {
            const size_t i = (static_cast<size_t>(y) * frame.grid.width + x) * 3;
            frame.left[i] = static_cast<uint8_t>(x * 37);
            frame.left[i + 1] = static_cast<uint8_t>(y * 53);
            frame.left[i + 2] = static_cast<uint8_t>((x + y) % 2 * 255);
            frame.right[i] = static_cast<uint8_t>(255 - x * 11);
            frame.right[i + 1] = static_cast<uint8_t>(y * 29 + x);
            frame.right[i + 2] = static_cast<uint8_t>((x / 2 + y) % 2 * 200);
        }
    }
    // Coinciding nets: straight curves through the middle of the panels, on whose
    // crossings (106 of 212 columns, 82 of 164 rows) pixel edges fall, and slanted ones.
    for (auto [x, y] : {std::pair{225, 505}, {225, 300}, {225, 95}}) appendPointPair(x, y);
    startNextCurve();
    for (auto [x, y] : {std::pair{330, 505}, {300, 300}, {320, 95}}) appendPointPair(x, y);
    startNextCurve();
    for (auto [x, y] : {std::pair{45, 300}, {225, 300}, {405, 300}}) appendPointPair(x, y);
    startNextCurve();
    for (auto [x, y] : {std::pair{45, 410}, {225, 430}, {405, 400}}) appendPointPair(x, y);
    startNextCurve();
    const CurveStore coinciding = store;
    store = CurveStore{};
    morphnets::drawBenchmarkNet();
    morphnets::reshapeBenchmarkRightNet();
    const CurveStore reshaped = store;
    constexpr float kBetween = 0.375f;
    std::vector<uint8_t> dissolved(frame.samples());
    for (size_t i = 0; i < dissolved.size(); ++i)
        dissolved[i] = static_cast<uint8_t>(
            std::floor((1.0 - kBetween) * frame.left[i] + kBetween * frame.right[i] + 0.5));
    for (int level : {kQualityLinear, kQualitySimple, kQualityPrecise}) {
        for (Inversion how : {Inversion::Bisection, Inversion::Roots}) {
            SCOPED_TRACE(testing::Message() << "level " << level
                                            << (how == Inversion::Roots ? " roots" : " bisection"));
            store = reshaped;
            frame.compose(kViewBoth, level, how, 0.0f);
            EXPECT_EQ(samplesOffByMore(frame.picture, frame.left), 0) << "the first frame";
            frame.compose(kViewBoth, level, how, 1.0f);
            EXPECT_EQ(samplesOffByMore(frame.picture, frame.right), 0) << "the last frame";
            store = coinciding;
            frame.compose(kViewBoth, level, how, kBetween);
            EXPECT_EQ(samplesOffByMore(frame.picture, dissolved), 0) << "a frame between";
        }
    }
}

// A picture 100 x 100 whose red steps at columns 31 (20 to 220) and 71 (to 120), and
// whose green steps likewise at rows 31 and 71. One straight vertical curve at
// column 40 and one horizontal at row 40 over the left picture; on the right net they
// lie at 50. Warped onto the right net, the first 40 columns and rows stretch to 50
// (a source position 0.8 e at output edge e) and the last 60 shrink to 50 (1.2
// source pixels an output pixel): the step at 31 lands at 38.75, output pixel 38
// reading the line between pixel centres at its middle, 30.8 (0.7 of pixel 30, 0.3
// of pixel 31: 80); the step at 71 lands at 75.83, output pixel 75 averaging source
// 70 .. 71.2 (one pixel of 220, a fifth of 120: 203). The same across the rows and
// down the columns, by either inversion. (Level 1: straight pieces between the
// crossings; the plots of levels 2 and 3 bend between them.)
TEST_F(AreaWarpTest, SharpEdgesLandWhereTheNetPutsThemPartlyCovered) {
    AreaFrame frame(WarpGrid{100, 100});
    const auto stepAt = [](int k) { return k < 31 ? 20 : k < 71 ? 220 : 120; };
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            const size_t i = (static_cast<size_t>(y) * 100 + x) * 3;
            frame.left[i] = static_cast<uint8_t>(stepAt(x));
            frame.left[i + 1] = static_cast<uint8_t>(stepAt(y));
            frame.left[i + 2] = 99;
        }
    }
    // Column 40 is GL x 50 + 40 * 350 / 100 = 190; row 40 is y 100 + 40 * 4 = 260.
    for (int y : {505, 300, 95}) appendPointPair(190, y);
    startNextCurve();
    for (int x : {45, 225, 405}) appendPointPair(x, 260);
    startNextCurve();
    const int right = store.curveCount / 2;  // the right vertical curve, then the horizontal one
    for (int j = 0; j < 3; ++j) {
        store.controlPoints[slotOf(right, j)] = 850.0f + 50.0f * 3.5f;
        store.controlPoints[slotOf(right + 1, j) + 1] = 100.0f + 50.0f * 4.0f;
    }
    struct Landing {
        int pixel, level;
    };
    const Landing landings[] = {{36, 20}, {37, 20}, {38, 80}, {39, 220},
                                {74, 220}, {75, 203}, {76, 120}};
    for (Inversion how : {Inversion::Bisection, Inversion::Roots}) {
        SCOPED_TRACE(how == Inversion::Roots ? "roots" : "bisection");
        frame.compose(kViewLeft, kQualityLinear, how, 1.0f);
        for (const Landing& l : landings) {
            SCOPED_TRACE(testing::Message() << "output pixel " << l.pixel);
            for (int across : {5, 50, 94}) {
                const size_t alongRow = (static_cast<size_t>(across) * 100 + l.pixel) * 3;
                const size_t downColumn = (static_cast<size_t>(l.pixel) * 100 + across) * 3;
                EXPECT_NEAR(frame.picture[alongRow], l.level, 1) << "red along row " << across;
                EXPECT_NEAR(frame.picture[downColumn + 1], l.level, 1)
                    << "green down column " << across;
            }
        }
    }
}

// Crossings at 1920 x 1080 of slanted straight curves (x falls 40 GL pixels over the
// vertical one's 410, y rises 40 over the horizontal one's 360) with lines read at
// their pixels' centres: within 1/256 of a frame pixel of where the lines meet, by
// either inversion, in both lists (the intermediate net at t = 0 is the left one
// moved 400 to the right). The window's search alone stops a third of a frame row
// off the line, which the slant turns into some 0.03 of a frame pixel.
TEST_F(AreaWarpTest, CrossingsOfSlantedCurvesAreFoundToAFractionOfAPixel) {
    for (auto [x, y] : {std::pair{170, 505}, {190, 300}, {210, 95}}) appendPointPair(x, y);
    startNextCurve();
    for (auto [x, y] : {std::pair{45, 240}, {225, 260}, {405, 280}}) appendPointPair(x, y);
    startNextCurve();
    state.morphT = 0.0f;
    morphnets::settleDisplay();
    constexpr WarpGrid kGrid{1920, 1080};
    const auto scratch = std::make_unique<WarpScratch>();
    sizeScratch(*scratch, kGrid);
    for (Inversion how : {Inversion::Bisection, Inversion::Roots}) {
        SCOPED_TRACE(how == Inversion::Roots ? "roots" : "bisection");
        WarpJob job;
        job.grid = kGrid;
        job.curves = &store;
        job.how = how;
        job.record = false;
        job.sampling = Sampling::Area;
        setWarpRanges(job, kSideLeft, store.curveCount);
        for (ScanPass pass : {ScanPass::Row, ScanPass::Column}) {
            const bool row = pass == ScanPass::Row;
            // A frame pixel in GL pixels, across the line.
            const double pixel = row ? 350.0 / kGrid.width : 400.0 / kGrid.height;
            const int lines = row ? kGrid.height : kGrid.width;
            for (int first : {0, lines - kMaxLinesAtOnce}) {
                findLineCrossings(*scratch, &job, 1, pass, first, first + kMaxLinesAtOnce);
                for (int line = first; line < first + kMaxLinesAtOnce; ++line) {
                    int n = 0;
                    listLineCrossings(*scratch, &job, 1, pass, line, line - first, &n);
                    ASSERT_EQ(n, 3);
                    const LineLists& lists = scratch->lists[0];
                    const double centre = line + 0.5;
                    const double meets =
                        row ? 190.0 - (100.0 + centre * 400.0 / kGrid.height - 300.0) * 40.0 / 410.0
                            : 260.0 + (50.0 + centre * 350.0 / kGrid.width - 225.0) * 40.0 / 360.0;
                    const double morphMeets = row ? meets + 400.0 : meets;
                    EXPECT_NEAR(lists.sourceCrossings[1], meets, pixel / 256) << "line " << line;
                    EXPECT_NEAR(lists.morphCrossings[1], morphMeets, pixel / 256) << "line " << line;
                }
            }
        }
    }
}

}  // namespace
}  // namespace mw
