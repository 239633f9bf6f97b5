// face-quality.cpp -- how well a proposed net brings two faces together. For a pair
// of photos: propose a net and render the middle frame of 3 (t = 0.5) of the left
// picture's warp and of the right one's with the program's own propose and render
// commands,
// find the 68 landmarks again on both warped pictures, and print their mean
// distance as a share of the distance between the eyes, beside the same share for
// the two pictures unwarped (what a plain dissolve leaves).
//
//   face-quality PROGRAM LEFT RIGHT WORKDIR [--max-share S] [--quality Q]
//
// PROGRAM is the morphing-workstation executable. The net and the frames stay in
// WORKDIR (WORKDIR/net.json, WORKDIR/left/frame_1.png, WORKDIR/right/frame_1.png).
// Exit status 0 when the share is at most S (default 0.05) and at most half the
// dissolve's and the net passes the fold checks; 1 otherwise; 2 for bad arguments.
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "faces/faces.h"
#include "panels/panels.h"

extern char** environ;

namespace {

using mw::FacePoint;
using mw::PictureFace;

// Runs the program with these arguments and waits; returns its exit status.
int run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

FacePoint eyeCentre(const PictureFace& f, int first) {
    FacePoint m;
    for (int i = first; i < first + 6; ++i) m.x += f.landmarks[i].x / 6, m.y += f.landmarks[i].y / 6;
    return m;
}

double eyeDistance(const PictureFace& f) {
    const FacePoint a = eyeCentre(f, 36), b = eyeCentre(f, 42);
    return std::hypot(b.x - a.x, b.y - a.y);
}

// Mean landmark distance over the mean eye distance; b's landmarks are first
// scaled from its picture's size to a's (the renderer resamples the right picture
// onto the left one's size).
double share(const PictureFace& a, PictureFace b) {
    const double sx = static_cast<double>(a.width) / b.width;
    const double sy = static_cast<double>(a.height) / b.height;
    for (FacePoint& p : b.landmarks) p = {(p.x + 0.5) * sx - 0.5, (p.y + 0.5) * sy - 0.5};
    double sum = 0;
    int counted = 0;
    for (int i = 0; i < mw::kFaceLandmarks; ++i) {
        const double d =
            std::hypot(a.landmarks[i].x - b.landmarks[i].x, a.landmarks[i].y - b.landmarks[i].y);
        if (std::isfinite(d)) sum += d, ++counted;
    }
    return sum / counted / (0.5 * (eyeDistance(a) + eyeDistance(b)));
}

// The same share per group of landmarks: jaw, brows, nose, eyes, mouth.
std::string shareByGroup(const PictureFace& a, const PictureFace& b) {
    const int firsts[6] = {0, 17, 27, 36, 48, 68};
    const char* names[5] = {"jaw", "brows", "nose", "eyes", "mouth"};
    std::string text;
    const double eyes = 0.5 * (eyeDistance(a) + eyeDistance(b));
    for (int g = 0; g < 5; ++g) {
        double sum = 0;
        int counted = 0;
        for (int i = firsts[g]; i < firsts[g + 1]; ++i) {
            const double d =
                std::hypot(a.landmarks[i].x - b.landmarks[i].x, a.landmarks[i].y - b.landmarks[i].y);
            if (std::isfinite(d)) sum += d, ++counted;
        }
        char part[40];
        std::snprintf(part, sizeof part, "%s%s %.3f", g ? ", " : "", names[g],
                      sum / counted / eyes);
        text += part;
    }
    return text;
}

// --- The warp's own accuracy, without the detector --------------------------------------
// Pictures of each face's landmarks as squares of their own colours on black (24-bit
// BMP files of the photos' sizes); the warp copies whole pixels, so a landmark's
// colour can be found again exactly.

constexpr int kDotRadius = 2;

std::array<uint8_t, 3> dotColour(int i) {
    return {static_cast<uint8_t>(40 + 3 * i), static_cast<uint8_t>(250 - 3 * i),
            static_cast<uint8_t>(60 + (i * 37) % 190)};
}

bool writeDots(const std::string& path, const PictureFace& f) {
    const int w = f.width, h = f.height, rowBytes = (3 * w + 3) / 4 * 4;
    std::vector<uint8_t> pixels(static_cast<size_t>(rowBytes) * h, 0);
    for (int i = 0; i < mw::kFaceLandmarks; ++i) {
        const auto c = dotColour(i);
        const int cx = static_cast<int>(std::lround(f.landmarks[i].x));
        const int cy = static_cast<int>(std::lround(f.landmarks[i].y));
        for (int y = cy - kDotRadius; y <= cy + kDotRadius; ++y)
            for (int x = cx - kDotRadius; x <= cx + kDotRadius; ++x) {
                if (x < 0 || y < 0 || x >= w || y >= h) continue;
                uint8_t* p = &pixels[static_cast<size_t>(h - 1 - y) * rowBytes + 3 * x];
                p[0] = c[2], p[1] = c[1], p[2] = c[0];
            }
    }
    const uint32_t dataBytes = static_cast<uint32_t>(pixels.size());
    uint8_t header[54] = {'B', 'M'};
    const auto put32 = [&](int at, uint32_t v) {
        for (int k = 0; k < 4; ++k) header[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    put32(2, 54 + dataBytes);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    header[26] = 1;
    header[28] = 24;
    put32(34, dataBytes);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(header, 1, 54, file) == 54 &&
                    std::fwrite(pixels.data(), 1, pixels.size(), file) == pixels.size();
    return std::fclose(file) == 0 && ok;
}

// The centre of each landmark's colour in a frame (PNG, decoded by the program's
// decoder); false when a colour is missing.
bool findDots(const std::string& path, PictureFace& f) {
    std::vector<uint8_t> bytes;
    mw::DecodedPicture picture;
    std::string reason = mw::readPictureFile(path.c_str(), bytes);
    if (reason.empty()) reason = mw::decodeFullPicture(bytes.data(), bytes.size(), picture);
    if (!reason.empty()) return false;
    f.width = picture.width;
    f.height = picture.height;
    std::vector<double> sx(mw::kFaceLandmarks), sy(mw::kFaceLandmarks), n(mw::kFaceLandmarks);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = picture.pixels.get() + 3 * (static_cast<size_t>(y) * picture.width + x);
            if (p[0] < 40) continue;
            const int i = (p[0] - 40) / 3;
            if (i >= mw::kFaceLandmarks || dotColour(i) != std::array<uint8_t, 3>{p[0], p[1], p[2]})
                continue;
            sx[i] += x, sy[i] += y, n[i] += 1;
        }
    // A dot covered by a later one (the lips' inner points of a closed mouth) is
    // left out of the share.
    int found = 0;
    for (int i = 0; i < mw::kFaceLandmarks; ++i) {
        f.landmarks[i] = n[i] > 0 ? FacePoint{sx[i] / n[i], sy[i] / n[i]} : FacePoint{NAN, NAN};
        found += n[i] > 0;
    }
    return found >= 36 + 12;
}

bool face(const std::string& path, PictureFace& f) {
    const std::string reason = mw::findFaceInFile(path.c_str(), f);
    if (!reason.empty()) {
        std::fprintf(stderr, "cannot load picture %s: %s\n", path.c_str(), reason.c_str());
        return false;
    }
    if (f.facesFound == 0) {
        std::fprintf(stderr, "no face found in %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: face-quality PROGRAM LEFT RIGHT WORKDIR [--max-share S] [--quality Q]\n");
        return 2;
    }
    const std::string program = argv[1], left = argv[2], right = argv[3], work = argv[4];
    double maxShare = 0.05;
    std::string quality = "3";
    bool dots = false;
    for (int i = 5; i < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--dots") {
            dots = true;
            --i;
        } else if (i + 1 >= argc) return 2;
        else if (option == "--max-share") maxShare = std::atof(argv[i + 1]);
        else if (option == "--quality") quality = argv[i + 1];
        else return 2;
    }
    namespace fs = std::filesystem;
    const std::string model = mw::loadLandmarkModel();
    if (!model.empty()) {
        std::fprintf(stderr, "%s\n", model.c_str());
        return 1;
    }
    fs::create_directories(work);
    const std::string netPath = (fs::path(work) / "net.json").string();

    // The program's own propose command writes the net, which is read back as the
    // window and the renderer read it.
    const auto start = std::chrono::steady_clock::now();
    if (run({program, "propose", left, right, "--out", netPath, "--force"}) != 0) {
        std::fprintf(stderr, "propose failed\n");
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    mw::NetFile net;
    const std::string reason = mw::readNetFile(netPath.c_str(), net);
    if (!reason.empty()) {
        std::fprintf(stderr, "%s: %s\n", netPath.c_str(), reason.c_str());
        return 1;
    }
    const std::string folds = mw::checkNetFile(net);

    PictureFace warped[2];
    const char* views[2] = {"left", "right"};
    for (int k = 0; k < 2; ++k) {
        const std::string out = (fs::path(work) / views[k]).string();
        const int status = run({program, "render", netPath, "--frames", "3", "--view", views[k],
                                "--quality", quality, "--out", out, "--force"});
        if (status != 0) {
            std::fprintf(stderr, "render of the %s view failed (status %d)\n", views[k], status);
            return 1;
        }
        if (!face((fs::path(out) / "frame_1.png").string(), warped[k])) return 1;
    }
    PictureFace a, b;
    if (!face(left, a) || !face(right, b)) return 1;

    const double morphed = share(warped[0], warped[1]);
    const double dissolve = share(a, b);
    std::printf("%s %s: landmark share %.3f, dissolve %.3f, folds: %s, proposed in %.2f s\n",
                fs::path(left).filename().c_str(), fs::path(right).filename().c_str(), morphed,
                dissolve, folds.empty() ? "none" : folds.c_str(), seconds);
    std::printf("  by group: %s\n", shareByGroup(warped[0], warped[1]).c_str());
    // Where the net means the landmarks to go: the mean face, on the frame.
    PictureFace mean = warped[0];
    for (int i = 0; i < mw::kFaceLandmarks; ++i) {
        const FacePoint l = a.landmarks[i], r = b.landmarks[i];
        const double u = 0.5 * ((l.x + 0.5) / a.width + (r.x + 0.5) / b.width);
        const double v = 0.5 * ((l.y + 0.5) / a.height + (r.y + 0.5) / b.height);
        mean.landmarks[i] = {u * mean.width - 0.5, v * mean.height - 0.5};
    }
    std::printf("  from the mean face: left %.3f, right %.3f\n", share(warped[0], mean),
                share(warped[1], mean));
    if (dots) {
        // The same net over the landmark pictures.
        mw::NetFile dotNet = net;
        dotNet.left.path = (fs::path(work) / "dots-left.bmp").string();
        dotNet.right.path = (fs::path(work) / "dots-right.bmp").string();
        const std::string dotNetPath = (fs::path(work) / "dots.json").string();
        PictureFace moved[2];
        if (!writeDots(dotNet.left.path, a) || !writeDots(dotNet.right.path, b) ||
            !mw::writeNetFile(dotNetPath, dotNet, true).empty())
            return 1;
        for (int k = 0; k < 2; ++k) {
            const std::string out = (fs::path(work) / (std::string("dots-") + views[k])).string();
            if (run({program, "render", dotNetPath, "--frames", "3", "--view", views[k],
                     "--quality", quality, "--out", out, "--force"}) != 0 ||
                !findDots((fs::path(out) / "frame_1.png").string(), moved[k])) {
                std::fprintf(stderr, "a landmark's dot was lost in the %s view\n", views[k]);
                return 1;
            }
        }
        std::printf("  the warp alone: between the two %.3f; from the mean face: left %.3f, right %.3f\n",
                    share(moved[0], moved[1]), share(moved[0], mean), share(moved[1], mean));
        std::printf("  by group: %s\n", shareByGroup(moved[0], moved[1]).c_str());
    }
    return morphed <= maxShare && morphed <= 0.5 * dissolve && folds.empty() ? 0 : 1;
}
