// The propose command: a net file from two portrait photos, and its refusals (an
// existing file, a missing model, a picture without a face), each leaving nothing
// written.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "faces/faces.h"
#include "tests/support/fixtures.h"
#include "tests/support/picture_files.h"

namespace {

namespace fs = std::filesystem;

// The photos are read by absolute path from the source tree, because each test runs inside its own
// temporary directory, where relative names such as mine.json land.
const std::string kPhotos = std::string(WORKSTATION_SOURCE_DIR) + "/tests/data/faces/";

// Returns the whole file as one string, read through the stream buffer. It shows that a refused
// run left an existing file's bytes exactly as they were.
std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// SetUp enters a fresh temporary directory and TearDown leaves it, so the net files a run writes
// under relative names never meet those of another test.
class Propose : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testfixtures::enterTemporaryDirectory("faces-propose");
        // An empty root means the directory could not be entered. A fatal assertion in SetUp stops
        // the test body from running in the wrong place.
        ASSERT_FALSE(dir.root.empty());
    }
    void TearDown() override { testfixtures::leaveTemporaryDirectory(dir); }

    // Runs the command; its exit status, with what it printed on each stream.
    int propose(const mw::ProposeOptions& options) {
        // Both streams are captured before the run and read right after it, so the tests compare
        // every printed line exactly, whatever the exit status.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = mw::runPropose(options);
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return status;
    }

    testfixtures::WorkingDirectory dir;
    std::string out, err;
};

TEST_F(Propose, TwoPortraitsGiveANetFileNamedAfterThemThatReadsBackWithoutFolds) {
    mw::ProposeOptions options;
    options.left = kPhotos + "astronaut.jpg";
    options.right = kPhotos + "hopper.jpg";
    ASSERT_EQ(propose(options), 0) << err;
    EXPECT_EQ(err, "");
    // The detector sees a second, smaller face in the astronaut's photo.
    EXPECT_EQ(out, "2 faces found in " + options.left + ", the largest taken\n" +
                       "net proposed from the faces in " + options.left + " and " + options.right +
                       " written to astronaut-hopper.json\n");
    mw::NetFile net;
    ASSERT_EQ(mw::readNetFile("astronaut-hopper.json", net), "");
    EXPECT_EQ(net.left.path, options.left);
    EXPECT_EQ(net.right.width, 512);
    EXPECT_EQ(net.right.height, 600);
    EXPECT_EQ(mw::checkNetFile(net), "");
}

TEST_F(Propose, ExistingFileIsKeptUnlessForced) {
    // The temporary stream is flushed and closed at the end of this statement, so the file holds
    // its text before the command runs.
    std::ofstream("mine.json") << "keep me";
    mw::ProposeOptions options;
    options.left = kPhotos + "astronaut.jpg";
    options.right = kPhotos + "hopper.jpg";
    options.out = "mine.json";
    EXPECT_EQ(propose(options), 1);
    EXPECT_EQ(err, "net file mine.json exists (--force replaces it)\n");
    EXPECT_EQ(out, "");
    EXPECT_EQ(readText("mine.json"), "keep me");

    // These are the same options with force set: the run now succeeds, and the text is replaced by
    // a net file that reads back.
    options.force = true;
    EXPECT_EQ(propose(options), 0) << err;
    mw::NetFile net;
    EXPECT_EQ(mw::readNetFile("mine.json", net), "");
}

TEST_F(Propose, MissingModelIsOneLineNamingFileAndPackage) {
    mw::ProposeOptions options;
    options.left = kPhotos + "astronaut.jpg";
    options.right = kPhotos + "hopper.jpg";
    // This model path lies inside the temporary root and was never created.
    options.modelPath = (dir.root / "no-model.dat").string();
    EXPECT_EQ(propose(options), 1);
    EXPECT_EQ(err, "landmark model " + options.modelPath +
                       " is missing (it comes with the package libdlib-data)\n");
    // Without out set, the file is named after the two photos, as the first test shows, and a
    // refused run must not create it.
    EXPECT_FALSE(fs::exists("astronaut-hopper.json"));
}

TEST_F(Propose, PictureWithoutFaceIsNamedAndNothingIsWritten) {
    // Soft diagonal bands: texture, but no face.
    testpictures::PngLayout layout;
    layout.width = 320;
    layout.height = 240;
    std::vector<uint8_t> samples;
    // Three bytes per pixel, rows top to bottom. At x 300, y 10, red is 310 % 256 = 54, green is
    // 300 % 200 = 100, and blue is always 90.
    for (int y = 0; y < layout.height; ++y)
        for (int x = 0; x < layout.width; ++x)
            samples.insert(samples.end(), {static_cast<uint8_t>((x + y) % 256),
                                           static_cast<uint8_t>(x % 200), 90});
    const std::vector<uint8_t> png = testpictures::writePng(layout, samples);
    // Binary mode keeps the PNG bytes unchanged.
    std::ofstream("bands.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));

    mw::ProposeOptions options;
    options.left = kPhotos + "astronaut.jpg";
    options.right = "bands.png";
    EXPECT_EQ(propose(options), 1);
    EXPECT_EQ(err, "no face found in bands.png\n");
    EXPECT_EQ(out, "");
    EXPECT_FALSE(fs::exists("astronaut-bands.json"));
}

}  // namespace
