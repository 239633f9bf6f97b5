// Proposing a net from two faces: the landmarks of the face on a 12-megapixel photo
// (a portrait enlarged to 3200 x 3750, decoded already), and both nets built from
// two landmark sets. The model is loaded once, before the runs; the whole command,
// the model's loading and the photos' decoding included, is timed from outside
// (tools/propose-net on two 12-megapixel photos).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "faces/faces.h"
#include "panels/panels.h"

namespace {

const std::string kPhotos = std::string(WORKSTATION_SOURCE_DIR) + "/tests/data/faces/";

// A photo's pixels enlarged (nearest pixel) to width x height.
std::vector<uint8_t> enlarged(const char* name, int width, int height) {
    std::vector<uint8_t> bytes;
    mw::DecodedPicture p;
    const std::string path = kPhotos + name;
    if (!mw::readPictureFile(path.c_str(), bytes).empty() ||
        !mw::decodeFullPicture(bytes.data(), bytes.size(), p).empty())
        return {};
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* from = p.pixels.get() + 3 * (static_cast<size_t>(y * p.height / height) * p.width +
                                                        x * p.width / width);
            std::copy_n(from, 3, &rgb[3 * (static_cast<size_t>(y) * width + x)]);
        }
    return rgb;
}

void findFace12Megapixels(benchmark::State& state) {
    if (!mw::loadLandmarkModel().empty()) {
        state.SkipWithError("no landmark model");
        return;
    }
    const std::vector<uint8_t> rgb = enlarged("hopper.jpg", 3200, 3750);
    mw::PictureFace face;
    for (auto _ : state) {
        const bool found = mw::findFace(rgb.data(), 3200, 3750, face);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(findFace12Megapixels)->Unit(benchmark::kMillisecond);

void buildFaceNet(benchmark::State& state) {
    mw::PictureFace left, right;
    if (!mw::loadLandmarkModel().empty() ||
        !mw::findFaceInFile((kPhotos + "astronaut.jpg").c_str(), left).empty() ||
        !mw::findFaceInFile((kPhotos + "hopper-tilted.jpg").c_str(), right).empty()) {
        state.SkipWithError("no landmark model or photos");
        return;
    }
    for (auto _ : state) {
        mw::NetFile net;
        const std::string reason = mw::buildFaceNet(left, right, net);
        benchmark::DoNotOptimize(reason);
    }
}
BENCHMARK(buildFaceNet)->Unit(benchmark::kMillisecond);

}  // namespace
