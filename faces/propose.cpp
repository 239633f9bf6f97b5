// propose.cpp -- the propose command and what the window's key calls: two picture
// files in, the faces found, both nets built and written as a net file.
#include <cstdio>
#include <filesystem>

#include "faces/faces.h"

namespace mw {

namespace {

// The face of one picture file, or the line that says why there is none.
std::string faceOf(const std::string& path, PictureFace& face) {
    // findFaceInFile fills face; a non-empty reason means the picture could not be read, and that
    // is reported before the face count is looked at.
    const std::string reason = findFaceInFile(path.c_str(), face);
    if (!reason.empty()) return "cannot load picture " + path + ": " + reason;
    if (face.facesFound == 0) return "no face found in " + path;
    return "";
}

std::string facesCounted(const std::string& path, const PictureFace& face) {
    // Zero or one face needs no note, and faceOf has already turned zero into an error.
    if (face.facesFound <= 1) return "";
    return std::to_string(face.facesFound) + " faces found in " + path + ", the largest taken";
}

}  // namespace

std::string defaultNetName(const std::string& left, const std::string& right) {
    namespace fs = std::filesystem;
    // Joins the two stems, e.g. "a.jpg" and "dir/b.png" give "a-b.json", a relative path, so it
    // lands in the working directory rather than beside the pictures.
    return fs::path(left).stem().string() + "-" + fs::path(right).stem().string() + ".json";
}

std::string proposeNet(const std::string& leftPath, const std::string& rightPath, NetFile& net,
                       std::string& found, const char* modelPath) {
    // Cleared first so a failing call leaves no notes from an earlier call.
    found.clear();
    std::string reason = loadLandmarkModel(modelPath);
    if (!reason.empty()) return reason;
    PictureFace left, right;
    reason = faceOf(leftPath, left);
    // The right picture is searched only when the left one gave a face, so the first failure is
    // the one reported.
    if (reason.empty()) reason = faceOf(rightPath, right);
    if (!reason.empty()) return reason;
    NetFile proposal;
    reason = buildFaceNet(left, right, proposal);
    if (!reason.empty())
        return "cannot propose a net for " + leftPath + " and " + rightPath + ": " + reason;
    proposal.left = {leftPath, left.width, left.height};
    proposal.right = {rightPath, right.width, right.height};
    // The caller's net is replaced only after every step succeeded; on failure it stays as it was.
    net = std::move(proposal);
    // A note for each picture with several faces, joined by "; " when both have them.
    for (const std::string& counted : {facesCounted(leftPath, left), facesCounted(rightPath, right)})
        if (!counted.empty()) found += (found.empty() ? "" : "; ") + counted;
    return "";
}

int runPropose(const ProposeOptions& options) {
    const std::string out =
        options.out.empty() ? defaultNetName(options.left, options.right) : options.out;
    std::error_code error;
    // An error inside exists makes it return false, so the write below goes ahead and reports its
    // own failure.
    if (!options.force && std::filesystem::exists(out, error)) {
        std::fprintf(stderr, "net file %s exists (--force replaces it)\n", out.c_str());
        return 1;
    }
    NetFile net;
    std::string found;
    std::string reason = proposeNet(options.left, options.right, net, found,
                                    options.modelPath.c_str());
    if (reason.empty()) {
        // force is passed on as well, since the check above only covers a file present before the
        // proposal.
        reason = writeNetFile(out, net, options.force);
        if (!reason.empty()) reason = "cannot write net file " + out + ": " + reason;
    }
    if (!reason.empty()) {
        std::fprintf(stderr, "%s\n", reason.c_str());
        return 1;
    }
    // The several-faces note goes to stdout, ahead of the success line, since it is not an error.
    if (!found.empty()) std::printf("%s\n", found.c_str());
    std::printf("net proposed from the faces in %s and %s written to %s\n", options.left.c_str(),
                options.right.c_str(), out.c_str());
    return 0;
}

}  // namespace mw
