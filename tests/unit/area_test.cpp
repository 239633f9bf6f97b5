// Area sampling of a line, and pictures brought to another size by it: shrinking
// averages, a sharp edge lands at its sub-pixel place, the identity gives the
// picture back, and every output is the average over its interval on every
// instruction set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "curvemath/instruction_set.h"
#include "morph/area.h"
#include "panels/panels.h"

namespace mw {
namespace {

// A line's pixels, three samples each, from one value per pixel and channel.
std::vector<uint8_t> lineOf(const std::vector<int>& red, const std::vector<int>& green,
                            const std::vector<int>& blue) {
    std::vector<uint8_t> line;
    for (size_t i = 0; i < red.size(); ++i)
        line.insert(line.end(), {static_cast<uint8_t>(red[i]), static_cast<uint8_t>(green[i]),
                                 static_cast<uint8_t>(blue[i])});
    return line;
}

// Shrunk by 2, output k is the mean of pixels 2k and 2k + 1, halves rounded up in
// bytes and kept in 16-bit samples; the same for a line read down a column.
TEST(AreaSamplingTest, LineShrunkByTwoAveragesPairs) {
    const std::vector<uint8_t> line =
        lineOf({0, 255, 10, 13, 200, 201, 7, 7}, {255, 255, 0, 1, 99, 100, 3, 250},
               {1, 2, 3, 4, 5, 6, 7, 8});
    std::vector<float> edges(5);
    uniformEdges(8, 4, edges.data());
    AreaScratch scratch;
    std::vector<uint8_t> bytes(12);
    std::vector<uint16_t> fine(12);
    areaSampleLine(line.data(), 3, 8, edges.data(), 4, bytes.data(), 3, scratch);
    areaSampleLine(line.data(), 3, 8, edges.data(), 4, fine.data(), 3, scratch);
    // The same line as the middle column of a picture three pixels wide.
    std::vector<uint8_t> picture(8 * 9, 77);
    for (int i = 0; i < 8; ++i)
        std::copy_n(line.begin() + 3 * i, 3, picture.begin() + 9 * i + 3);
    std::vector<uint8_t> column(4 * 9, 0);
    areaSampleLine(picture.data() + 3, 9, 8, edges.data(), 4, column.data() + 3, 9, scratch);
    for (int k = 0; k < 4; ++k) {
        for (int ch = 0; ch < 3; ++ch) {
            SCOPED_TRACE(testing::Message() << "pixel " << k << " channel " << ch);
            const int sum = line[6 * k + ch] + line[6 * k + 3 + ch];
            EXPECT_EQ(bytes[3 * k + ch], (sum + 1) / 2);
            EXPECT_EQ(fine[3 * k + ch], sum * 128);
            EXPECT_EQ(column[9 * k + 3 + ch], (sum + 1) / 2);
            EXPECT_EQ(column[9 * k + ch], 0);  // the neighbours stay as they were
        }
    }
}

// A dark half and a bright half (red rises, green falls, blue stays), meeting at
// source position 10. Stretched by 2.5 from output position 3.3 on, the edge lands
// at output position 28.3 and the pixels over it step through the line read
// linearly between pixel centres. Shrunk by 1.6 from source position 0.3 on,
// output pixel 6 covers source 9.9 .. 11.5: a tenth of a pixel dark, one and a
// half bright.
TEST(AreaSamplingTest, SharpEdgeLandsAtItsSubPixelPositionPartlyCovered) {
    std::vector<int> rising(20, 10), falling(20, 250), steady(20, 99);
    for (int i = 10; i < 20; ++i) rising[i] = 250, falling[i] = 10;
    const std::vector<uint8_t> line = lineOf(rising, falling, steady);
    struct Case {
        const char* map;
        float scale, offset;  // source position = (output position - offset) / scale
        int first;            // the output pixel expected[0] is
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"stretched by 2.5", 2.5f, 3.3f, 26, {10, 53, 149, 245, 250}},
        {"shrunk by 1.6", 1.0f / 1.6f, -0.3f / 1.6f, 5, {10, 235, 250}},
    };
    AreaScratch scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        const int count = c.first + static_cast<int>(c.expected.size());
        std::vector<float> edges(count + 1);
        for (int k = 0; k <= count; ++k)
            edges[k] = static_cast<float>((k - static_cast<double>(c.offset)) / c.scale);
        std::vector<uint8_t> out(3 * count);
        areaSampleLine(line.data(), 3, 20, edges.data(), count, out.data(), 3, scratch);
        for (size_t j = 0; j < c.expected.size(); ++j) {
            SCOPED_TRACE(testing::Message() << "output pixel " << c.first + j);
            const size_t at = 3 * (c.first + j);
            EXPECT_EQ(out[at], c.expected[j]);
            EXPECT_EQ(out[at + 1], 260 - c.expected[j]);
            EXPECT_EQ(out[at + 2], 99);
        }
    }
}

// The average of a line of bytes over [a, b] as area.h defines it, pixel by
// pixel in double: clamp to edge, one pixel's width at least, either order.
double averageOver(const std::vector<uint8_t>& line, int ch, double a, double b) {
    const int n = static_cast<int>(line.size() / 3);
    const double far = kAreaFar;
    const auto limit = [&](double x) { return std::isnan(x) ? -far : std::clamp(x, -far, n + far); };
    double lo = std::min(limit(a), limit(b)), hi = std::max(limit(a), limit(b));
    if (hi - lo < 1.0) {
        const double middle = (lo + hi) / 2;
        lo = middle - 0.5;
        hi = middle + 0.5;
    }
    double sum = (std::min(hi, 0.0) - std::min(lo, 0.0)) * line[ch] +
                 (std::max(hi, 1.0 * n) - std::max(lo, 1.0 * n)) * line[3 * (n - 1) + ch];
    for (int i = 0; i < n; ++i)
        sum += std::max(0.0, std::min(hi, i + 1.0) - std::max(lo, 1.0 * i)) * line[3 * i + ch];
    return sum / (hi - lo);
}

// A line of 37 pixels through a map that shrinks, stretches, folds back, leaves
// the line on both sides, runs far off and meets a NaN: every output is the
// average over its interval rounded to the nearest sample, and the same bits with
// every instruction set.
TEST(AreaSamplingTest, EveryOutputIsTheAverageOverItsIntervalOnEverySet) {
    std::vector<int> red, green, blue;
    for (int i = 0; i < 37; ++i) {
        red.push_back((i * 97 + 13) % 256);
        green.push_back((i * i * 31) % 256);
        blue.push_back(i % 2 ? 255 : 0);
    }
    const std::vector<uint8_t> line = lineOf(red, green, blue);
    std::vector<float> edges = {-3.0f, -1.25f, 0.0f, 0.4f, 2.9f, 7.125f, 7.5f, 7.75f, 10.0f,
                                9.2f,  6.0f,   6.0f, 15.3f, 36.6f, 37.0f, 38.5f, 41.0f};
    edges.insert(edges.end(), {1e9f, 20.0f, std::numeric_limits<float>::quiet_NaN(), 12.0f});
    const int count = static_cast<int>(edges.size()) - 1;
    std::vector<uint16_t> first;
    for (InstructionSet widest : kInstructionSets) {
        limitInstructionSet(widest);
        SCOPED_TRACE(instructionSetName(instructionSetInUse()));
        AreaScratch scratch;
        std::vector<uint16_t> out(3 * count);
        areaSampleLine(line.data(), 3, 37, edges.data(), count, out.data(), 3, scratch);
        if (first.empty()) first = out;
        EXPECT_EQ(out, first);
        for (int k = 0; k < count; ++k) {
            for (int ch = 0; ch < 3; ++ch) {
                SCOPED_TRACE(testing::Message() << "pixel " << k << " channel " << ch);
                EXPECT_NEAR(out[3 * k + ch], 256 * averageOver(line, ch, edges[k], edges[k + 1]),
                            0.5 + 1e-2);
            }
        }
    }
    limitInstructionSet(InstructionSet::Avx512);
}

// Lines long enough for several blocks of output pixels, through maps that keep
// every interval within three source pixels, fold back, shrink by 3 and by 20, and
// leave the line: rows of bytes, columns read down a stride, a line read backwards,
// into bytes and 16-bit samples; every instruction set gives the same bits.
template <typename Source, typename Out>
std::vector<Out> sampledOnEverySet(const std::vector<Source>& samples, ptrdiff_t stride, int length,
                                   const std::vector<float>& edges, ptrdiff_t outStride) {
    const int count = static_cast<int>(edges.size()) - 1;
    const Source* source = stride < 0 ? samples.data() + (length - 1) * -stride : samples.data();
    std::vector<Out> first;
    for (InstructionSet widest : kInstructionSets) {
        limitInstructionSet(widest);
        SCOPED_TRACE(instructionSetName(instructionSetInUse()));
        AreaScratch scratch;
        std::vector<Out> out(count * outStride, 7);
        areaSampleLine(source, stride, length, edges.data(), count, out.data(), outStride, scratch);
        if (first.empty()) first = out;
        EXPECT_EQ(out, first);
    }
    limitInstructionSet(InstructionSet::Avx512);
    return first;
}

TEST(AreaSamplingTest, LongLinesGiveTheSameBitsOnEverySet) {
    constexpr int kLength = 700, kCount = 301;  // a block and a vector partly filled
    uint32_t seed = 12345;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    std::vector<uint8_t> bytes(16 * 3 * kLength);
    std::vector<uint16_t> fine(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(next() >> 24);
        fine[i] = static_cast<uint16_t>(next() >> 16 & 0xFFFF) % 65281;
    }
    struct Map {
        const char* name;
        double (*at)(int k);
    };
    const Map maps[] = {
        {"stretched, shrunk by up to 3.75 and folded back",
         [](int k) { return 0.3 + 1.25 * k - 100 * std::cos(k / 40.0); }},
        {"folding back", [](int k) { return 300 + 120 * std::sin(k / 23.0) + 0.2 * k; }},
        {"shrunk by 3, then by 20",
         [](int k) { return k < 150 ? 3.0 * k : 450 + 20.0 * (k - 150); }},
        {"off both ends", [](int k) { return -40 + 2.6 * k; }},
        {"stretched by 1.3 from before the start", [](int k) { return k / 1.3 - 0.2; }},
    };
    for (const Map& map : maps) {
        SCOPED_TRACE(map.name);
        std::vector<float> edges(kCount + 1);
        for (int k = 0; k <= kCount; ++k) edges[k] = static_cast<float>(map.at(k));
        for (ptrdiff_t stride : {ptrdiff_t{3}, ptrdiff_t{48}, ptrdiff_t{-3}}) {
            SCOPED_TRACE(testing::Message() << "stride " << stride);
            sampledOnEverySet<uint8_t, uint16_t>(bytes, stride, kLength, edges, 3);
            sampledOnEverySet<uint8_t, uint8_t>(bytes, stride, kLength, edges, 48);
            sampledOnEverySet<uint16_t, uint8_t>(fine, stride, kLength, edges, 3);
            sampledOnEverySet<uint16_t, uint16_t>(fine, stride, kLength, edges, 48);
        }
    }
    // Shrunk by 1 to 2 up to the line's end: no interval leaves it, but a block
    // partly filled is read as if it went on at the last edge (where a pixel would
    // leave the line), and so takes the sums, whose rounding differs from the
    // weights' in the last bit now and then.
    for (int step = 0; step < 100; ++step) {
        SCOPED_TRACE(testing::Message() << "shrunk by " << 1.0 + step / 100.0 << " up to the end");
        std::vector<float> edges(kCount + 1);
        for (int k = 0; k <= kCount; ++k)
            edges[k] = static_cast<float>(kLength - (1.0 + step / 100.0) * (kCount - k));
        sampledOnEverySet<uint16_t, uint16_t>(fine, 3, kLength, edges, 3);
    }
}

// A picture whose every pixel holds its coordinates (red the column, green the
// row, blue both) through the identity map, rows into 16-bit samples and columns
// back into bytes, comes back exactly; averaged onto another size, a picture turned
// by its orientation is the picture turned first.
TEST(AreaSamplingTest, CodedPictureComesBackThroughTheIdentityAndTurnsUpright) {
    constexpr int kWidth = 6, kHeight = 5;  // small and lopsided: swaps show
    std::vector<uint8_t> picture;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            picture.insert(picture.end(), {static_cast<uint8_t>(40 * x + 3),
                                           static_cast<uint8_t>(50 * y + 1),
                                           static_cast<uint8_t>(16 * x + y)});
    AreaScratch scratch;
    std::vector<float> edges(kWidth + 1);
    uniformEdges(kWidth, kWidth, edges.data());
    std::vector<uint16_t> rows(picture.size());
    for (int y = 0; y < kHeight; ++y)
        areaSampleLine(picture.data() + y * kWidth * 3, 3, kWidth, edges.data(), kWidth,
                       rows.data() + y * kWidth * 3, 3, scratch);
    uniformEdges(kHeight, kHeight, edges.data());
    std::vector<uint8_t> back(picture.size());
    for (int x = 0; x < kWidth; ++x)
        areaSampleLine(rows.data() + x * 3, kWidth * 3, kHeight, edges.data(), kHeight,
                       back.data() + x * 3, kWidth * 3, scratch);
    EXPECT_EQ(back, picture);

    // Turned by its orientation: the same as turning the picture first (the
    // upright copy by picking pixels at its own size, its rows top first again).
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(testing::Message() << "orientation " << orientation);
        const bool transposed = orientation >= 5;
        const int w = transposed ? kHeight : kWidth, h = transposed ? kWidth : kHeight;
        std::vector<uint8_t> bottomUp(picture.size()), upright(picture.size());
        resamplePictureTo(picture.data(), kWidth, kHeight, orientation, bottomUp.data(), w, h);
        for (int y = 0; y < h; ++y)
            std::copy_n(bottomUp.begin() + (h - 1 - y) * w * 3, w * 3, upright.begin() + y * w * 3);
        std::vector<uint8_t> turned(4 * 3 * 3), first(4 * 3 * 3);
        averagePictureTo(picture.data(), kWidth, kHeight, orientation, turned.data(), 4, 3);
        averagePictureTo(upright.data(), w, h, 1, first.data(), 4, 3);
        EXPECT_EQ(turned, first);
    }
}

// A picture halved both ways: each output pixel is the mean of its 2 x 2 block,
// rounded to the nearest level (rows bottom-up in the output).
TEST(AreaSamplingTest, PictureHalvedAveragesBlocks) {
    constexpr int kWidth = 4, kHeight = 6;
    std::vector<uint8_t> picture(kWidth * kHeight * 3);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 37 % 251);
    std::vector<uint8_t> out(kWidth / 2 * kHeight / 2 * 3);
    averagePictureTo(picture.data(), kWidth, kHeight, 1, out.data(), kWidth / 2, kHeight / 2);
    const auto at = [&](int x, int y, int ch) { return picture[(y * kWidth + x) * 3 + ch]; };
    for (int y = 0; y < kHeight / 2; ++y) {
        for (int x = 0; x < kWidth / 2; ++x) {
            for (int ch = 0; ch < 3; ++ch) {
                const int sum = at(2 * x, 2 * y, ch) + at(2 * x + 1, 2 * y, ch) +
                                at(2 * x, 2 * y + 1, ch) + at(2 * x + 1, 2 * y + 1, ch);
                const int row = kHeight / 2 - 1 - y;  // bottom-up
                EXPECT_EQ(out[(row * kWidth / 2 + x) * 3 + ch], (sum + 2) / 4)
                    << x << ", " << y << " channel " << ch;
            }
        }
    }
}

}  // namespace
}  // namespace mw
