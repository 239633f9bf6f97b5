// engine_forms.cpp -- the engine one picture, one line, one curve at a time, built
// from the steps the program's compositions take (morph/passes.h).
#include "tests/support/engine_forms.h"

#include <array>

#include "app/state.h"
#include "curves/curves.h"
#include "panels/panels.h"

namespace mw {

namespace {

// Passed only to searchCurve in findCrossing, as the tolerance a crossing must fall within.
constexpr float kCrossingTolerance = 1.0f;  // GL pixels, as on the workstation's grid

}  // namespace

// Builds one WarpJob over the whole workstation and runs it as a single job on morph.scratch[0]:
// every row into morph.morphWork, then every column from there into output, then joins the
// crossings recorded on the way.
void warpImage(int side, WarpImage& output, int sourceVerticalFirst, int sourceVerticalEnd,
               int morphVerticalFirst, int morphVerticalEnd, int sourceHorizontalFirst,
               int sourceHorizontalEnd, int morphHorizontalFirst, int morphHorizontalEnd,
               int sourceLeft, int sourceRight, int morphLeft, int morphRight) {
    WarpJob job;
    job.curves = &store;
    job.input = side == kSideRight ? images.rightImage.data() : images.leftImage.data();
    job.rowPass = morph.morphWork.data();
    job.output = output.data();
    job.level = state.qualityLevel;
    job.how = state.useBinarySearch ? Inversion::Bisection : Inversion::Roots;
    job.sourceVerticalFirst = sourceVerticalFirst;
    job.sourceVerticalEnd = sourceVerticalEnd;
    job.morphVerticalFirst = morphVerticalFirst;
    job.morphVerticalEnd = morphVerticalEnd;
    job.sourceHorizontalFirst = sourceHorizontalFirst;
    job.sourceHorizontalEnd = sourceHorizontalEnd;
    job.morphHorizontalFirst = morphHorizontalFirst;
    job.morphHorizontalEnd = morphHorizontalEnd;
    job.sourceLeft = sourceLeft;
    job.sourceRight = sourceRight;
    job.morphLeft = morphLeft;
    job.morphRight = morphRight;
    WarpScratch& scratch = morph.scratch[0];
    // Resetting recordedCount means the join below sees only the crossings this warp records, not
    // any left from an earlier call.
    sizeScratch(scratch, job.grid);
    scratch.recordedCount = 0;
    // Rows must run first: warpColumns reads job.rowPass, which warpRows fills.
    warpRows(&job, 1, scratch, 0, kWorkHeight);
    warpColumns(&job, 1, scratch, 0, kWorkWidth);
    const WarpScratch* parts[] = {&scratch};
    // One part, the single scratch, since the whole picture ran as one job.
    joinRecordedCrossings(parts, 1);
}

bool findCrossing(int c, float v, ScanPass pass, Inversion how, float& other) {
    // thread_local rather than static, so tests on different threads each get their own batch,
    // reused across calls.
    thread_local SegmentBatch batch;  // large: not on the stack
    RangeCrossings range;
    // A batch of one value (v), so the result sits in slot 0 of range; when nothing is found,
    // `other` is left as it was.
    searchCurve(batch, store, c, &v, 1, pass, how, kCrossingTolerance, &range, 0);
    if (range.found[0]) other = range.at[0];
    return range.found[0];
}

int buildCrossingLists(WarpScratch& scratch, ScanPass pass, int line, Inversion how, bool record,
                       int sourceFirst, int sourceEnd, int morphFirst, int morphEnd, int sourceLeft,
                       int sourceRight, int morphLeft, int morphRight) {
    WarpJob job;
    job.curves = &store;
    // A line runs only one pass, so the vertical and horizontal ranges get the same curve numbers
    // and either one serves.
    job.sourceVerticalFirst = job.sourceHorizontalFirst = sourceFirst;
    job.sourceVerticalEnd = job.sourceHorizontalEnd = sourceEnd;
    job.morphVerticalFirst = job.morphHorizontalFirst = morphFirst;
    job.morphVerticalEnd = job.morphHorizontalEnd = morphEnd;
    job.sourceLeft = sourceLeft;
    job.sourceRight = sourceRight;
    job.morphLeft = morphLeft;
    job.morphRight = morphRight;
    job.how = how;
    job.record = record;
    int n = 0;
    // Crossings are found for the one-line range [line, line + 1) first; listLineCrossings then
    // orders them into lists and stores their count in n, which is returned.
    findLineCrossings(scratch, &job, 1, pass, line, line + 1);
    listLineCrossings(scratch, &job, 1, pass, line, 0, &n);
    return n;
}

void mapRowLinear(const LineLists& lists, const WorkImage& input, WarpImage& rowPass, int row,
                  int n, int sourceLeft, int morphLeft) {
    WarpJob job;
    // Only the fields mapRowLinear reads are set: the input, the row-pass buffer and the two left
    // borders.
    job.input = input.data();
    job.rowPass = rowPass.data();
    job.sourceLeft = sourceLeft;
    job.morphLeft = morphLeft;
    mapRowLinear(lists, job, row, n);
}

void mapColumnLinear(const LineLists& lists, const WarpImage& rowPass, WarpImage& output,
                     int column, int n) {
    WarpJob job;
    job.rowPass = const_cast<uint8_t*>(rowPass.data());  // only read
    job.output = output.data();
    // For each output row, the source row of this column, filled by columnSourceRowsLinear from
    // the lists; copyColumns then copies that one column (count 1).
    int rows[kWorkHeight];
    columnSourceRowsLinear(lists, n, kWorkHeight, rows);
    copyColumns(job, column, 1, rows);
}

void curvilinearSourceIndices(WarpScratch& scratch, int level, Inversion how, int n, int count,
                              int* sourceIndex) {
    // readPlots must fill scratch.readings before sourceIndicesFrom turns them into one source
    // index per output pixel, count of them.
    readPlots(scratch, scratch.lists[0], level, how, n, count);
    sourceIndicesFrom(scratch.lists[0], scratch.readings, level, n, count, sourceIndex);
}

void mapRowCurvilinear(WarpScratch& scratch, const WorkImage& input, WarpImage& rowPass, int row,
                       int n, int level, Inversion how, int sourceLeft, int morphLeft) {
    // Rows are offset by the picture's left borders; columns pass 0 and 0, as no border applies
    // vertically.
    buildCurvilinearPlots(scratch.lists[0], ScanPass::Row, level, n, sourceLeft, morphLeft,
                          kWorkstationGrid);
    std::array<int, kWorkWidth> sourceIndex;
    curvilinearSourceIndices(scratch, level, how, n, kWorkWidth, sourceIndex.data());
    WarpJob job;
    job.input = input.data();
    job.rowPass = rowPass.data();
    // Each pixel of rowPass's row is taken from input at its source index.
    copyRow(job, row, sourceIndex.data());
}

void mapColumnCurvilinear(WarpScratch& scratch, const WarpImage& rowPass, WarpImage& output,
                          int column, int n, int level, Inversion how) {
    buildCurvilinearPlots(scratch.lists[0], ScanPass::Column, level, n, 0, 0, kWorkstationGrid);
    std::array<int, kWorkHeight> sourceIndex;
    curvilinearSourceIndices(scratch, level, how, n, kWorkHeight, sourceIndex.data());
    WarpJob job;
    job.rowPass = const_cast<uint8_t*>(rowPass.data());  // only read
    job.output = output.data();
    // Copies this one column from rowPass into output using the per-row source indices.
    copyColumns(job, column, 1, sourceIndex.data());
}

}  // namespace mw
