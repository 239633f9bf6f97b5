// area.h -- area sampling of one line of RGB pixels: every output pixel is the
// average of the source line over the interval of source positions that the map
// puts under it. The renderer's warp passes (a row, then a column) and the
// pictures brought to the frame's size both go through it.
//
// The source line. Pixel i covers the positions [i, i + 1) (its centre is i + 0.5)
// and is constant there; beyond the ends the line goes on with its end pixels
// (clamp to edge). Output pixel k covers source positions edges[k] .. edges[k + 1]:
// - where that interval is at least one source pixel wide (the map shrinks, or
//   keeps the size), the output is the exact average of the line over it: every
//   source pixel under the interval counts by the share of it that the interval
//   covers, and since neighbouring output pixels share their edge, none is skipped
//   or counted twice. Shrunk by 2, output k is the mean of pixels 2k and 2k + 1;
//   on the identity map (edges[k] = k) every pixel comes back as it was.
// - where it is narrower (the map stretches), the average is taken over one
//   source pixel's width about the interval's middle, which is the line read
//   linearly between pixel centres at that middle: a stretch interpolates
//   linearly, and a sharp edge lands where the map puts it, the output pixel over
//   it partly covered. The two rules agree at a width of one pixel.
// - where the map folds back (edges[k + 1] < edges[k]) the interval is the same
//   stretch of the line taken the other way round: the same average.
// - an interval partly or wholly outside the line averages the end pixels'
//   continuation; an edge further than kAreaFar pixels beyond an end (or NaN,
//   which counts as far before the start) is taken at kAreaFar.
//
// Samples and precision. A uint8_t sample is a level 0..255; a uint16_t sample is
// a level with 8 bits of fraction (level * 256, 0..65280), the intermediate that
// keeps the row pass's averages for the column pass. An interval that can touch at
// most three source pixels is read as their samples times float weights (its
// shares divided by its width); a wider one through sums of whole samples kept as
// 32-bit integers (exact for any line the program holds), its partial pixels'
// shares and the division by the width in float. An output is rounded to the
// nearest sample (halves up). Every sample's error is thus at most half a unit of
// its own type plus float rounding (below 1e-4 of a level): through a 16-bit
// intermediate a two-pass result is within 0.51 of a level of the exact average,
// and on the identity map it is exact. The arithmetic is the same operations in
// the same order whatever the instruction set: results are bit for bit the same
// with SSE2, AVX2 and AVX-512.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mw {

// Edges this far beyond the line's ends (in its pixels) are taken at this distance.
constexpr float kAreaFar = 65536.0f;

// One source pixel's entry in the table a line is sampled from: the sums of the
// samples before it, and its own samples (red, green, blue, unused).
struct alignas(32) AreaEntry {
    int32_t before[4];
    float value[4];
};

// The longest source line: the sums of its samples stay within 32-bit integers.
constexpr int kAreaLongestLine = 32768;

// What a thread samples lines in, grown as needed and kept for the next line: the
// table of the current source line (its length + 1 entries); with AVX-512 instead
// the line's samples as floats channel by channel (three planes, zeros past the
// end) and, where a block needs them, the sums of the samples before each pixel
// channel by channel.
struct AreaScratch {
    std::vector<AreaEntry> table;
    std::vector<float> planes;
    std::vector<int32_t> sums;
};

// Samples `count` output pixels from a source line of sourceLength pixels. Pixel i
// of the source starts at source[i * sourceStride] and output pixel k at
// out[k * outStride] (three samples each, red, green, blue; a stride is in samples
// and may be negative, so a line can be a row, a column, or run backwards).
// edges holds count + 1 positions in source pixels. A source line of no pixels
// gives black; of a longer line than kAreaLongestLine only that many pixels are read. The overloads differ only in their sample types (see above).
void areaSampleLine(const uint8_t* source, ptrdiff_t sourceStride, int sourceLength,
                    const float* edges, int count, uint16_t* out, ptrdiff_t outStride,
                    AreaScratch& scratch);
void areaSampleLine(const uint16_t* source, ptrdiff_t sourceStride, int sourceLength,
                    const float* edges, int count, uint8_t* out, ptrdiff_t outStride,
                    AreaScratch& scratch);
void areaSampleLine(const uint8_t* source, ptrdiff_t sourceStride, int sourceLength,
                    const float* edges, int count, uint8_t* out, ptrdiff_t outStride,
                    AreaScratch& scratch);
void areaSampleLine(const uint16_t* source, ptrdiff_t sourceStride, int sourceLength,
                    const float* edges, int count, uint16_t* out, ptrdiff_t outStride,
                    AreaScratch& scratch);

// The edges of a uniform map of a line of `from` pixels onto `to` pixels:
// edges[k] = k * from / to for k = 0 .. to, formed in double and rounded to float
// (whole numbers stay exact, so from == to is the identity).
void uniformEdges(int from, int to, float* edges);

}  // namespace mw
