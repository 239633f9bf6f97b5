// engine_forms.h -- the morph engine one picture, one line, one curve at a time: the
// forms the tests and benchmarks hold the engine's batches and passes against.
// The program itself composes only through compose (morph.h).
#pragma once

#include "curvemath/curvemath.h"
#include "morph/morph.h"
#include "morph/passes.h"

namespace mw {

// Warps leftImage (kSideLeft) or rightImage (kSideRight) of the workstation onto the
// intermediate net of the curve store on the calling thread alone, through
// morph.morphWork, with the program state's qualityLevel and useBinarySearch, and
// leaves its crossings in morph.intersectionPoints. Ranges are half-open
// curve-number ranges.
void warpImage(int side, WarpImage& output, int sourceVerticalFirst, int sourceVerticalEnd,
               int morphVerticalFirst, int morphVerticalEnd, int sourceHorizontalFirst,
               int sourceHorizontalEnd, int morphHorizontalFirst, int morphHorizontalEnd,
               int sourceLeft, int sourceRight, int morphLeft, int morphRight);

// Where curve c of the curve store crosses the scan line at v (a row's y or a
// column's x), within one GL pixel. Returns true and sets `other` (x for a row, y
// for a column) when it crosses.
bool findCrossing(int c, float v, ScanPass pass, Inversion how, float& other);

// The lists of one line of the workstation's grid for one picture with the given
// ranges of the curve store and borders, into scratch.lists[0], as
// findLineCrossings and listLineCrossings make them.
int buildCrossingLists(WarpScratch& scratch, ScanPass pass, int line, Inversion how, bool record,
                       int sourceFirst, int sourceEnd, int morphFirst, int morphEnd, int sourceLeft,
                       int sourceRight, int morphLeft, int morphRight);

// Level 1 on the workstation's grid: row `row` of rowPass from the same row of
// `input`, and column `column` of `output` from the same column of rowPass.
void mapRowLinear(const LineLists& lists, const WorkImage& input, WarpImage& rowPass, int row,
                  int n, int sourceLeft, int morphLeft);
void mapColumnLinear(const LineLists& lists, const WarpImage& rowPass, WarpImage& output,
                     int column, int n);

// Levels 2 and 3: readPlots and sourceIndicesFrom on scratch.lists[0].
void curvilinearSourceIndices(WarpScratch& scratch, int level, Inversion how, int n, int count,
                              int* sourceIndex);
// One picture's row or column through scratch.lists[0], plots built here.
void mapRowCurvilinear(WarpScratch& scratch, const WorkImage& input, WarpImage& rowPass, int row,
                       int n, int level, Inversion how, int sourceLeft, int morphLeft);
void mapColumnCurvilinear(WarpScratch& scratch, const WarpImage& rowPass, WarpImage& output,
                          int column, int n, int level, Inversion how);

}  // namespace mw
