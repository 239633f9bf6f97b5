// landmarks.cpp -- the 68 landmarks of the largest face in a picture: dlib's HOG
// frontal face detector on a reduced grey copy, turned by up to 40 degrees when
// the upright search finds nothing, then the 68-point shape predictor on an
// upright chip of the face cut from the full-size picture.
#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_transforms.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "faces/faces.h"
#include "panels/panels.h"

namespace mw {

// dlib's frontal face detector as dlib serializes it (made by the build, see
// detector_blob.cpp).
extern const unsigned char kFrontalFaceDetector[];
extern const size_t kFrontalFaceDetectorBytes;

namespace {

// The detector and the predictor, loaded by the first loadLandmarkModel and kept
// for the rest of the process: loading takes most of a second.
struct LandmarkModel {
    bool loaded = false;
    std::string path;
    dlib::frontal_face_detector detector;
    dlib::shape_predictor predictor;
};

LandmarkModel& model() {
    static LandmarkModel m;
    return m;
}

using GreyImage = dlib::array2d<unsigned char>;

// The longer side of the copy faces are searched on, in pixels: a face of a fifth
// of the picture's width is then still well above the detector's 80-pixel window.
constexpr int kDetectSide = 1000;
constexpr int kDetectorWindow = 80;  // pixels: the smallest face the detector sees
// Turns tried, in degrees, when the upright copy shows no face; the detector
// itself finds faces within about 15 degrees of each.
constexpr std::array<double, 4> kTurns = {20, -20, 40, -40};
// The chip the predictor reads: the face's box is half its side, in the middle.
constexpr int kChipSide = 400;
constexpr int kChipBox = kChipSide / 2;
// How the face's box is moved (shares of its side) and scaled for each run of the
// predictor.
struct BoxChange {
    double dx, dy, scale;
};
constexpr std::array<BoxChange, 11> kBoxChanges = {{{0, 0, 1},
                                                     {-0.04, 0, 1},
                                                     {0.04, 0, 1},
                                                     {0, -0.04, 1},
                                                     {0, 0.04, 1},
                                                     {-0.04, -0.04, 1},
                                                     {0.04, -0.04, 1},
                                                     {-0.04, 0.04, 1},
                                                     {0.04, 0.04, 1},
                                                     {0, 0, 0.96},
                                                     {0, 0, 1.04}}};
// The detector's box side over the mean of a face's eye distance and eyes-to-mouth
// distance, about (1.9 to 2.5 on the photos tried).
constexpr double kBoxPerFace = 2.2;

// A picture as stored, read as upright: upright pixel (x, y) is stored at
// origin + y * alongY + x * alongX (in pixels), for each EXIF orientation.
struct PictureView {
    const uint8_t* rgb = nullptr;
    int width = 0, height = 0;  // upright
    long long origin = 0, alongX = 1, alongY = 0;
};

PictureView viewOf(const uint8_t* rgb, int storedWidth, int storedHeight, int orientation) {
    const long long w = storedWidth, h = storedHeight;
    const long long lastRow = (h - 1) * w, lastColumn = w - 1;
    PictureView v;
    v.rgb = rgb;
    const bool transposed = orientation >= 5 && orientation <= 8;
    v.width = transposed ? storedHeight : storedWidth;
    v.height = transposed ? storedWidth : storedHeight;
    switch (orientation) {
        case 2: v.origin = lastColumn, v.alongY = w, v.alongX = -1; break;
        case 3: v.origin = lastRow + lastColumn, v.alongY = -w, v.alongX = -1; break;
        case 4: v.origin = lastRow, v.alongY = -w, v.alongX = 1; break;
        case 5: v.origin = 0, v.alongY = 1, v.alongX = w; break;
        case 6: v.origin = lastRow, v.alongY = 1, v.alongX = -w; break;
        case 7: v.origin = lastRow + lastColumn, v.alongY = -1, v.alongX = -w; break;
        case 8: v.origin = lastColumn, v.alongY = -1, v.alongX = w; break;
        default: v.origin = 0, v.alongY = w, v.alongX = 1; break;
    }
    return v;
}

// Grey of upright pixel (x, y), which must lie inside the picture.
inline int greyAt(const PictureView& v, long long x, long long y) {
    const uint8_t* p = v.rgb + 3 * (v.origin + y * v.alongY + x * v.alongX);
    return (77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8;
}

// A grey copy of columns x0 .. x0 + cols * factor and rows y0 .. y0 + rows * factor of
// the upright picture, each pixel the mean of a factor x factor block; pixels
// outside the picture repeat its edge.
void greyCopy(const PictureView& v, int factor, long long x0, long long y0, int cols, int rows,
              GreyImage& out) {
    out.set_size(rows, cols);
    std::vector<long long> xs(static_cast<size_t>(cols) * factor);
    for (size_t i = 0; i < xs.size(); ++i)
        xs[i] = std::clamp<long long>(x0 + static_cast<long long>(i), 0, v.width - 1);
    const int area = factor * factor;
    std::vector<int> sums(cols);
    for (int r = 0; r < rows; ++r) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int j = 0; j < factor; ++j) {
            const long long y = std::clamp<long long>(y0 + static_cast<long long>(r) * factor + j, 0,
                                                      v.height - 1);
            for (int c = 0; c < cols; ++c) {
                int s = 0;
                for (int i = 0; i < factor; ++i) s += greyAt(v, xs[c * factor + i], y);
                sums[c] += s;
            }
        }
        for (int c = 0; c < cols; ++c) out[r][c] = static_cast<unsigned char>(sums[c] / area);
    }
}

// A face's place on the full-size picture: its box's centre, the box's side, and
// the direction its eyes' line runs (radians, image axes: y down).
struct FaceBox {
    double cx = 0, cy = 0, side = 0, roll = 0;
};

// Bilinear sample of a grey image at (x, y), edges repeated.
double sample(const GreyImage& g, double x, double y) {
    const long nc = g.nc(), nr = g.nr();
    x = std::clamp(x, 0.0, static_cast<double>(nc - 1));
    y = std::clamp(y, 0.0, static_cast<double>(nr - 1));
    const long x0 = static_cast<long>(x), y0 = static_cast<long>(y);
    const long x1 = std::min(x0 + 1, nc - 1), y1 = std::min(y0 + 1, nr - 1);
    const double fx = x - x0, fy = y - y0;
    const double top = g[y0][x0] * (1 - fx) + g[y0][x1] * fx;
    const double bottom = g[y1][x0] * (1 - fx) + g[y1][x1] * fx;
    return top * (1 - fy) + bottom * fy;
}

// Where chip pixel (cx, cy) lies on the upright picture.
FacePoint chipToPicture(const FaceBox& b, double cx, double cy) {
    const double s = b.side / kChipBox;
    const double a = cx - (kChipSide - 1) / 2.0, d = cy - (kChipSide - 1) / 2.0;
    const double c = std::cos(b.roll), n = std::sin(b.roll);
    return {b.cx + s * (a * c - d * n), b.cy + s * (a * n + d * c)};
}

// A grey copy of the picture around a face, reduced by the whole part of the
// chip's scale; every chip of that face is read from it.
struct FaceCrop {
    GreyImage grey;
    long long x0 = 0, y0 = 0;  // picture pixel of the copy's first pixel block
    int factor = 1;
};

void cropAround(const PictureView& v, const FaceBox& b, FaceCrop& crop) {
    const double scale = b.side / kChipBox;  // picture pixels per chip pixel
    crop.factor = std::max(1, static_cast<int>(scale));
    // Half the chip's side and more: the chip's corners, turned by any roll, and the
    // boxes the landmarks place later, which move a little.
    const double reach = kChipSide * scale;
    crop.x0 = static_cast<long long>(std::floor(b.cx - reach));
    crop.y0 = static_cast<long long>(std::floor(b.cy - reach));
    const int side = static_cast<int>(2 * reach / crop.factor) + 2;
    greyCopy(v, crop.factor, crop.x0, crop.y0, side, side, crop.grey);
}

// The 68 landmarks on a chip cut from the crop around the box, turned so that the
// box's roll lies level; with `settled`, the mean of the predictor's answers for
// the box moved a little every way.
void landmarksInBox(const FaceCrop& crop, const FaceBox& b, bool settled, PictureFace& face) {
    GreyImage chip;
    chip.set_size(kChipSide, kChipSide);
    const double centreOffset = (crop.factor - 1) / 2.0;
    for (int r = 0; r < kChipSide; ++r)
        for (int c = 0; c < kChipSide; ++c) {
            const FacePoint p = chipToPicture(b, c, r);
            const double v2 = sample(crop.grey, (p.x - crop.x0 - centreOffset) / crop.factor,
                                     (p.y - crop.y0 - centreOffset) / crop.factor);
            chip[r][c] = static_cast<unsigned char>(std::lround(v2));
        }
    // The predictor's answer moves with the box it is given: the landmarks are the
    // mean of its answers for the box moved and scaled a little every way.
    std::array<FacePoint, kFaceLandmarks> sum{};
    int runs = 0;
    for (const BoxChange& change : kBoxChanges) {
        if (!settled && runs == 1) break;
        const double side = kChipBox * change.scale;
        const double left = (kChipSide - side) / 2 + change.dx * kChipBox;
        const double top = (kChipSide - side) / 2 + change.dy * kChipBox;
        const dlib::rectangle box(std::lround(left), std::lround(top),
                                  std::lround(left + side) - 1, std::lround(top + side) - 1);
        const dlib::full_object_detection shape = model().predictor(chip, box);
        for (int i = 0; i < kFaceLandmarks; ++i) {
            sum[i].x += shape.part(i).x();
            sum[i].y += shape.part(i).y();
        }
        ++runs;
    }
    for (int i = 0; i < kFaceLandmarks; ++i)
        face.landmarks[i] = chipToPicture(b, sum[i].x / runs, sum[i].y / runs);
}

FacePoint meanOf(const PictureFace& face, int first, int last) {
    FacePoint m;
    for (int i = first; i <= last; ++i) {
        m.x += face.landmarks[i].x;
        m.y += face.landmarks[i].y;
    }
    const int n = last - first + 1;
    return {m.x / n, m.y / n};
}

// The largest of the boxes, as a box on the full-size picture: `toPicture` takes a
// point of the searched copy to the picture.
template <typename ToPicture>
FaceBox largestBox(const std::vector<dlib::rectangle>& boxes, double factor, ToPicture toPicture) {
    const dlib::rectangle* best = &boxes[0];
    for (const dlib::rectangle& r : boxes)
        if (r.area() > best->area()) best = &r;
    const dlib::dpoint centre = dlib::dcenter(*best);
    const FacePoint c = toPicture(centre.x(), centre.y());
    const FacePoint e = toPicture(centre.x() + 1.0, centre.y());
    FaceBox b;
    b.cx = c.x;
    b.cy = c.y;
    b.side = static_cast<double>(best->width()) * factor;
    b.roll = std::atan2(e.y - c.y, e.x - c.x);
    return b;
}

// The faces the detector finds on a copy reduced by factor, upright and, when
// turned is set and the upright copy shows none, turned by each of kTurns; the
// largest one's box on the full-size picture in `box`.
std::vector<dlib::rectangle> findBoxes(const PictureView& v, int factor, bool turned,
                                       FaceBox& box) {
    // Smaller than the detector's window: no face can be seen.
    if (v.width / factor < kDetectorWindow || v.height / factor < kDetectorWindow) return {};
    GreyImage copy;
    greyCopy(v, factor, 0, 0, v.width / factor, v.height / factor, copy);
    // Copy pixel (x, y) is the mean of a block whose centre is here on the picture.
    const auto copyToPicture = [factor](double x, double y) {
        return FacePoint{x * factor + (factor - 1) / 2.0, y * factor + (factor - 1) / 2.0};
    };
    std::vector<dlib::rectangle> boxes = model().detector(copy);
    if (!boxes.empty()) {
        box = largestBox(boxes, factor, copyToPicture);
        return boxes;
    }
    if (!turned) return boxes;
    for (double degrees : kTurns) {
        GreyImage turnedCopy;
        const dlib::point_transform_affine into = dlib::rotate_image(
            copy, turnedCopy, degrees * M_PI / 180.0, dlib::interpolate_bilinear());
        boxes = model().detector(turnedCopy);
        if (boxes.empty()) continue;
        const dlib::point_transform_affine back = dlib::inv(into);
        box = largestBox(boxes, factor, [&](double x, double y) {
            const dlib::dpoint p = back(dlib::dpoint(x, y));
            return copyToPicture(p.x(), p.y());
        });
        break;
    }
    return boxes;
}

bool findFaceIn(const PictureView& v, PictureFace& face) {
    face = PictureFace{};
    face.width = v.width;
    face.height = v.height;
    if (!model().loaded || v.width <= 0 || v.height <= 0) return false;

    const int longer = std::max(v.width, v.height);
    const int coarse = (longer + kDetectSide - 1) / kDetectSide;
    FaceBox box;
    std::vector<dlib::rectangle> boxes = findBoxes(v, coarse, true, box);
    // A face too small for the reduced copy: a copy twice as fine, upright only.
    if (boxes.empty() && coarse > 1) boxes = findBoxes(v, (coarse + 1) / 2, false, box);
    if (boxes.empty()) return false;
    face.facesFound = static_cast<int>(boxes.size());

    // The detector's box wanders with the picture around the face; the landmarks
    // are read again in a box placed by the landmarks themselves: level with the
    // eyes, centred on the landmarks' mean, kBoxPerFace times the mean of the eye
    // distance and the eyes-to-mouth distance wide. Twice, so the box settles.
    FaceCrop crop;
    cropAround(v, box, crop);
    landmarksInBox(crop, box, false, face);
    for (int pass = 0; pass < 2; ++pass) {
        const FacePoint l = meanOf(face, 36, 41), r = meanOf(face, 42, 47);
        const FacePoint mouth = meanOf(face, 48, 67), all = meanOf(face, 0, 67);
        const double eyes = std::hypot(r.x - l.x, r.y - l.y);
        const double down = std::hypot(mouth.x - (l.x + r.x) / 2, mouth.y - (l.y + r.y) / 2);
        box.cx = all.x;
        box.cy = all.y;
        box.side = kBoxPerFace * (eyes + down) / 2;
        box.roll = std::atan2(r.y - l.y, r.x - l.x);
        landmarksInBox(crop, box, pass == 1, face);
    }
    return true;
}

}  // namespace

std::string loadLandmarkModel(const char* path) {
    LandmarkModel& m = model();
    if (m.loaded && m.path == path) return "";
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::string("landmark model ") + path + " is missing (it comes with the package " +
               kLandmarkModelPackage + ")";
    try {
        dlib::shape_predictor predictor;
        dlib::deserialize(path) >> predictor;
        if (predictor.num_parts() != kFaceLandmarks)
            return std::string("landmark model ") + path + " does not place 68 landmarks";
        m.predictor = std::move(predictor);
        if (!m.loaded) {
            std::istringstream detector(std::string(
                reinterpret_cast<const char*>(kFrontalFaceDetector), kFrontalFaceDetectorBytes));
            dlib::deserialize(m.detector, detector);
        }
    } catch (const std::exception& e) {
        return std::string("cannot read landmark model ") + path + ": " + e.what();
    }
    m.loaded = true;
    m.path = path;
    return "";
}

bool findFace(const uint8_t* rgb, int width, int height, PictureFace& face) {
    return findFaceIn(viewOf(rgb, width, height, 1), face);
}

std::string findFaceInFile(const char* path, PictureFace& face) {
    face = PictureFace{};
    std::vector<uint8_t> bytes;
    std::string reason = readPictureFile(path, bytes);
    DecodedPicture picture;
    if (reason.empty()) reason = decodeFullPicture(bytes.data(), bytes.size(), picture);
    if (!reason.empty()) return reason;
    bytes = std::vector<uint8_t>();
    findFaceIn(viewOf(picture.pixels.get(), picture.width, picture.height, picture.orientation),
               face);
    return "";
}

}  // namespace mw
