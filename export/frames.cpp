// frames.cpp -- the animation's frames as BMP files: the bytes of each file are
// made from frameImage, written under a temporary name, checked, synced and put
// under the frame's name only whole. During an animation the frame writer, a
// worker thread of its own, writes each frame while the next step composes.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "export/export.h"
#include "files/files.h"
#include "morph/workers.h"

namespace mw {

FrameBuffers frames;

namespace {

// The frame's file, as SOIL_save_image writes a BMP: a 14-byte file header and a
// 40-byte information header, then the rows bottom-up, each pixel blue, green,
// red. Rows of 768 bytes need no padding to a multiple of four.
constexpr int kHeaderBytes = 54;
constexpr int kInfoHeaderBytes = 40;
constexpr int kBitsPerPixel = 24;
constexpr size_t kFrameFileBytes = kHeaderBytes + kWorkBytes;  // 225,078
static_assert(kWorkRowBytes % 4 == 0);

std::array<uint8_t, kFrameFileBytes> frameFile;

void putLittleEndian(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// frameImage (top row first, RGB) into frameFile.
void encodeFrame() {
    uint8_t* h = frameFile.data();
    std::memset(h, 0, kHeaderBytes);
    h[0] = 'B';
    h[1] = 'M';
    putLittleEndian(h + 2, kFrameFileBytes, 4);
    putLittleEndian(h + 10, kHeaderBytes, 4);  // where the pixels start
    putLittleEndian(h + 14, kInfoHeaderBytes, 4);
    putLittleEndian(h + 18, kWorkWidth, 4);
    putLittleEndian(h + 22, kWorkHeight, 4);  // positive: the rows are bottom-up
    putLittleEndian(h + 26, 1, 2);            // one colour plane
    putLittleEndian(h + 28, kBitsPerPixel, 2);
    // No compression, no image size given, no resolution, no palette: zeros.
    for (int row = 0; row < kWorkHeight; ++row) {
        const uint8_t* from = frames.frameImage.data() + (kWorkHeight - 1 - row) * kWorkRowBytes;
        uint8_t* to = frameFile.data() + kHeaderBytes + row * kWorkRowBytes;
        for (int x = 0; x < kWorkRowBytes; x += 3) {
            to[x] = from[x + 2];
            to[x + 1] = from[x + 1];
            to[x + 2] = from[x];
        }
    }
}

// Writes frameImage, top row first, to `path`: under a temporary name beside it,
// renamed once whole. Failures leave nothing and are reported.
bool writeFrameImage(const char* path) {
    encodeFrame();
    const std::string reason = writeFileWhole(path, frameFile.data(), frameFile.size());
    if (reason.empty()) return true;
    std::fprintf(stderr, "cannot write frame %s: %s\n", path, reason.c_str());
    return false;
}

// The frame writer. While it writes, frameImage and writerPath are its own: the
// event thread waits for it before it touches either again.
Worker writer;
decltype(AnimationState::sequencePath) writerPath{};

void writeHandedFrame(const void*, int) {
    writeFrameImage(writerPath.data());
}

}  // namespace

// Widens every byte to an integer of sampleScratch (element k holds byte k), swaps
// integer rows k and 292 - k for k = 0..145 (the middle row 146 stays), and stores
// the low 8 bits into `to`. Nothing is written to `to` before all of `from` is read.
void reverseRows(const WorkImage& from, WorkImage& to) {
    auto& scratch = frames.sampleScratch;
    for (int k = 0; k < kWorkBytes; ++k) scratch[k] = from[k];
    constexpr int kSwappedRows = kWorkHeight / 2;  // 146
    for (int k = 0; k < kSwappedRows; ++k) {
        int32_t* low = &scratch[k * kWorkRowBytes];
        int32_t* high = &scratch[(kWorkHeight - 1 - k) * kWorkRowBytes];
        std::swap_ranges(low, low + kWorkRowBytes, high);
    }
    for (int k = 0; k < kWorkBytes; ++k) to[k] = static_cast<uint8_t>(scratch[k] & 0xFF);
}

void finishFrames() {
    waitForWorker(writer);
}

bool writeFrame(const char* path) {
    finishFrames();  // frameImage may still be the writer's
    // morphImage is bottom row first, the file's encoding starts from the top row.
    reverseRows(images.morphImage, frames.frameImage);
    return writeFrameImage(path);
}

void queueFrame(const char* path) {
    finishFrames();
    const size_t length = std::strlen(path);
    if (length >= writerPath.size() || !startWorkerThread(writer)) {
        writeFrame(path);
        return;
    }
    reverseRows(images.morphImage, frames.frameImage);
    std::memcpy(writerPath.data(), path, length + 1);
    handOver(writer, writeHandedFrame, nullptr, 0);
}

}  // namespace mw
