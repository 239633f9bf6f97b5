// faces.h -- the faces in two pictures and the net proposed from them: the 68
// landmarks of the largest face in each picture (dlib's HOG face detector and its
// 68-point shape predictor), both nets built from the two landmark sets, the checks
// a net must pass to warp without folds, and the propose command.
//
// Landmarks are in picture pixels of the upright picture (as its EXIF orientation
// shows it): x rightwards, y downwards, pixel (0, 0) the top-left pixel's centre.
// Points 0-16 jaw, 17-26 brows, 27-35 nose, 36-47 eyes, 48-67 mouth.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "curves/curves.h"

namespace mw {

constexpr int kFaceLandmarks = 68;
constexpr const char* kLandmarkModelPath = "/usr/share/dlib/shape_predictor_68_face_landmarks.dat";
constexpr const char* kLandmarkModelPackage = "libdlib-data";

struct FacePoint {
    double x = 0, y = 0;
};

// The face found in one picture.
struct PictureFace {
    int width = 0, height = 0;  // the upright picture's size in pixels
    int facesFound = 0;         // faces the detector saw; the largest one is kept
    std::array<FacePoint, kFaceLandmarks> landmarks{};
};

// --- Landmarks (landmarks.cpp) ---------------------------------------------------------

// Loads the shape predictor from path, once per process: a later call with the same
// path does nothing. Returns an empty text, or one line naming the file (and, when
// it is missing, the package that holds it).
std::string loadLandmarkModel(const char* path = kLandmarkModelPath);

// The largest face of an upright RGB picture (3 bytes a pixel, top row first):
// found on a copy reduced to at most 1000 pixels a side, tried turned by 20 and 40
// degrees either way when the upright copy shows none, and on a copy twice as fine
// when still none; its landmarks placed on the full-size picture.
// Returns false when no face was found (face.facesFound is then 0). The model must
// be loaded.
bool findFace(const uint8_t* rgb, int width, int height, PictureFace& face);
// The same for a picture file decoded by the program's decoder and turned upright
// as its EXIF orientation says. Returns an empty text (face.facesFound 0 when no
// face was found), or the reason the picture cannot be used.
std::string findFaceInFile(const char* path, PictureFace& face);

// --- The net (net.cpp) -----------------------------------------------------------------

// Both nets from the faces of the two pictures: curves through the features,
// paired landmark for landmark, each running edge to edge across its panel, laid
// out on the mean face so that the two-pass warp at t = 0.5 takes every point of
// each picture to where its partner goes. Pictures' paths are left empty. Returns an
// empty text, or the reason no net without folds could be built.
std::string buildFaceNet(const PictureFace& left, const PictureFace& right, NetFile& net);

// --- Checks (checks.cpp) ---------------------------------------------------------------

// Whether a net warps without folds. The two nets pair (same counts of curves and
// of points, within the store's limits), and the left net, the right net and the
// intermediate net for every t of a dense set including 0, 0.5 and 1, each as the
// engine builds and evaluates it (Catmull-Rom pieces through its points and the
// phantom points its curves derive): every curve has at least three points and
// meets every scan line of its panel exactly once (vertical curves falling from
// the panel's top to its bottom, horizontal ones rising from its left edge to its
// right); the curves of a family keep one order on every line and stay at least
// minGap GL pixels apart. Returns an empty text, or what is wrong, where.
std::string checkNetFile(const NetFile& net, float minGap = 1.0f);
// The t values checkNetFile tries.
std::vector<float> checkedMorphTimes();

// --- Proposing (propose.cpp) -----------------------------------------------------------

struct ProposeOptions {
    std::string left, right;  // picture files
    std::string out;          // the net file; empty: LEFTNAME-RIGHTNAME.json here
    bool force = false;       // replace an existing file
    std::string modelPath = kLandmarkModelPath;
};

// The net file's default name: the pictures' names without folder and extension,
// joined by a hyphen, with ".json".
std::string defaultNetName(const std::string& left, const std::string& right);

// The propose command: finds the faces, builds both nets and writes the net file.
// Prints what it did on stdout. Returns 0 when the file was written, 1 (one line on
// stderr, nothing written) when a picture cannot be used or shows no face, the model
// is missing, no net could be built, or the file exists and force is off.
int runPropose(const ProposeOptions& options);

// What the window's key calls: a net over the two pictures shown, with their paths
// in it. Returns an empty text and fills net, or the line that says why not; says
// what it found in `found` (faces counted where more than one was seen).
std::string proposeNet(const std::string& leftPath, const std::string& rightPath, NetFile& net,
                       std::string& found, const char* modelPath = kLandmarkModelPath);

}  // namespace mw
