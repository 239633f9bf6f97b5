// detector_blob.cpp -- run by the build: writes a C++ source holding dlib's frontal
// face detector in dlib's own serialized form, as get_frontal_face_detector builds
// it. Reading that back takes milliseconds; building the detector from the packed
// copy in dlib's header takes about half a second at every start.
//
//   faces-detector-blob OUT.cpp
#include <dlib/image_processing/frontal_face_detector.h>

#include <cstdio>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: faces-detector-blob OUT.cpp\n");
        return 2;
    }
    std::ostringstream serialized;
    dlib::serialize(dlib::get_frontal_face_detector(), serialized);
    const std::string bytes = serialized.str();
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out,
                 "// Made by faces-detector-blob: dlib's frontal face detector, serialized.\n"
                 "#include <cstddef>\n\nnamespace mw {\n\n"
                 "extern const unsigned char kFrontalFaceDetector[];\n"
                 "extern const size_t kFrontalFaceDetectorBytes;\n"
                 "const unsigned char kFrontalFaceDetector[] = {");
    for (size_t i = 0; i < bytes.size(); ++i)
        std::fprintf(out, "%s%u,", i % 24 == 0 ? "\n" : "", static_cast<unsigned char>(bytes[i]));
    std::fprintf(out, "\n};\nconst size_t kFrontalFaceDetectorBytes = %zu;\n\n}  // namespace mw\n",
                 bytes.size());
    return std::fclose(out) == 0 ? 0 : 1;
}
