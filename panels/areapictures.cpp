// areapictures.cpp -- a decoded picture brought to another size by area averaging,
// for the renderer's frames: each output pixel is the average of the picture over
// the area it covers (morph/area.h), rows first, then columns, through 16-bit
// samples.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "morph/area.h"
#include "panels/panels.h"

namespace mw {

namespace {

// Upright row r of a stored picture of width x height as a line of the stored
// pixels: where it starts and the step from one pixel to the next (in pixels).
struct StoredLine {
    ptrdiff_t start, step;
};

StoredLine uprightRow(int orientation, ptrdiff_t r, ptrdiff_t width, ptrdiff_t height) {
    const ptrdiff_t lastRow = height - 1, lastColumn = width - 1;
    switch (orientation) {
        case 2: return {r * width + lastColumn, -1};
        case 3: return {(lastRow - r) * width + lastColumn, -1};
        case 4: return {(lastRow - r) * width, 1};
        case 5: return {r, width};
        case 6: return {lastRow * width + r, -width};
        case 7: return {lastRow * width + lastColumn - r, -width};
        case 8: return {lastColumn - r, width};
        default: return {r * width, 1};
    }
}

}  // namespace

void averagePictureTo(const uint8_t* decoded, int width, int height, int orientation,
                      uint8_t* out, int outWidth, int outHeight) {
    const bool transposed = orientation >= 5 && orientation <= 8;
    const int shownWidth = transposed ? height : width;
    const int shownHeight = transposed ? width : height;
    // At its own size the average of each pixel is the pixel: copied, turned,
    // without the 16-bit rows (6 bytes a pixel) the averaging needs.
    if (shownWidth == outWidth && shownHeight == outHeight) {
        resamplePictureTo(decoded, width, height, orientation, out, outWidth, outHeight);
        return;
    }
    AreaScratch scratch;
    // The rows at the output's width, upright rows in order (top first), 16-bit.
    const ptrdiff_t middleRow = static_cast<ptrdiff_t>(3) * outWidth;
    std::vector<uint16_t> middle(static_cast<size_t>(middleRow) * shownHeight);
    std::vector<float> edges(static_cast<size_t>(std::max(outWidth, outHeight)) + 1);
    uniformEdges(shownWidth, outWidth, edges.data());
    for (int r = 0; r < shownHeight; ++r) {
        const StoredLine line = uprightRow(orientation, r, width, height);
        areaSampleLine(decoded + line.start * 3, line.step * 3, shownWidth, edges.data(),
                       outWidth, middle.data() + r * middleRow, 3, scratch);
    }
    // Columns, top first, into the output's rows bottom-up.
    uniformEdges(shownHeight, outHeight, edges.data());
    uint8_t* topRow = out + static_cast<ptrdiff_t>(outHeight - 1) * middleRow;
    for (int c = 0; c < outWidth; ++c)
        areaSampleLine(middle.data() + c * 3, middleRow, shownHeight, edges.data(), outHeight,
                       topRow + c * 3, -middleRow, scratch);
}

}  // namespace mw
