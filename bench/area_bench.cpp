// area_bench.cpp -- area sampling alone: one line of a frame's size through a warp's
// map, as a row (bytes into 16-bit samples) and as a column (16-bit samples down a
// column into bytes), beside picking the nearest pixel; and a 12-megapixel picture
// brought to 1920 x 1080 by area averaging and by picking pixels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "morph/area.h"
#include "panels/panels.h"

namespace {

using namespace mw;

enum Map { kIdentity, kWarp, kShrinkBy3 };

// The edges of `count` output pixels over a source line: the identity; a warp like
// the benchmark net's (the scale swinging between 0.7 and 1.4 along the line); or a
// line three times longer shrunk onto it.
std::vector<float> edgesOf(Map map, int count, int& sourceLength) {
    std::vector<float> edges(count + 1);
    sourceLength = map == kShrinkBy3 ? 3 * count : count;
    for (int k = 0; k <= count; ++k) {
        const double x = static_cast<double>(k) / count;
        double at = x;
        if (map == kWarp) at = x + 0.35 / (2 * M_PI * 4) * std::sin(2 * M_PI * 4 * x);
        edges[k] = static_cast<float>(at * sourceLength);
    }
    return edges;
}

const char* mapName(Map map) {
    return map == kIdentity ? "identity" : map == kWarp ? "warp" : "shrink3";
}

template <typename Sample>
std::vector<Sample> noise(size_t size, int top) {
    std::vector<Sample> v(size);
    uint32_t x = 12345;
    for (auto& s : v) {
        x = x * 1664525u + 1013904223u;
        s = static_cast<Sample>((x >> 8) % (top + 1));
    }
    return v;
}

// One row: bytes of a picture row into the 16-bit samples of the row pass.
void rowBench(benchmark::State& bench, int length, Map map) {
    int sourceLength = 0;
    const std::vector<float> edges = edgesOf(map, length, sourceLength);
    const auto source = noise<uint8_t>(static_cast<size_t>(sourceLength) * 3, 255);
    std::vector<uint16_t> out(static_cast<size_t>(length) * 3);
    AreaScratch scratch;
    for (auto _ : bench) {
        areaSampleLine(source.data(), 3, sourceLength, edges.data(), length, out.data(), 3, scratch);
        benchmark::DoNotOptimize(out.data());
    }
}

// One column of a frame `across` columns wide: 16-bit samples down the column into
// the bytes of the warped picture's column (strided both ways).
void columnBench(benchmark::State& bench, int length, Map map, int across) {
    int sourceLength = 0;
    const std::vector<float> edges = edgesOf(map, length, sourceLength);
    const ptrdiff_t stride = static_cast<ptrdiff_t>(3) * across;
    const auto source = noise<uint16_t>(static_cast<size_t>(sourceLength) * stride, 65280);
    std::vector<uint8_t> out(static_cast<size_t>(length) * stride);
    AreaScratch scratch;
    int column = 0;
    for (auto _ : bench) {
        areaSampleLine(source.data() + 3 * column, stride, sourceLength, edges.data(), length,
                       out.data() + 3 * column, stride, scratch);
        benchmark::DoNotOptimize(out.data());
        column = (column + 1) % across;
    }
}

// Today's row: the nearest pixel of each output pixel's start, bytes into 32-bit
// integers, for comparison.
void nearestRowBench(benchmark::State& bench, int length, Map map) {
    int sourceLength = 0;
    const std::vector<float> edges = edgesOf(map, length, sourceLength);
    const auto source = noise<uint8_t>(static_cast<size_t>(sourceLength) * 3, 255);
    std::vector<int32_t> out(static_cast<size_t>(length) * 3);
    for (auto _ : bench) {
        for (int k = 0; k < length; ++k) {
            const uint8_t* pixel = source.data() + 3 * static_cast<int>(edges[k]);
            out[3 * k] = pixel[0];
            out[3 * k + 1] = pixel[1];
            out[3 * k + 2] = pixel[2];
        }
        benchmark::DoNotOptimize(out.data());
    }
}

// A 4000 x 3000 picture onto 1920 x 1080, turned upright by `orientation`.
void pictureBench(benchmark::State& bench, bool average, int orientation) {
    constexpr int kWidth = 4000, kHeight = 3000, kOutWidth = 1920, kOutHeight = 1080;
    const auto picture = noise<uint8_t>(static_cast<size_t>(kWidth) * kHeight * 3, 255);
    std::vector<uint8_t> out(static_cast<size_t>(kOutWidth) * kOutHeight * 3);
    for (auto _ : bench) {
        if (average)
            averagePictureTo(picture.data(), kWidth, kHeight, orientation, out.data(), kOutWidth,
                             kOutHeight);
        else
            resamplePictureTo(picture.data(), kWidth, kHeight, orientation, out.data(), kOutWidth,
                              kOutHeight);
        benchmark::DoNotOptimize(out.data());
    }
}

bool registerAll() {
    for (int length : {1920, 1080}) {
        for (Map map : {kIdentity, kWarp, kShrinkBy3}) {
            const std::string tail = std::to_string(length) + "/" + mapName(map);
            benchmark::RegisterBenchmark(("area/row/" + tail).c_str(), rowBench, length, map)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("area/column/" + tail).c_str(), columnBench, length,
                                         map, length == 1080 ? 1920 : 1080)
                ->Unit(benchmark::kMicrosecond);
        }
        benchmark::RegisterBenchmark(("nearest/row/" + std::to_string(length) + "/warp").c_str(),
                                     nearestRowBench, length, kWarp)
            ->Unit(benchmark::kMicrosecond);
    }
    for (int orientation : {1, 6}) {
        const std::string tail = "4000x3000to1920x1080/orientation" + std::to_string(orientation);
        benchmark::RegisterBenchmark(("picture/average/" + tail).c_str(), pictureBench, true,
                                     orientation)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("picture/nearest/" + tail).c_str(), pictureBench, false,
                                     orientation)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}

const bool registered = registerAll();

}  // namespace
