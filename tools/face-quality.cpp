// face-quality.cpp -- how well a proposed net brings two faces together. For a pair
// of photos: propose a net, render the middle frame of 3 (t = 0.5) of the left
// picture's warp and of the right one's with the program's own render command,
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

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "faces/faces.h"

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
    for (int i = 0; i < mw::kFaceLandmarks; ++i)
        sum += std::hypot(a.landmarks[i].x - b.landmarks[i].x, a.landmarks[i].y - b.landmarks[i].y);
    return sum / mw::kFaceLandmarks / (0.5 * (eyeDistance(a) + eyeDistance(b)));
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
    for (int i = 5; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--max-share") maxShare = std::atof(argv[i + 1]);
        else if (option == "--quality") quality = argv[i + 1];
        else return 2;
    }
    namespace fs = std::filesystem;
    fs::create_directories(work);
    const std::string netPath = (fs::path(work) / "net.json").string();

    const auto start = std::chrono::steady_clock::now();
    mw::NetFile net;
    std::string found;
    std::string reason = mw::proposeNet(fs::absolute(left).string(), fs::absolute(right).string(),
                                        net, found);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (reason.empty()) reason = mw::writeNetFile(netPath, net, true);
    if (!reason.empty()) {
        std::fprintf(stderr, "%s\n", reason.c_str());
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
    return morphed <= maxShare && morphed <= 0.5 * dissolve && folds.empty() ? 0 : 1;
}
