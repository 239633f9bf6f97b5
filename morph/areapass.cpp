// areapass.cpp -- the renderer's two passes with area sampling: for each scan line
// the source position of every pixel edge, then the source line averaged over each
// pixel's interval (area.h). The row pass reads a picture's bytes into 16-bit
// samples; the column pass reads those down a block of columns at a time and writes
// the picture, blending the two warps of view 3 with one rounding.
//
// Positions. Pixel k of a line covers [k, k + 1) of the frame's pixels, so its
// edges are the whole numbers k and k + 1. A crossing at GL coordinate x lies at
// (x - origin) * size / extent of the line's pixels (origin the panel's left or
// bottom, size the grid's width or height, extent the panel's), formed in double.
// Scan lines are read at their pixels' centres and their crossings refined by
// Newton's method (crossings.cpp), the plots of levels 2 and 3 searched to
// kAreaPlotTolerance of a pixel; every position is a float until the kernel reads
// the samples.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "curvemath/curvemath.h"
#include "curvemath/instruction_set.h"
#include "morph/area.h"
#include "morph/passes.h"

namespace mw {

namespace {

// A plot position is found to within this many pixels of the line. An output sample
// moves by at most the position's error times the steepest step between neighbouring
// source samples (255 levels): a thousandth of a pixel keeps that within a quarter
// of a level. Bisection reaches it in some 17 halvings of a 100-pixel segment.
constexpr float kAreaPlotTolerance = 1.0f / 1024.0f;

// Where a line's crossings lie in its pixels: (entry - origin) * scale.
struct LineScale {
    double sourceOrigin, morphOrigin, scale;
};

LineScale lineScaleOf(const WarpJob& job, ScanPass pass) {
    if (pass == ScanPass::Row)
        return {static_cast<double>(job.sourceLeft), static_cast<double>(job.morphLeft),
                static_cast<double>(job.grid.width) / kPanelWidth};
    return {static_cast<double>(kPanelBottom), static_cast<double>(kPanelBottom),
            static_cast<double>(job.grid.height) / kPanelHeight};
}

// Level 1: the edges 0 .. count through the straight pieces between the crossings
// (intervals 0 .. n - 2 of the lists: near border, crossings, far border). An edge
// e with m0 <= e <= m1 of an interval takes s0 + (e - m0) (s1 - s0) / (m1 - m0); where
// intervals overlap (crossings out of order) the later one's positions stand, as the
// nearest pixels' do; an edge no interval reaches keeps its own place.
[[gnu::always_inline]] inline void edgesAlong(double s0, double m0, double ratio, int first,
                                               int last, float* edges) {
    for (int e = first; e <= last; ++e) edges[e] = static_cast<float>(s0 + (e - m0) * ratio);
}

void linearEdges(const LineLists& lists, int n, const LineScale& at, int count, float* edges) {
    n = std::clamp(n, 1, kCrossingListSize - 1);
    const auto& src = lists.sourceCrossings;
    const auto& dst = lists.morphCrossings;
    // Rising morph positions from the line's start to its end reach every edge.
    bool reachesAll = (dst[0] - at.morphOrigin) * at.scale <= 0.0 &&
                      (dst[n - 1] - at.morphOrigin) * at.scale >= count;
    for (int j = 0; j + 1 < n && reachesAll; ++j) reachesAll = dst[j + 1] > dst[j];
    if (!reachesAll)
        for (int e = 0; e <= count; ++e) edges[e] = static_cast<float>(e);
    double s1 = (src[0] - at.sourceOrigin) * at.scale;
    double m1 = (dst[0] - at.morphOrigin) * at.scale;
    for (int j = 0; j + 1 < n; ++j) {
        const double s0 = s1, m0 = m1;
        s1 = (src[j + 1] - at.sourceOrigin) * at.scale;
        m1 = (dst[j + 1] - at.morphOrigin) * at.scale;
        if (!(m1 > m0) || !(m0 <= count) || !(m1 >= 0.0)) continue;  // also NaN
        const double ratio = (s1 - s0) / (m1 - m0);
        const int first = static_cast<int>(std::ceil(std::max(m0, 0.0)));
        const int last = static_cast<int>(std::floor(std::min(m1, static_cast<double>(count))));
        withInstructionSet([&](auto) __attribute__((always_inline)) {
            edgesAlong(s0, m0, ratio, first, last, edges);
        });
    }
}

// The coefficients of one coordinate of a plot, segment by segment: segment s runs
// over elements (level 2) or points (level 3) s .. s + 3, its values at
// first + stride * (s + k).
void plotSegments(CatmullRomCoefficients* segments, const std::array<float, kCrossingListSize>& plot,
                  int first, int stride, int count) {
    for (int s = 0; s < count; ++s) {
        const int e = first + stride * s;
        segments[s] = catmullRomCoefficients(plot[e], plot[e + stride], plot[e + 2 * stride],
                                             plot[e + 3 * stride]);
    }
}

using PlotCoefficients = std::array<CatmullRomCoefficients, kCrossingListSize>;

int plotStride(int level) {
    return level == kQualityPrecise ? 2 : 1;
}

// Levels 2 and 3, the morph plot's part, shared by the pictures whose morph plots
// agree: each edge's segment (the one whose span holds it, the last one for the far
// end) and the parameter at which the segment reaches the edge.
void readMorphPlot(WarpScratch& scratch, const LineLists& lists, int level, Inversion how, int n,
                   int positions) {
    AreaLineScratch& a = scratch.area;
    const int stride = plotStride(level);
    const auto& plot = lists.morphPlot;
    int s = 0;
    for (int e = 0; e < positions; ++e) {
        while (s < n - 2 && plot[stride * (s + 2)] <= static_cast<float>(e)) ++s;
        a.segment[e] = s;
        a.searches[e] = {s, static_cast<float>(e)};
    }
    plotSegments(scratch.batch.segments.data(), plot, 0, stride, n - 1);
    segmentParameters(how, SearchMode::Plot, kAreaPlotTolerance, StartOnTarget::WhenSolved,
                      scratch.batch, a.searches.data(), positions, a.parameter.data());
    // An edge on a crossing is the start of its segment, or the end of the last one
    // (the far border). The roots of the cubic leave a root of 0 unwritten, and the
    // real part of the other two, a complex pair, may lie in [0, 1] and be taken for
    // it; a root of 1 may come out just past 1 and count as none.
    for (int e = 0; e < positions; ++e) {
        const int start = stride * (a.segment[e] + 1);
        if (plot[start] == static_cast<float>(e)) a.parameter[e] = 0.0f;
        if (plot[start + stride] == static_cast<float>(e)) a.parameter[e] = 1.0f;
    }
}

// The parameter in [0, 1] at which a crossing-number segment (rising from its start
// to its end) reaches u, or -1 for none: outright where the segment is straight
// (evenly spaced numbers: every segment but the first and the last), else by Newton's
// method kept inside a shrinking bracket, in double.
float crossingNumberParameter(const CatmullRomCoefficients& c, float u) {
    const double c0 = c.c0, c1 = c.c1, c2 = c.c2, c3 = c.c3;
    const auto valueAt = [&](double t) { return ((c3 * t + c2) * t + c1) * t + c0; };
    if (!(u >= valueAt(0.0) && u <= valueAt(1.0))) return -1.0f;  // also NaN
    if (c2 == 0.0 && c3 == 0.0) return c1 > 0.0 ? static_cast<float>((u - c0) / c1) : 0.0f;
    double lo = 0.0, hi = 1.0, t = 0.5;
    for (int step = 0; step < 60; ++step) {
        const double off = valueAt(t) - u;
        if (off == 0.0) break;
        (off < 0.0 ? lo : hi) = t;
        const double slope = (3.0 * c3 * t + 2.0 * c2) * t + c1;
        double next = t - off / slope;
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);  // also NaN
        if (std::fabs(next - t) < 1e-12) {
            t = next;
            break;
        }
        t = next;
    }
    return static_cast<float>(t);
}

// Levels 2 and 3, one picture's source plot: the source position of every edge from
// what readMorphPlot found. Level 2 reads the source plot at the same segment and
// parameter; level 3 finds where the source plot's crossing number is u (segment
// trunc(u)) and reads its value there. A search that failed leaves the edge in its
// own place.
void sourceEdges(WarpScratch& scratch, const LineLists& lists, int level, int n, int positions,
                 float* edges) {
    AreaLineScratch& a = scratch.area;
    const int stride = plotStride(level);
    PlotCoefficients values;
    plotSegments(values.data(), lists.sourcePlot, 0, stride, n - 1);
    if (level != kQualityPrecise) {
        segmentValues(values.data(), a.segment.data(), a.parameter.data(), positions, edges);
        for (int e = 0; e < positions; ++e)
            if (a.parameter[e] == -1.0f || std::isnan(edges[e])) edges[e] = static_cast<float>(e);
        return;
    }
    // The crossing u at the edge is the morph plot's crossing number at parameter t of
    // segment s (s itself where the search failed), and the source position the source
    // plot's value where its crossing number is u. The crossing numbers of both plots
    // are built from n alone, so they agree: the source plot has crossing number u at
    // the same parameter of the same segment (t, or 0 for s), and that is where its
    // value is read. Should they ever differ, u is read and inverted.
    bool sameNumbers = true;
    for (int k = 0; k < n + 2; ++k)
        sameNumbers &= std::bit_cast<uint32_t>(lists.sourcePlot[2 * k + 1]) ==
                       std::bit_cast<uint32_t>(lists.morphPlot[2 * k + 1]);
    if (sameNumbers) {
        for (int e = 0; e < positions; ++e) {
            a.sourceSegment[e] = a.segment[e];
            a.sourceParameter[e] = a.parameter[e] == -1.0f ? 0.0f : a.parameter[e];
        }
    } else {
        PlotCoefficients morphNumbers, numbers;
        plotSegments(morphNumbers.data(), lists.morphPlot, 1, 2, n - 1);
        plotSegments(numbers.data(), lists.sourcePlot, 1, 2, n - 1);
        segmentValues(morphNumbers.data(), a.segment.data(), a.parameter.data(), positions,
                      a.crossingNumber.data());
        for (int e = 0; e < positions; ++e) {
            const int s = a.segment[e];
            const float u = a.parameter[e] == -1.0f ? static_cast<float>(s) : a.crossingNumber[e];
            const int i = std::isnan(u) ? s : truncInto(u, 0, n - 2);
            a.sourceSegment[e] = i;
            a.sourceParameter[e] = crossingNumberParameter(numbers[i], u);
        }
    }
    segmentValues(values.data(), a.sourceSegment.data(), a.sourceParameter.data(), positions,
                  edges);
    for (int e = 0; e < positions; ++e)
        if (a.sourceParameter[e] == -1.0f || std::isnan(edges[e]))
            edges[e] = static_cast<float>(e);
}

// Two pictures' level 2 and 3 readings of the morph plot agree when their morph
// plots were built from the same entries with the same n.
bool sameMorphCrossings(const LineLists& a, int na, const LineLists& b, int nb) {
    if (na != nb) return false;
    na = std::clamp(na, 0, kCrossingListSize);
    for (int k = 0; k < na; ++k)
        if (std::bit_cast<uint32_t>(a.morphCrossings[k]) != std::bit_cast<uint32_t>(b.morphCrossings[k]))
            return false;
    return true;
}

bool areaLevel(int level) {
    return level == kQualityLinear || level == kQualitySimple || level == kQualityPrecise;
}

// `count` samples of the blend of view 3 from two lines of 16-bit samples: (1 - t) L
// + t R in levels, rounded to the nearest (halves up), kept within a byte. Float
// operations in the same order in every lane: the same bytes with every
// instruction set.
[[gnu::always_inline]] inline void blendSamples(const uint16_t* left, const uint16_t* right,
                                                int count, float keep, float t, uint8_t* out) {
    for (int k = 0; k < count; ++k) {
        float v = (static_cast<float>(left[k]) * keep + static_cast<float>(right[k]) * t) *
                      (1.0f / 256.0f) +
                  0.5f;
        v = v < 255.0f ? v : 255.0f;
        v = v > 0.0f ? v : 0.0f;
        out[k] = static_cast<uint8_t>(static_cast<int>(v));
    }
}

}  // namespace

// Rows the row pass samples before it puts them into the tiles: each tile then takes
// this many rows as one stretch of memory (a tile's rows are a page or more apart
// from the next tile's, so single rows would touch a new page every 96 bytes).
constexpr int kRowsAtOnce = 4;

void sizeAreaScratch(AreaLineScratch& area, const WarpGrid& grid) {
    const size_t positions = static_cast<size_t>(longestLine(grid)) + 1;
    const size_t block = static_cast<size_t>(kAreaColumnBlock) * grid.height * 3;
    const auto atLeast = [](auto& vector, size_t size) {
        if (vector.size() < size) vector.resize(size);
    };
    for (int j = 0; j < kPicturesAtOnce; ++j) {
        atLeast(area.edges[j], positions);
        atLeast(area.sampled[j], block);
    }
    atLeast(area.row, static_cast<size_t>(3) * grid.width * kRowsAtOnce * kPicturesAtOnce);
    atLeast(area.segment, positions);
    atLeast(area.sourceSegment, positions);
    atLeast(area.parameter, positions);
    atLeast(area.crossingNumber, positions);
    atLeast(area.sourceParameter, positions);
    atLeast(area.searches, positions);
}

void areaLineEdges(WarpScratch& scratch, const WarpJob* jobs, int count, ScanPass pass,
                   const int* n) {
    const bool row = pass == ScanPass::Row;
    const int pixels = row ? jobs[0].grid.width : jobs[0].grid.height;
    const int level = jobs[0].level;
    for (int j = 0; j < count; ++j) {
        const WarpJob& job = jobs[j];
        LineLists& lists = scratch.lists[j];
        float* edges = scratch.area.edges[j].data();
        if (level == kQualityLinear) {
            linearEdges(lists, n[j], lineScaleOf(job, pass), pixels, edges);
            continue;
        }
        buildCurvilinearPlots(lists, pass, level, n[j], row ? job.sourceLeft : 0,
                              row ? job.morphLeft : 0, job.grid);
        const int entries = std::clamp(n[j], 2, level == kQualityPrecise
                                                    ? kCrossingListSize / 2 - 2
                                                    : kCrossingListSize - 2);
        if (j == 0 || job.how != jobs[0].how ||
            !sameMorphCrossings(scratch.lists[0], n[0], lists, n[j]))
            readMorphPlot(scratch, lists, level, job.how, entries, pixels + 1);
        sourceEdges(scratch, lists, level, entries, pixels + 1, edges);
    }
}

// Where pixel `column` of row `row` of a row pass starts (morph.h: tiles of
// kAreaTileColumns columns); a tile's rows are kAreaTileRow samples apart.
constexpr ptrdiff_t kAreaTileRow = 3 * kAreaTileColumns;
inline size_t tileOffset(int row, int column, int height) {
    const size_t tile = static_cast<size_t>(column / kAreaTileColumns);
    return (tile * height + row) * kAreaTileRow + 3 * (column % kAreaTileColumns);
}

void areaWarpRows(const WarpJob* jobs, int count, WarpScratch& scratch, int first, int end) {
    count = std::clamp(count, 1, kPicturesAtOnce);
    if (!areaLevel(jobs[0].level)) return;
    const int width = jobs[0].grid.width, height = jobs[0].grid.height;
    const size_t rowSamples = static_cast<size_t>(3) * width;
    uint16_t* sampled = scratch.area.row.data();
    int n[kPicturesAtOnce];
    for (int chunk = first; chunk < end; chunk += kMaxLinesAtOnce) {
        const int lines = std::min(kMaxLinesAtOnce, end - chunk);
        findLineCrossings(scratch, jobs, count, ScanPass::Row, chunk, chunk + lines);
        for (int group = chunk; group < chunk + lines; group += kRowsAtOnce) {
            const int rows = std::min(kRowsAtOnce, chunk + lines - group);
            // Row r of picture j at sampled + (j * kRowsAtOnce + r - group) * rowSamples.
            for (int r = group; r < group + rows; ++r) {
                listLineCrossings(scratch, jobs, count, ScanPass::Row, r, r - chunk, n);
                areaLineEdges(scratch, jobs, count, ScanPass::Row, n);
                for (int j = 0; j < count; ++j)
                    areaSampleLine(jobs[j].input + r * rowSamples, 3, width,
                                   scratch.area.edges[j].data(), width,
                                   sampled + (j * kRowsAtOnce + r - group) * rowSamples, 3,
                                   scratch.area.kernel);
            }
            // Into the tiles, the last one perhaps in part.
            for (int j = 0; j < count; ++j) {
                const uint16_t* from = sampled + j * kRowsAtOnce * rowSamples;
                uint16_t* to = jobs[j].areaRowPass + tileOffset(group, 0, height);
                const ptrdiff_t tileStride = static_cast<ptrdiff_t>(height) * kAreaTileRow;
                for (int c = 0; c < width; c += kAreaTileColumns, to += tileStride) {
                    const int samples = 3 * std::min(kAreaTileColumns, width - c);
                    for (int g = 0; g < rows; ++g)
                        std::memcpy(to + g * kAreaTileRow, from + g * rowSamples + 3 * c,
                                    sizeof(uint16_t) * samples);
                }
            }
        }
    }
    scratch.rowRecordCount = scratch.recordedCount;
}

// Columns are sampled kAreaColumnBlock at a time, each down its tile of the row pass
// (one stretch of memory, where a column of a picture would touch a new cache line
// at every pixel and a new page every few rows): views 1 and 2 straight into the
// picture; view 3 into a tile of 16-bit samples per warp, blended into the picture
// row by row.
void areaWarpColumns(const WarpJob* jobs, int count, float morphT, uint8_t* picture,
                     WarpScratch& scratch, int first, int end) {
    count = std::clamp(count, 1, kPicturesAtOnce);
    if (!areaLevel(jobs[0].level)) return;
    AreaLineScratch& a = scratch.area;
    const int width = jobs[0].grid.width, height = jobs[0].grid.height;
    const ptrdiff_t rowSamples = static_cast<ptrdiff_t>(3) * width;
    const float t = morphT, keep = 1.0f - morphT;
    int n[kPicturesAtOnce];
    for (int chunk = first; chunk < end; chunk += kMaxLinesAtOnce) {
        const int chunkEnd = std::min(chunk + kMaxLinesAtOnce, end);
        findLineCrossings(scratch, jobs, count, ScanPass::Column, chunk, chunkEnd);
        for (int block = chunk; block < chunkEnd; block += kAreaColumnBlock) {
            const int columns = std::min(kAreaColumnBlock, chunkEnd - block);
            for (int c = block; c < block + columns; ++c) {
                listLineCrossings(scratch, jobs, count, ScanPass::Column, c, c - chunk, n);
                areaLineEdges(scratch, jobs, count, ScanPass::Column, n);
                for (int j = 0; j < count; ++j) {
                    const uint16_t* source = jobs[j].areaRowPass + tileOffset(0, c, height);
                    if (count == kPicturesAtOnce)
                        areaSampleLine(source, kAreaTileRow, height, a.edges[j].data(), height,
                                       a.sampled[j].data() + 3 * (c - block), kAreaTileRow,
                                       a.kernel);
                    else
                        areaSampleLine(source, kAreaTileRow, height, a.edges[j].data(), height,
                                       picture + 3 * c, rowSamples, a.kernel);
                }
            }
            if (count != kPicturesAtOnce) continue;
            const int samples = 3 * columns;
            withInstructionSet([&](auto) __attribute__((always_inline)) {
                for (int y = 0; y < height; ++y)
                    blendSamples(a.sampled[0].data() + y * kAreaTileRow,
                                 a.sampled[1].data() + y * kAreaTileRow, samples, keep, t,
                                 picture + y * rowSamples + 3 * block);
            });
        }
    }
}

}  // namespace mw
