// morph.h -- the morph engine: the intermediate net for a t, and the composition
// of a morph picture (the crossings of both nets with each scan line, the two-pass
// warp at three quality levels, the blend). A function of what it reads: the nets,
// t, the pictures, the settings and the thread count come in as arguments, a
// picture goes out. It calls neither GL nor GLUT.
//
// Two entries: buildIntermediateNet, then compose. The window calls them for its
// 256 x 293 grid (the intermediate net in every display pass while morphing, a
// composition for key S, the slider and the animation); the renderer for frames
// of any size.
//
// Threads. A composition splits the rows, and then the columns, into
// Composition::threads parts: the calling thread warps part 0 and each of the
// engine's helpers (worker threads, morph/workers.h) one other part, in its own
// scratch. The lines are dealt in fixed spans where crossings are recorded for the
// overlay (their order is then the lines' order within each part), else 64 lines at
// a time to whichever part asks next. The helpers read the nets and the pictures
// and write only their scratch and their part of the output; compose waits for
// every part before it returns, so everything else of the engine is touched by the
// calling thread alone. The program's other threads: the event thread, which owns
// everything the window shows, and the frame writers (export.h, render.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "curvemath/curvemath.h"
#include "curves/curves.h"
#include "layout/layout.h"

namespace mw {

// The grid a composition runs on: its pictures' width and height in pixels. The
// workstation's pictures are on kWorkstationGrid; the renderer's are the size of
// its frames. Pictures are 3 bytes (or 3 integers) per pixel, rows bottom-up.
struct WarpGrid {
    int width = kWorkWidth;
    int height = kWorkHeight;
};
constexpr WarpGrid kWorkstationGrid{};

// The longest line of a grid: the positions of a row or a column, whichever is more.
inline int longestLine(const WarpGrid& grid) {
    return grid.width > grid.height ? grid.width : grid.height;
}

// A warp on the workstation's grid: one level (0..255) per colour sample, laid out
// as a WorkImage.
using WarpImage = std::array<uint8_t, kWorkBytes>;

// How a composition reads its pictures. Nearest: the window's way, each output
// pixel takes one source pixel, the crossings found within a pixel. Area (the
// renderer's): every output pixel of a pass is the average of its source line over
// the interval the warp puts under it (morph/area.h), the crossings and plots read
// to a small fraction of a pixel at every pixel edge, nothing truncated to a whole
// pixel before the samples are read.
enum class Sampling { Area, Nearest };

constexpr int kWorkstationThreads = 2;  // the event thread and one helper
constexpr int kMaxEngineThreads = 64;

// What one composition reads and writes, all pictures on one grid (rows
// bottom-up), and the settings it runs with.
struct Composition {
    WarpGrid grid;
    // The nets: the left, right and intermediate banks of a store, by curveCount;
    // the intermediate one as buildIntermediateNet and the curves' derivation left it.
    const CurveStore* curves = nullptr;
    const uint8_t* leftImage = nullptr;
    const uint8_t* rightImage = nullptr;
    // Where the warps go: rowPass[0] the row pass of the only picture of views 1
    // and 2 and of the left one of view 3, rowPass[1] the right one's of view 3.
    // A pixel that no interval of the column pass covers keeps what its warp held.
    uint8_t* rowPass[2] = {nullptr, nullptr};
    uint8_t* leftWarp = nullptr;
    uint8_t* rightWarp = nullptr;
    uint8_t* morphImage = nullptr;
    // Area sampling reads none of rowPass, leftWarp and rightWarp: its row passes go
    // to areaRowPass (as rowPass above, each of areaRowPassSamples(grid) 16-bit
    // samples, a level times 256), the column pass writes morphImage directly, every
    // pixel of it. Without the row passes the view needs it composes nothing.
    Sampling sampling = Sampling::Nearest;
    uint16_t* areaRowPass[2] = {nullptr, nullptr};
    int viewMode = 0;  // a kView value; any other composes nothing
    int level = 0;     // a kQuality value
    Inversion how = Inversion::Bisection;
    float morphT = 0.0f;
    int threads = kWorkstationThreads;  // 1 .. kMaxEngineThreads
    bool record = true;                 // keep the crossings for the overlay (recordedCrossings)
};

// Area sampling keeps a row pass in tiles of kAreaTileColumns columns, whole rows of
// each tile side by side, so that the column pass reads a block of columns from one
// stretch of memory: a tile of every row's kAreaTileColumns pixels (the last tile as
// wide as the others), three 16-bit samples a pixel.
constexpr int kAreaTileColumns = 16;
inline size_t areaRowPassSamples(const WarpGrid& grid) {
    const size_t tiles = (static_cast<size_t>(grid.width) + kAreaTileColumns - 1) / kAreaTileColumns;
    return tiles * kAreaTileColumns * 3 * static_cast<size_t>(grid.height);
}

// Warps the pictures the view needs onto the intermediate net and blends them by
// morphT into c.morphImage, on c.threads threads.
void compose(const Composition& c);

// Points c's warps at the engine's own buffers of the workstation's grid, which
// keep their contents from one composition to the next, and c.grid at that grid.
void useWorkstationWarps(Composition& c);

// Rebuilds the intermediate bank of s from its left and right banks for t. The
// trailing phantom points are left to the curves' derivation.
void buildIntermediateNet(CurveStore& s, float t);

// The crossings the last composition that recorded them found, x, y pairs in GL
// pixels: count floats from points on.
struct RecordedCrossings {
    const float* points;
    int count;
};
RecordedCrossings recordedCrossings();

}  // namespace mw
