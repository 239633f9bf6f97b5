// panels.h -- the pictures and their textures, the middle panel's picture and its
// composition, and all drawing of pictures, panel frames, curves, points, tangents,
// crossings, text and the slider, which the slider's drag moves.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "layout/layout.h"

namespace mw {

// What the keys and the slider set, as the window shows and composes it. The
// program state holds these; the display pass and the handlers hand them in.
struct DisplaySettings {
    bool showTangents = true;           // key T
    bool showPoints = true;             // key P
    bool showCurves = true;             // key C
    bool showIntermediate = false;      // key I; the intermediate bank is drawn only when set
    bool showIntersections = false;     // key X
    bool useBinarySearch = true;        // key B; false inverts segments by their cubic's roots
    int qualityLevel = kQualityLinear;  // key Q cycles the kQuality values
    int viewMode = kViewBoth;           // key S cycles the kView values
    float morphT = 0.5f;                // 0 is the left picture's net, 1 the right one's
    bool morphingStarted = false;       // key M sets it; nothing clears it
    bool animationRunning = false;      // key A toggles; the last animation step clears it
};

// Created at start-up and alive for the whole run; zero until written.
struct ImageBuffers {
    WorkImage leftImage{};
    WorkImage rightImage{};
    int leftWidth = 0, leftHeight = 0, leftChannels = 0;  // decoded size, then 256 x 293
    int rightWidth = 0, rightHeight = 0, rightChannels = 0;
    int leftFileWidth = 0, leftFileHeight = 0;  // the picture's own size, upright
    int rightFileWidth = 0, rightFileHeight = 0;
    GLuint leftTexture = 0;
    GLuint rightTexture = 0;
    GLuint morphTexture = 0;
    int morphWidth = 0, morphHeight = 0, morphChannels = 0;  // taken from the right picture
    WorkImage morphImage{};  // the middle panel's picture, bottom row first
};

extern ImageBuffers images;

// --- Picture loading and textures -------------------------------------------------

// Loads the right picture, creates the morph texture, loads the left picture.
// Returns false (with one line on stderr naming the path and the reason) when a
// picture cannot be used.
bool loadImages(const char* leftPath, const char* rightPath);
// kPositionLeft loads the left picture, kPositionRight the right one, kPositionMorph
// creates the morph texture (path ignored). Returns the texture name, or 0 on
// failure (message on stderr).
GLuint loadImageTexture(int position, const char* path);
void deleteTexture(GLuint texture);
// Resamples a decoded picture of width x height x 3 bytes (top row first, as
// stored) onto the grid, turned upright by its orientation, and turns it bottom row
// first; the decoder's own layout is kept for channels. Orientation is the EXIF
// value: 1 as stored, 2 mirrored, 3 upside down, 4 flipped, 5 transposed, 6 turned
// a quarter to the left (shown turned right), 7 transverse, 8 turned a quarter right.
void resamplePicture(const uint8_t* decoded, int width, int height, WorkImage& out,
                     int orientation = 1);
// The same onto a picture of outWidth x outHeight at `out` (3 bytes per pixel, rows
// bottom-up): the renderer's pictures at any size.
void resamplePictureTo(const uint8_t* decoded, int width, int height, int orientation,
                       uint8_t* out, int outWidth, int outHeight);
// The same by area averaging (morph/area.h): each output pixel is the average of
// the upright picture over the area it covers, so a picture shrunk to a third
// keeps its fine detail as averages instead of picking one pixel in nine, and one
// at its own size is copied exactly (turned upright). Where it is enlarged it is
// interpolated linearly. The renderer's pictures unless it is asked for nearest.
void averagePictureTo(const uint8_t* decoded, int width, int height, int orientation,
                      uint8_t* out, int outWidth, int outHeight);
// The left and right picture quads, and the morph's once morphing has started.
void drawImageQuads(bool morphingStarted);
// Reads a whole picture file (at most kMaxPictureFileBytes) into bytes. Returns an
// empty text, or the reason it cannot.
std::string readPictureFile(const char* path, std::vector<uint8_t>& bytes);

// --- The middle panel's composition -----------------------------------------------

// Warps and blends the workstation's pictures onto the intermediate net of the
// curve store by the settings' viewMode, qualityLevel, useBinarySearch and morphT
// into morphImage, uploads it into morphTexture and requests a redisplay. Called
// by key S while morphing, by every slider drag and by each animation step; reads
// the intermediate bank as the last display pass built it.
void composeMorph(const DisplaySettings& settings);
// The loading path without GL: a BMP through the strict check and SOIL, a PNG or
// JPEG through its library (told apart by content), then conversion to RGB,
// turning upright, resampling and row reversal of a picture file's bytes into
// out. Returns an empty text, or the reason the picture is refused (out may then
// be partly written). When given, shownWidth and shownHeight receive the
// picture's own size, upright.
std::string decodePicture(const uint8_t* bytes, size_t size, WorkImage& out,
                          int* shownWidth = nullptr, int* shownHeight = nullptr);

// --- PNG and JPEG pictures ------------------------------------------------------------

// A decoded picture: 3 bytes per pixel (RGB), top row first, as stored.
struct DecodedPicture {
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t[], Free> pixels;
    int width = 0;
    int height = 0;
    int orientation = 1;  // how to turn it upright (see resamplePicture)
};
// The content tells the format: the PNG signature, the JPEG start-of-image marker.
bool isPng(const uint8_t* bytes, size_t size);
bool isJpeg(const uint8_t* bytes, size_t size);
// Decode into out. Return an empty text, or the reason the picture is refused:
// damaged data (the library's own words), a size beyond the limits below (checked
// before any pixel buffer exists), a CMYK JPEG. Any variant of bit depth, palette,
// grey, alpha and interlacing becomes 8-bit RGB; alpha is dropped. A JPEG's EXIF
// orientation is read into out.orientation.
std::string decodePng(const uint8_t* bytes, size_t size, DecodedPicture& out);
std::string decodeJpeg(const uint8_t* bytes, size_t size, DecodedPicture& out);
// A picture file's bytes at the file's own size, whatever its format: a BMP
// through the strict check and SOIL, a PNG or JPEG through its library. Returns an
// empty text, or the reason the picture is refused.
std::string decodeFullPicture(const uint8_t* bytes, size_t size, DecodedPicture& out);

// --- Strict check of picture files -------------------------------------------------

constexpr long long kMaxPictureSide = 16384;             // pixels, either way
constexpr long long kMaxPicturePixels = 64LL << 20;      // 67,108,864
constexpr long long kMaxPictureFileBytes = 512LL << 20;  // larger files are not read

// What the check found. Accepted when reason is empty; height counts rows whichever
// way up the file stores them. decoderBytes, when not empty, is an equivalent
// picture (same pixels, a header the decoder reads correctly) to decode instead.
struct BmpCheck {
    std::string reason;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> decoderBytes;
};
// Accepts only the BMP variants the decoder reads correctly: BM signature, one plane,
// a 40-, 108- or 124-byte header; 24- or 32-bit uncompressed pixels, 8-bit indices
// into a palette of 1..256 entries, or (108/124 bytes) 32-bit with the 8-bit RGB
// masks and no or 8-bit alpha; a size within the limits above; pixel data after the
// headers and wholly inside the file.
BmpCheck checkBmp(const uint8_t* bytes, size_t size);

// --- Scene drawing -----------------------------------------------------------------

// Colour codes b g k r w y; any other code keeps the current colour.
void drawControlPoint(char colour, float size, int x, int y);
void drawTangentLine(float x0, float y0, float x1, float y1);
void drawPanelFrames();
// Draws curve c of the curve store as the settings show it, deriving each point's
// values into the store just before the pieces there are drawn (see scene.cpp).
void drawCurve(int c, bool intermediate, const DisplaySettings& shown);
// The yellow crossing overlay over the crossings the engine recorded last.
void drawIntersections();

// --- Status text and slider --------------------------------------------------------

void drawText(float x, float y, float z, void* font, const char* text);
void drawStatusText(const DisplaySettings& settings);
void drawSlider(float morphT);
// A motion event of a held left button at (x, y) in GL pixels: when the slider's
// handle is in reach, morphT follows the pointer within the track and the middle
// panel is composed anew. Returns whether the handle was in reach. The slider has
// no grab of its own: every motion event tests the pointer against the handle's
// current place, whether or not the slider is shown.
bool dragSlider(int x, int y, DisplaySettings& settings);

}  // namespace mw
