// commandline.cpp -- the command line: the toolkit's own options are set aside for
// glutInit, the rest is ours, read by CLI11. Nothing here needs a display.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "app/shell.h"
#include "app/state.h"
#include "morph/morph.h"
#include "panels/panels.h"

namespace mw {

namespace {

// The X toolkit's options that glutInit takes out of the arguments itself.
constexpr std::array<std::string_view, 2> kToolkitOptionsWithValue = {"-display", "-geometry"};
constexpr std::array<std::string_view, 5> kToolkitFlags = {"-iconic", "-direct", "-indirect",
                                                           "-gldebug", "-sync"};

constexpr const char* kDescription =
    "Morphs one picture into another through two nets of spline curves.";

constexpr const char* kFooter = R"(
Forms:
  morphing-workstation
      the pictures IMAGES/imageLeft.bmp and IMAGES/imageRight.bmp of the working
      directory, and an empty net
  morphing-workstation before.jpg after.png
      these two pictures (BMP, PNG or JPEG, of any size), and an empty net
  morphing-workstation IMAGES/faces.json
      a net file saved with Ctrl+S: its two pictures and both nets
  morphing-workstation render IMAGES/faces.json --out faces.mp4
      the morph of a net file at the pictures' own size, without a window, as PNG
      frames or a video (see render --help)
  morphing-workstation propose before.jpg after.jpg
      a net file before-after.json whose nets follow the faces in the two pictures
      (see propose --help)

Keys besides those the window lists: Ctrl+S saves the net (to the net file it came
from, else to morph.json, morph-2.json, ... in the working directory), Ctrl+Z undoes
the last edit of the nets, Ctrl+Y or Ctrl+Shift+Z redoes it, Ctrl+F proposes both
nets from the faces in the two pictures (one edit, which Ctrl+Z takes back).

The X toolkit's options -display, -geometry, -iconic, -direct, -indirect, -gldebug
and -sync are passed on to it.
)";

// Generic over both arrays despite their different sizes; the match is exact and case-sensitive,
// so "-Display" or "-display=:1" is not taken out and reaches CLI11.
bool isOneOf(std::string_view arg, const auto& names) {
    return std::find(names.begin(), names.end(), arg) != names.end();
}

constexpr const char* kRenderFooter = R"(
Frame i of N is the morph at t = i / (N - 1): frame 0 is the left picture, the
last one the right picture. Examples:
  morphing-workstation render IMAGES/faces.json
      101 PNG frames of the left picture's size into faces-frames/
  morphing-workstation render IMAGES/faces.json --out morph.mp4 --size 1920x1080
      a video through ffmpeg (also .webm and .gif)
Exit status 0 when every frame was written, 1 when an input or the output failed,
2 for arguments that make no sense.
)";

// "WxH" into width and height, each 1..16384 and together at most 64 megapixels.
std::string parseSize(const std::string& text, int& width, int& height) {
    // The sides are held in 64 bits so that w * h cannot overflow for two in-range sides, such as
    // 16384 x 16384.
    long long w = 0, h = 0;
    char x = 0, rest = 0;
    // The trailing %c must find nothing: "1920x1080" converts 3 items and passes, "1920x1080p"
    // converts 4 and "1920x" 2, both refused, as is "1920,1080" by the separator test.
    if (std::sscanf(text.c_str(), "%lld%c%lld%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X'))
        return "--size " + text + ": expected WIDTHxHEIGHT, such as 1920x1080";
    // Each side is tested before the product, and || stops at the first failure, so w * h is only
    // formed from two sides already within range.
    if (w < 1 || h < 1 || w > kMaxPictureSide || h > kMaxPictureSide || w * h > kMaxPicturePixels)
        return "--size " + text + ": each side 1 to " + std::to_string(kMaxPictureSide) +
               " pixels, at most " + std::to_string(kMaxPicturePixels) + " pixels in all";
    // The casts lose nothing after the range check; on any failure width and height are left
    // untouched.
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    // An empty reason means success; the caller tests reason.empty().
    return "";
}

// A whole number, written as one (an optional sign and digits): said before its
// range is checked, so "abc" or "2.5" is not called out of range.
const CLI::Validator kWholeNumber(
    [](std::string& text) -> std::string {
        // The index where the digits must start: 1 past a leading sign, else 0. A lone "+" has
        // size equal to that index and fails; "-5" passes here and is left to the Range check.
        const size_t digits = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
        if (text.size() > digits && text.find_first_not_of("0123456789", digits) == std::string::npos)
            return "";
        return "a whole number is expected, not " + text;
    },
    "");

// The render subcommand's options, parsed into options.
CLI::App* addRender(CLI::App& app, RenderOptions& options, std::string& size, std::string& view,
                    std::string& sampling) {
    // The subcommand stays attached to app; after parsing, render->parsed() tells parseCommandLine
    // whether it was chosen.
    CLI::App* render = app.add_subcommand(
        "render", "Renders the morph of a net file without a window, at the pictures' own size");
    // Positional and required, so a bare "render" is a ParseError that becomes WrongArguments.
    render->add_option("net", options.netPath, "the net file")->required()->type_name("NET.json");
    render->add_option("--out", options.out,
                       "a directory for PNG frames, or FILE.mp4, .webm or .gif for a video "
                       "(default: NET-frames in the working directory)");
    // capture_default_str makes the help show the value options.fps already holds, the
    // RenderOptions default.
    render->add_option("--fps", options.fps, "frames a second of a video")
        ->capture_default_str()
        ->check(kWholeNumber)
        ->check(CLI::Range(1, 240));
    // Kept as text and handed to parseSize after CLI11 is done, since WxH is not one number; left
    // empty it means not given.
    render->add_option("--size", size, "the frame size (default: the left picture's own size)")
        ->type_name("WxH");
    render->add_option("--frames", options.frames, "how many frames")
        ->capture_default_str()
        ->check(kWholeNumber)
        ->check(CLI::Range(2, 100000));
    render->add_option("--quality", options.quality,
                       "1 linear, 2 simple curvilinear, 3 precise curvilinear")
        ->capture_default_str()
        ->check(kWholeNumber)
        ->check(CLI::Range(1, 3));
    render->add_flag("--roots", options.roots, "invert splines by their cubic's roots, not bisection");
    // Read into a string that parseCommandLine maps to a view constant; IsMember lets only these
    // three words through.
    render->add_option("--view", view, "the left picture's morph, the right one's, or both blended")
        ->capture_default_str()
        ->check(CLI::IsMember({"left", "right", "both"}));
    render->add_option("--threads", options.threads, "threads to compose on (default: every core)")
        ->check(kWholeNumber)
        ->check(CLI::Range(1, kMaxEngineThreads));
    render->add_option("--sampling", sampling,
                       "area: each frame pixel the average of the picture over the area the warp "
                       "puts under it; nearest: one source pixel each, as the window")
        ->capture_default_str()
        ->check(CLI::IsMember({"area", "nearest"}));
    render->add_flag("--force", options.force,
                     "write into a non-empty directory, or over an existing file");
    render->footer(kRenderFooter);
    return render;
}

constexpr const char* kProposeFooter = R"(
Finds the largest face in each picture (dlib's face detector and its 68-point
landmark model, from the package libdlib-data) and writes a net file whose nets
follow the eyes, brows, nose, mouth, jaw and hairline of both faces, for the
window (morphing-workstation NET.json) and for render. Exit status 0 when the file
was written; 1 when a picture cannot be used or shows no face, the model is
missing, or the file exists without --force; 2 for arguments that make no sense.
)";

// The propose subcommand's options, parsed into options.
CLI::App* addPropose(CLI::App& app, ProposeOptions& options) {
    // Options are written straight into options; parseCommandLine checks nothing further for
    // propose.
    CLI::App* propose = app.add_subcommand(
        "propose", "Proposes both nets from the faces in two pictures, as a net file");
    propose->add_option("left", options.left, "the left picture")->required()->type_name("LEFT");
    propose->add_option("right", options.right, "the right picture")
        ->required()
        ->type_name("RIGHT");
    // Left empty when not given; the LEFTNAME-RIGHTNAME default is not filled in here.
    propose->add_option("--out", options.out,
                        "the net file (default: LEFTNAME-RIGHTNAME.json in the working directory)")
        ->type_name("NET.json");
    propose->add_flag("--force", options.force, "replace an existing net file");
    propose->footer(kProposeFooter);
    return propose;
}

// Every rejected command line ends here, so each reason carries the same hint; runWorkstation
// prints it after the program name with exit status 2.
CommandLine wrong(std::string reason) {
    CommandLine line;
    line.what = Invocation::WrongArguments;
    line.text = std::move(reason) + " (see --help)";
    return line;
}

}  // namespace

// Two passes: the toolkit's options are first taken out by index, then the remaining arguments go
// to CLI11.
CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    // The toolkit's options go to glutInit untouched, wherever they stand; after
    // "--" every argument is a file name.
    std::vector<const char*> ours = {argc > 0 ? argv[0] : "morphing-workstation"};
    bool filesOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The "--" itself falls through to ours below, so CLI11 also sees it and treats what
        // follows as positional.
        if (!filesOnly && arg == "--") filesOnly = true;
        if (!filesOnly && isOneOf(arg, kToolkitOptionsWithValue)) {
            // For example "morphing-workstation -display" with nothing after it.
            if (i + 1 >= argc) return wrong(std::string(arg) + " needs a value");
            line.toolkitArguments.push_back(i);
            // The ++i skips the value, so in "-display :1 a.json" both indices 1 and 2 are
            // recorded and ":1" never reaches CLI11 as a file.
            line.toolkitArguments.push_back(++i);
        } else if (!filesOnly && isOneOf(arg, kToolkitFlags)) {
            line.toolkitArguments.push_back(i);
        } else {
            ours.push_back(argv[i]);
        }
    }

    // The second argument is the name shown in usage lines.
    CLI::App app(kDescription, "morphing-workstation");
    app.set_version_flag("--version", "morphing-workstation " WORKSTATION_VERSION);
    std::vector<std::string> files;
    app.add_option("files", files, "a net file, or the left and right pictures")
        ->type_name("[NET.json | LEFT RIGHT]");
    app.footer(kFooter);
    // These initial values are what capture_default_str shows as defaults and what stays when the
    // options are not given.
    std::string size, view = "both", sampling = "area";
    CLI::App* render = addRender(app, line.render, size, view, sampling);
    CLI::App* propose = addPropose(app, line.propose);
    try {
        // ours holds only the program name and the arguments left after the toolkit's were
        // removed.
        app.parse(static_cast<int>(ours.size()), ours.data());
    } catch (const CLI::CallForHelp&) {
        line.what = Invocation::Help;
        line.text = app.help();
        return line;
    } catch (const CLI::CallForVersion& e) {
        line.what = Invocation::Version;
        line.text = std::string(e.what()) + "\n";
        return line;
    } catch (const CLI::ParseError& e) {
        return wrong(e.what());
    }

    // A chosen subcommand is handled before the top-level files, so its options decide the result.
    if (render->parsed()) {
        line.what = Invocation::Render;
        RenderOptions& r = line.render;
        if (!size.empty()) {
            const std::string reason = parseSize(size, r.width, r.height);
            if (!reason.empty()) return wrong(reason);
        }
        // The chains fall through to kViewBoth and Area, which IsMember leaves reachable only by
        // "both" and "area".
        r.view = view == "left" ? kViewLeft : view == "right" ? kViewRight : kViewBoth;
        r.sampling = sampling == "nearest" ? Sampling::Nearest : Sampling::Area;
        // The name as given, possibly empty, is checked before the default is put in.
        const std::string problem = outputNameProblem(r.out);
        if (!problem.empty()) return wrong(problem);
        // stem drops folder and extension: "render IMAGES/faces.json" gives "faces-frames", in the
        // working directory.
        if (r.out.empty()) r.out = std::filesystem::path(r.netPath).stem().string() + "-frames";
        return line;
    }
    if (propose->parsed()) {
        line.what = Invocation::Propose;
        return line;
    }
    // With no files the default picture paths of CommandLine stay in place.
    if (files.size() == 1) {
        line.netFile = files[0];
    } else if (files.size() == 2) {
        line.leftPicture = files[0];
        line.rightPicture = files[1];
    } else if (files.size() > 2) {
        return wrong(std::to_string(files.size()) +
                     " files given: a net file, or the left and right pictures, is expected");
    }
    return line;
}

}  // namespace mw
