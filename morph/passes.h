// passes.h -- inside the morph engine: the two passes line by line. A composition
// (compose.cpp) hands each thread its lines; for each line the crossings of both
// nets are found (crossings.cpp), the line's crossing lists built, and its pixels
// mapped at the quality level asked for (warp.cpp for the linear level,
// curvilinear.cpp for the others), or with area sampling the source line averaged
// over each pixel's interval (areapass.cpp). Shared by the engine's files and its tests;
// the rest of the program goes through morph.h.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "curvemath/curvemath.h"
#include "curves/curves.h"
#include "layout/layout.h"
#include "morph/area.h"
#include "morph/morph.h"

namespace mw {

// --- State of the engine -------------------------------------------------------------

constexpr int kCrossingListSize = 100;
constexpr int kIntersectionFloats = 200000;
constexpr int kPicturesAtOnce = 2;  // view 3 warps both pictures line by line together

enum class ScanPass { Row, Column };

// One picture's lists and plots of the current scan line.
struct LineLists {
    // Near border, crossings in curve order, far border twice.
    std::array<float, kCrossingListSize> sourceCrossings{};
    std::array<float, kCrossingListSize> morphCrossings{};
    // Plots of the curvilinear levels.
    std::array<float, kCrossingListSize> sourcePlot{};
    std::array<float, kCrossingListSize> morphPlot{};
};

// The crossings of one range of curves with the current scan line: found[i] and
// at[i] (the crossing's other coordinate) for curve first + i.
struct RangeCrossings {
    int count = 0;
    std::array<bool, kCurveNumbers> found{};
    std::array<float, kCurveNumbers> at{};
};

// What the positions of a line read through the plots at levels 2 and 3, before
// the source plot's positions come in: for each position, the source plot's
// segment and the parameter on it, or -1 where the position keeps itself. Sized
// for the longest line of the grid.
struct PlotReadings {
    std::vector<int> segment = std::vector<int>(longestLine(kWorkstationGrid));
    std::vector<float> parameter = std::vector<float>(longestLine(kWorkstationGrid));
};

// One vector of `size` integers per picture.
inline std::array<std::vector<int>, kPicturesAtOnce> perPicture(size_t size) {
    return {std::vector<int>(size), std::vector<int>(size)};
}

// The row of the row pass each row of a column takes, or kNoSourceRow where no
// interval of the column pass covers it (the output keeps what it held).
constexpr int kNoSourceRow = -1;
constexpr int kColumnBlock = 16;  // columns found before they are written

// Scan lines whose crossings are searched together: a curve's searches of them run
// side by side in the vector lanes.
constexpr int kMaxLinesAtOnce = 64;
using ChunkCrossings = std::array<RangeCrossings, kMaxLinesAtOnce>;

// The crossings of one picture's source net with every line of one pass, kept from
// one composition to the next: the source nets stay where they are while the
// slider, the animation and the renderer's frames move the intermediate net, so
// only its crossings need searching again. They are what a search would find as
// long as everything the search reads is as it was (`key`: the grid, the panel,
// the inversion, the sampling, the range of curves and every count and point of its curves,
// phantom points included, bit for bit).
struct KeptCrossings {
    std::vector<uint32_t> key;
    bool valid = false;  // lines hold the crossings found from key
    bool reuse = false;  // this composition reads them instead of searching
    std::vector<RangeCrossings> lines;
};

// Columns the area sampling's column pass takes at once (areaWarpColumns).
constexpr int kAreaColumnBlock = kAreaTileColumns;

// What a thread samples lines by area in (areapass.cpp), sized by sizeAreaScratch
// for the longest line of the grid: a line's count + 1 pixel edges, one more than
// its pixels.
struct AreaLineScratch {
    // The source position of every pixel edge of the current line, per picture.
    std::array<std::vector<float>, kPicturesAtOnce> edges;
    // Levels 2 and 3: each edge's segment of the morph plot, the parameter found on
    // it (-1 where none), and at level 3 the crossing number read there; then the
    // source plot's segment and parameter.
    std::vector<int> segment, sourceSegment;
    std::vector<float> parameter, crossingNumber, sourceParameter;
    std::vector<SegmentSearch> searches;
    // A row as the kernel samples it, before it goes into the row pass's tiles; the
    // column pass's 16-bit samples of a block of columns for the blend of view 3, a
    // tile of height rows of kAreaColumnBlock pixels.
    std::vector<uint16_t> row;
    std::array<std::vector<uint16_t>, kPicturesAtOnce> sampled;
    AreaScratch kernel;
};

// What one thread of the engine works in while it warps lines of one picture, or
// of both pictures of view 3 (lists[0] the left one's, lists[1] the right one's).
struct WarpScratch {
    std::array<LineLists, kPicturesAtOnce> lists{};
    // The source pixel of every position of a row, per picture; the source rows of
    // a block of columns, column i's from element i * height on.
    std::array<std::vector<int>, kPicturesAtOnce> rowIndices = perPicture(kWorkWidth);
    std::array<std::vector<int>, kPicturesAtOnce> columnRows =
        perPicture(static_cast<size_t>(kColumnBlock) * kWorkHeight);
    // The crossings of the lines searched together, per picture: its source range's
    // and the intermediate range's (targetOf[j] says whose: both pictures of view 3
    // share job 0's).
    std::array<ChunkCrossings, kPicturesAtOnce> sourceCrossings{}, targetCrossings{};
    std::array<int, kPicturesAtOnce> targetOf{};
    // Where the chunk's source crossings of each picture are: sourceCrossings, or
    // the picture's kept crossings of the chunk's first line.
    std::array<const RangeCrossings*, kPicturesAtOnce> sourceOf{};
    SegmentBatch batch{};  // the segments of the searches under way
    PlotReadings readings{};
    // The searches of a line's positions and what they found.
    std::vector<SegmentSearch> searches = std::vector<SegmentSearch>(longestLine(kWorkstationGrid));
    std::vector<float> found = std::vector<float>(longestLine(kWorkstationGrid));
    // Crossings this thread found for the overlay, x, y pairs in the order the scan
    // lines were searched; the rows' before the columns' (rowRecordCount marks the
    // end of the rows'). Joined into morph.intersectionPoints after the warp.
    std::array<float, kIntersectionFloats> recorded{};
    int recordedCount = 0;  // floats used
    int rowRecordCount = 0;
    AreaLineScratch area;  // for area sampling (areapass.cpp)
};

// The engine's own state: each thread's scratch, the workstation's warps, and the
// crossings of the last composition that recorded them. Created at start-up;
// written only by compose and, for the scratch, by the threads it runs on.
struct MorphState {
    // One scratch per thread a composition runs on, each warping its part of the
    // lines: the calling thread's first.
    std::vector<WarpScratch> scratch = std::vector<WarpScratch>(kWorkstationThreads);
    // The workstation's warps, kept from one composition to the next: a pixel that
    // no interval of the column pass covers keeps what it held. The row pass of the
    // only picture of views 1 and 2 and of the left one of view 3 goes to
    // morphWork, the right one's of view 3 to helperRowPass.
    WarpImage morphWork{};
    WarpImage helperRowPass{};
    WarpImage leftWarp{};   // the last warp of the left picture
    WarpImage rightWarp{};  // the last warp of the right picture
    // The source nets' crossings of the last compositions, per side (left, right)
    // and pass (rows, columns).
    std::array<std::array<KeptCrossings, 2>, 2> kept{};
    // Crossings found by the last composition that recorded them, x, y pairs in GL
    // pixels, for the overlay.
    std::array<float, kIntersectionFloats> intersectionPoints{};
    int intersectionCount = 0;  // floats used, two per crossing
};

extern MorphState morph;

// Sizes every line's worth of the scratch for the grid: a scratch starts sized for
// the workstation's grid, and a larger grid widens it.
void sizeScratch(WarpScratch& scratch, const WarpGrid& grid);

// --- One composition: its warps, by rows and by columns (warp.cpp) ---------------

// A warp as the calling thread sets it up before any helper starts: the nets and
// which picture, where its row pass goes, the curve ranges (half-open), the panel
// borders, and the settings it was asked with. The threads read nothing else.
struct WarpJob {
    WarpGrid grid;
    const CurveStore* curves = nullptr;  // the nets: their curves by number
    const uint8_t* input = nullptr;      // the picture
    uint8_t* rowPass = nullptr;          // the row pass's result, read by the column pass
    uint8_t* output = nullptr;           // the warped picture
    int sourceVerticalFirst = 0, sourceVerticalEnd = 0;
    int morphVerticalFirst = 0, morphVerticalEnd = 0;
    int sourceHorizontalFirst = 0, sourceHorizontalEnd = 0;
    int morphHorizontalFirst = 0, morphHorizontalEnd = 0;
    int sourceLeft = 0, sourceRight = 0, morphLeft = 0, morphRight = 0;
    int level = 0;                         // qualityLevel
    Inversion how = Inversion::Bisection;  // useBinarySearch
    bool record = true;                    // keep the crossings for the overlay
    // The source net's crossings kept for the row pass and the column pass, or
    // nullptr where they are searched every time.
    std::array<KeptCrossings*, 2> kept{};
    // Area sampling (areapass.cpp) instead of the nearest pixel: the row pass goes to
    // areaRowPass, 16-bit samples in tiles (morph.h); rowPass and output are not used.
    Sampling sampling = Sampling::Nearest;
    uint16_t* areaRowPass = nullptr;
};

// The curve ranges and panel borders of side kSideLeft or kSideRight for curveCount
// cc, set in `job`.
void setWarpRanges(WarpJob& job, int side, int cc);

// Rows first .. end - 1 of the row pass (into each job's rowPass), or columns
// first .. end - 1 of the column pass (from each job's rowPass into its output), for
// `count` jobs (1, or the two pictures of view 3, which share the intermediate net:
// its crossings with a line, and what the line's positions read off its plot, are
// found once for both).
void warpRows(const WarpJob* jobs, int count, WarpScratch& scratch, int first, int end);
void warpColumns(const WarpJob* jobs, int count, WarpScratch& scratch, int first, int end);

// --- Crossings (crossings.cpp) -----------------------------------------------------

// What a batched search of one curve finds: found[slot] and at[slot] of ranges[i]
// for the scan line at v[i], i below `lines` (at most kMaxLinesAtOnce), found within
// `tolerance`. The crossing's other coordinate is read off the same segment: at the
// parameter found, or with `refine` (area sampling) where Newton's method takes it
// (refinedCrossingParameter).
void searchCurve(SegmentBatch& batch, const CurveStore& curves, int c, const float* v, int lines,
                 ScanPass pass, Inversion how, float tolerance, RangeCrossings* ranges, int slot,
                 bool refine = false);
// The parameter t of a segment found within some tolerance of `target` moved by
// Newton's method (in double) to where the segment's value is the target, as
// closely as float parameters go: at most a few steps, each taken only while it
// brings the value closer and stays within a twentieth of the segment's ends; t
// itself where none does.
float refinedCrossingParameter(const CatmullRomCoefficients& c, float target, float t);

// Searches the crossings of every job's ranges with lines first .. end - 1 (at most
// kMaxLinesAtOnce) of the pass into scratch.sourceCrossings (or the job's kept
// crossings, where it keeps them: read there instead when they can be reused) and
// scratch.targetCrossings.
void findLineCrossings(WarpScratch& scratch, const WarpJob* jobs, int count, ScanPass pass,
                       int first, int end);
// Points job.kept at rows and columns, the crossings kept for its picture, and
// says in each whether this composition reuses them (they were found from the
// same nets, lines and search) or finds them anew. Called before any thread starts.
void keepSourceCrossings(WarpJob& job, KeptCrossings& rows, KeptCrossings& columns);
// Then fills each job's lists (scratch.lists[j]) for line `line` (chunkIndex within
// the lines searched) and, for a job with `record` set, appends the crossings found
// for the overlay to scratch.recorded: its source range's (when found by bisection)
// before the intermediate range's. Source curve i and intermediate curve i of the
// two ranges take part only when both cross the line. n[j] = the curves taking part
// + 2; entry n - 1 and entry n hold the far border.
void listLineCrossings(WarpScratch& scratch, const WarpJob* jobs, int count, ScanPass pass,
                       int line, int chunkIndex, int* n);
// Joins the crossings the threads recorded, in the order one thread searching every
// row and then every column records them, into morph.intersectionPoints (at most
// kIntersectionFloats; what does not fit is dropped). `parts` scratches, the first
// holding the first rows and the first columns.
void joinRecordedCrossings(const WarpScratch* const* parts, int count);

// --- Filling one scan line from its crossing lists (warp.cpp, curvilinear.cpp) ---
// Each reads the first n + 1 (linear) or n (curvilinear) entries of the lists as
// listLineCrossings left them. Source positions are clamped into the picture; nothing
// outside the line is written.

// Byte offset of the pixel after the one that holds byte v of an RGB row.
int nextPixelOffset(float v);

// v truncated toward zero and clamped into lo..hi; NaN gives lo. The only way a
// float position of the warp becomes an integer.
inline int truncInto(double v, int lo, int hi) {
    if (std::isnan(v) || v <= lo) return lo;
    if (v >= hi) return hi;
    return static_cast<int>(v);
}

// Level 1: row `row` of the job's row pass from the same row of its picture.
void mapRowLinear(const LineLists& lists, const WarpJob& job, int row, int n);
// Level 1 for columns: the source row of every row of a column (height rows), then
// the copy, which takes `count` columns from `first` on at once (the source rows of
// column first + i from sourceRows[i * height] on).
void columnSourceRowsLinear(const LineLists& lists, int n, int height, int* sourceRow);
void copyColumns(const WarpJob& job, int first, int count, const int* sourceRows);
// Row `row` of the row pass from the same row of the picture, position p from
// sourceIndex[p].
void copyRow(const WarpJob& job, int row, const int* sourceIndex);

// Levels 2 and 3: builds the lists' sourcePlot and morphPlot in pixel units of the
// line (level 2: one value per entry; level 3: value, crossing-number pairs) with a
// phantom element at each end.
void buildCurvilinearPlots(LineLists& lists, ScanPass pass, int level, int n, int sourceLeft,
                           int morphLeft, const WarpGrid& grid);
// Levels 2 and 3: what positions 0..count-1 read off the plots of `lists` before the
// source plot's positions come in, into scratch.readings. At level 3 that includes
// the crossing numbers of the source plot, which depend on n alone.
void readPlots(WarpScratch& scratch, const LineLists& lists, int level, Inversion how, int n,
               int count);
// Then the source pixel each position takes; every entry is written and lies in
// 0..count-1. Positions and readings are as many as `count`, at most the longest line
// the scratch is sized for.
void sourceIndicesFrom(const LineLists& lists, const PlotReadings& readings, int level, int n,
                       int count, int* sourceIndex);
// Levels 2 and 3 for one line of every job, after listLineCrossings: the source pixel of
// every position into sourceIndex[j] for job j. The positions' readings are shared
// by the jobs whose morph plots agree.
void curvilinearLineIndices(WarpScratch& scratch, const WarpJob* jobs, int count, ScanPass pass,
                            const int* n, int* const* sourceIndex);

// --- Area sampling (areapass.cpp) -------------------------------------------------
// The renderer's sampling: instead of a source pixel per position, each line gets the
// source position of every pixel edge (count + 1 of them, read at level 1 off the
// straight pieces between crossings, at levels 2 and 3 off the plots), and
// areaSampleLine (area.h) averages the source line over each pixel's interval.
// Scan lines are read at their pixels' centres, crossings refined by Newton's
// method, the plots searched to kAreaPlotTolerance; positions stay floats until the
// samples are read.

// Sizes the thread's area scratch for the grid.
void sizeAreaScratch(AreaLineScratch& area, const WarpGrid& grid);
// Rows first .. end - 1 of each job's picture into its areaRowPass (bytes into 16-bit
// samples).
void areaWarpRows(const WarpJob* jobs, int count, WarpScratch& scratch, int first, int end);
// Columns first .. end - 1 of each job's areaRowPass into `picture`: with two jobs
// the blend of both by morphT (each sample (1 - t) L + t R rounded to the nearest
// level), with one its own column pass, rounded to bytes. Every pixel of those
// columns is written.
void areaWarpColumns(const WarpJob* jobs, int count, float morphT, uint8_t* picture,
                     WarpScratch& scratch, int first, int end);
// The source positions of the count + 1 pixel edges of one line of every job (count
// = the line's pixels), after listLineCrossings, into scratch.area.edges[j].
void areaLineEdges(WarpScratch& scratch, const WarpJob* jobs, int count, ScanPass pass,
                   const int* n);

}  // namespace mw
