// netfile.cpp -- net files: the two pictures and both nets as JSON. Reading checks
// every field before anything changes; writing goes through a temporary file that
// is synced and then renamed, so a net file is whole or as it was.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "curves/curves.h"
#include "files/files.h"

namespace mw {

namespace {

// Numbers are floats: each is written as the shortest text that reads back to the
// same float, with a decimal point whatever the locale, and read back the same way.
using Json = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t,
                                  std::uint64_t, float>;

// A net file's values lie at most this deep (document, nets, net, list, curve,
// points, point, number); deeper text is refused before it is built.
constexpr int kMaxDepth = 8;

// Thrown from inside the parse callback so that Json::parse stops at once; parseNetText catches it
// and turns it into its own message.
struct TooDeep {};

// What reading has found wrong so far; the first reason stands.
struct Reading {
    // Empty until a check fails; parseNetText returns it as the reason the file was refused.
    std::string reason;
    // Returns false so a check can end with `return r.fail(...)`; the message joins place and
    // problem, e.g. "nets.left.vertical[0].points[2][1]: not a finite number".
    bool fail(const std::string& where, const std::string& what) {
        reason = where + ": " + what;
        return false;
    }
};

// nlohmann's messages without their "[json.exception.parse_error.101] " prefix.
std::string plain(const char* what) {
    const char* end = std::strstr(what, "] ");
    return end ? end + 2 : what;
}

// Names a value's kind for messages such as "a list was expected, not a string".
std::string described(const Json& j) {
    if (j.is_number()) return "a number";
    if (j.is_string()) return "a string";
    if (j.is_array()) return "a list";
    if (j.is_object()) return "an object";
    if (j.is_boolean()) return "true or false";
    return "null";
}

// Callers check that `object` is an object before calling. The pointer returned points into the
// parsed document and is good while that document lives; null means the reason is already
// recorded.
const Json* member(Reading& r, const Json& object, const std::string& where, const char* key) {
    const auto it = object.find(key);
    if (it != object.end()) return &*it;
    r.fail(where, std::string("\"") + key + "\" is missing");
    return nullptr;
}

// Whole numbers pass is_number too and are converted to float; the finiteness check then refuses
// any value that came out infinite or not a number.
bool readNumber(Reading& r, const Json& j, const std::string& where, float& out) {
    if (!j.is_number()) return r.fail(where, "a number was expected, not " + described(j));
    out = j.get<float>();
    if (!std::isfinite(out)) return r.fail(where, "not a finite number");
    return true;
}

// Exactly two elements; the && stops at the first bad coordinate, so its reason is the one kept.
bool readPair(Reading& r, const Json& j, const std::string& where, float& x, float& y) {
    if (!j.is_array() || j.size() != 2) return r.fail(where, "[x, y] was expected");
    return readNumber(r, j[0], where + "[0]", x) && readNumber(r, j[1], where + "[1]", y);
}

// Two elements give a point whose tangent is derived; four give one whose tangent was set by hand.
// With two, tangentX and tangentY are not written.
bool readPoint(Reading& r, const Json& j, const std::string& where, NetPoint& p) {
    if (!j.is_array() || (j.size() != 2 && j.size() != 4))
        return r.fail(where,
                      "a point is [x, y], or [x, y, tangent x, tangent y] when its tangent was "
                      "set by hand");
    if (!readNumber(r, j[0], where + "[0]", p.x) || !readNumber(r, j[1], where + "[1]", p.y))
        return false;
    p.tangentSet = j.size() == 4;
    return !p.tangentSet || (readNumber(r, j[2], where + "[2]", p.tangentX) &&
                             readNumber(r, j[3], where + "[3]", p.tangentY));
}

// The point count is checked before resize, so an overlong list is refused before anything is
// allocated for it.
bool readCurve(Reading& r, const Json& j, const std::string& where, NetCurve& curve) {
    if (!j.is_object()) return r.fail(where, "a curve is an object with \"points\"");
    const Json* points = member(r, j, where, "points");
    if (!points) return false;
    if (!points->is_array())
        return r.fail(where + ".points", "a list was expected, not " + described(*points));
    if (points->size() > kMaxPointsPerCurve)
        return r.fail(where + ".points", std::to_string(points->size()) +
                                             " points: a curve holds at most " +
                                             std::to_string(kMaxPointsPerCurve));
    curve.points.resize(points->size());
    for (size_t k = 0; k < points->size(); ++k)
        if (!readPoint(r, (*points)[k], where + ".points[" + std::to_string(k) + "]",
                       curve.points[k]))
            return false;
    // A "lead" key alone makes hasLead true; a lead that is not a pair of finite numbers refuses
    // the whole curve.
    const auto lead = j.find("lead");
    curve.hasLead = lead != j.end();
    return !curve.hasLead || readPair(r, *lead, where + ".lead", curve.leadX, curve.leadY);
}

// Appends to `curves` rather than replacing it, so readNet can put the vertical and horizontal
// lists one after the other in a single vector.
bool readCurves(Reading& r, const Json& net, const std::string& where, const char* kind,
                std::vector<NetCurve>& curves) {
    const Json* list = member(r, net, where, kind);
    if (!list) return false;
    const std::string at = where + "." + kind;
    if (!list->is_array())
        return r.fail(at, "a list of curves was expected, not " + described(*list));
    for (size_t k = 0; k < list->size(); ++k) {
        curves.emplace_back();
        if (!readCurve(r, (*list)[k], at + "[" + std::to_string(k) + "]", curves.back()))
            return false;
    }
    return true;
}

// One net: its vertical curves, then its horizontal ones, as the store numbers them.
bool readNet(Reading& r, const Json& nets, const char* side, std::vector<NetCurve>& curves,
             int& verticalCount) {
    const std::string where = std::string("nets.") + side;
    const Json* net = member(r, nets, "nets", side);
    if (!net) return false;
    if (!net->is_object())
        return r.fail(where, "an object with \"vertical\" and \"horizontal\" was expected");
    if (!readCurves(r, *net, where, "vertical", curves)) return false;
    // Taken after the vertical list and before the horizontal one, so it counts only vertical
    // curves; `curves` must be empty on entry for this to hold.
    verticalCount = static_cast<int>(curves.size());
    if (!readCurves(r, *net, where, "horizontal", curves)) return false;
    const int total = static_cast<int>(curves.size());
    if (total > kMaxCurvesPerBank)
        return r.fail(where, std::to_string(total) + " curves: a net holds at most " +
                                 std::to_string(kMaxCurvesPerBank) +
                                 ", the current curve included");
    // With 3 vertical and 4 horizontal, total 7 and 7 / 2 = 3 passes; with 3 and 3, 6 / 2 = 3
    // passes; with 4 vertical and 3 horizontal, 7 / 2 = 3 differs from 4 and is refused.
    if (verticalCount != total / 2)
        return r.fail(where, std::to_string(verticalCount) + " vertical and " +
                                 std::to_string(total - verticalCount) +
                                 " horizontal curves: the first half of a net's curves (rounded "
                                 "down) are its vertical ones, so it needs as many horizontal "
                                 "curves as vertical ones, or one more");
    return true;
}

// Turns an index into the combined vector back into the list it came from: with 3 vertical curves,
// k = 4 is "horizontal[1]".
std::string curveName(size_t k, int verticalCount) {
    const size_t vertical = static_cast<size_t>(verticalCount);
    return k < vertical ? "vertical[" + std::to_string(k) + "]"
                        : "horizontal[" + std::to_string(k - vertical) + "]";
}

// The right net pairs curve for curve and point for point with the left one (the
// same number of curves gives the same number of vertical ones).
bool checkPairs(Reading& r, const NetFile& net) {
    // Runs only after both nets have read; equal totals imply equal vertical counts, so the right
    // net's own vertical count need not be compared.
    const size_t curves = net.leftNet.size();
    if (net.rightNet.size() != curves)
        return r.fail("nets.right", std::to_string(net.rightNet.size()) +
                                        " curves, but nets.left has " + std::to_string(curves) +
                                        ": the nets pair curve for curve");
    for (size_t k = 0; k < curves; ++k) {
        const size_t left = net.leftNet[k].points.size(), right = net.rightNet[k].points.size();
        if (left != right)
            return r.fail("nets.right." + curveName(k, net.verticalCount),
                          std::to_string(right) + " points, but its partner in nets.left has " +
                              std::to_string(left) + ": the nets pair point for point");
    }
    return true;
}

// A picture's path is read as written; a relative one is taken from the folder of
// the net file.
bool readPicture(Reading& r, const Json& pictures, const char* side, const std::string& folder,
                 NetPicture& out) {
    const std::string where = std::string("pictures.") + side;
    const Json* picture = member(r, pictures, "pictures", side);
    if (!picture) return false;
    if (!picture->is_object()) return r.fail(where, "an object with \"path\" was expected");
    const Json* path = member(r, *picture, where, "path");
    if (!path) return false;
    // The string check comes first, so get_ref is only reached on a string value.
    if (!path->is_string() || path->get_ref<const std::string&>().empty())
        return r.fail(where + ".path", "the picture's file name was expected");
    const std::string& written = path->get_ref<const std::string&>();
    if (written.find('\0') != std::string::npos)
        return r.fail(where + ".path", "a file name holds no NUL character");
    const std::filesystem::path name(written);
    // Example: folder "nets" and written "a.png" give "nets/a.png"; an absolute path, or an empty
    // folder, keeps the text as written.
    out.path = name.is_absolute() || folder.empty() ? written : (folder / name).string();
    // The size is for information; when given, it is a whole number of pixels.
    const auto readSize = [&](const char* key, int& size) {
        const auto it = picture->find(key);
        if (it == picture->end()) return true;
        if (!it->is_number_integer() || it->get<int64_t>() < 0 ||
            it->get<int64_t>() > std::numeric_limits<int>::max())
            return r.fail(where + "." + key, "a size in pixels was expected");
        size = static_cast<int>(it->get<int64_t>());
        return true;
    };
    return readSize("width", out.width) && readSize("height", out.height);
}

// Checks run in the file's order: format, version, pictures, nets; the first failure ends the
// read, so JSON from another program is reported by its format before anything else.
bool readDocument(Reading& r, const Json& doc, const std::string& folder, NetFile& net) {
    if (!doc.is_object()) return r.fail("the file", "a JSON object was expected");
    const Json* format = member(r, doc, "the file", "format");
    if (!format) return false;
    if (!format->is_string() || format->get_ref<const std::string&>() != kNetFormat)
        return r.fail("format", std::string("not a net file of this program (\"") + kNetFormat +
                                    "\" was expected)");
    const Json* version = member(r, doc, "the file", "version");
    if (!version) return false;
    // dump shows the value as found, so a version written as the string "1" is reported with its
    // quotes.
    if (!version->is_number_integer() || version->get<int64_t>() != kNetVersion)
        return r.fail("version", "version " + version->dump() + " is not read by this program (" +
                                     std::to_string(kNetVersion) + " is)");
    const Json* pictures = member(r, doc, "the file", "pictures");
    if (!pictures) return false;
    if (!pictures->is_object())
        return r.fail("pictures", "an object with \"left\" and \"right\" was expected");
    if (!readPicture(r, *pictures, "left", folder, net.left) ||
        !readPicture(r, *pictures, "right", folder, net.right))
        return false;
    const Json* nets = member(r, doc, "the file", "nets");
    if (!nets) return false;
    if (!nets->is_object())
        return r.fail("nets", "an object with \"left\" and \"right\" was expected");
    // The right net's vertical count is read and then dropped; checkPairs makes it equal to the
    // left's.
    int rightVertical = 0;
    return readNet(r, *nets, "left", net.leftNet, net.verticalCount) &&
           readNet(r, *nets, "right", net.rightNet, rightVertical) && checkPairs(r, net);
}

// --- Writing --------------------------------------------------------------------------

std::string number(float v) {
    // Builds a Json holding the float itself, so dump formats it at float precision rather than as
    // a widened double.
    return Json(v).dump();
}

// "[x, y]" (appended; string sums of this shape trip a false warning of GCC 12).
void appendPair(std::string& text, float x, float y) {
    text += '[';
    text += number(x);
    text += ", ";
    text += number(y);
    text += ']';
}

// Writes "[x, y]" and, for a tangent set by hand, drops the closing bracket and continues: [1, 2]
// becomes [1, 2, 0.5, -1], the four-element form readPoint reads back.
void appendPoint(std::string& text, const NetPoint& p) {
    appendPair(text, p.x, p.y);
    if (!p.tangentSet) return;
    text.pop_back();
    text += ", ";
    text += number(p.tangentX);
    text += ", ";
    text += number(p.tangentY);
    text += ']';
}

// One curve becomes one line; "lead" follows "points" and is written only when hasLead is set.
std::string curveText(const NetCurve& curve) {
    std::string text = "{\"points\": [";
    for (size_t k = 0; k < curve.points.size(); ++k) {
        if (k) text += ", ";
        appendPoint(text, curve.points[k]);
    }
    text += ']';
    if (curve.hasLead) {
        text += ", \"lead\": ";
        appendPair(text, curve.leadX, curve.leadY);
    }
    return text + "}";
}

// curves[first .. end) as the lines of one list, indented by `indent`.
std::string listText(const std::vector<NetCurve>& curves, size_t first, size_t end,
                     const std::string& indent) {
    // An empty list stays on the key's line instead of opening an indented block.
    if (first == end) return "[]";
    std::string text = "[\n";
    for (size_t k = first; k < end; ++k)
        text += indent + "  " + curveText(curves[k]) + (k + 1 < end ? ",\n" : "\n");
    return text + indent + "]";
}

// Splitting at verticalCount writes exactly the order readNet reads: the first verticalCount
// curves under "vertical", the rest under "horizontal".
std::string netText(const std::vector<NetCurve>& curves, int verticalCount) {
    const size_t vertical = static_cast<size_t>(verticalCount);
    return "{\n      \"vertical\": " + listText(curves, 0, vertical, "      ") +
           ",\n      \"horizontal\": " + listText(curves, vertical, curves.size(), "      ") +
           "\n    }";
}

// The picture's path as the file names it: from the net file's folder when the
// picture lies under it, else absolute. Paths are compared as written (no links
// are followed), both made absolute from the working directory.
std::string pathFromFolder(const std::string& picture, const std::string& netPath) {
    namespace fs = std::filesystem;
    // On any error from making a path absolute, the picture path is written as it was given.
    std::error_code error;
    const fs::path absolutePicture = fs::absolute(picture, error).lexically_normal();
    if (error) return picture;
    const fs::path folder = fs::absolute(netPath, error).lexically_normal().parent_path();
    if (error) return picture;
    // Example: net file /a/n.json and picture /a/img/p.png give "img/p.png"; picture /b/p.png
    // gives "../b/p.png", whose first part is "..", so "/b/p.png" is written instead.
    const fs::path relative = absolutePicture.lexically_relative(folder);
    if (!relative.empty() && *relative.begin() != "..") return relative.string();
    return absolutePicture.string();
}

std::string pictureText(const NetPicture& picture, const std::string& netPath) {
    // dump quotes and escapes the path, and throws on text that is not UTF-8; netFileText catches
    // that.
    std::string text = "{\"path\": " + Json(pathFromFolder(picture.path, netPath)).dump();
    // The size is written only when both sides are positive; otherwise both keys are left out.
    if (picture.width > 0 && picture.height > 0)
        text += ", \"width\": " + std::to_string(picture.width) +
                ", \"height\": " + std::to_string(picture.height);
    return text + "}";
}

// Where a point's and a curve's floats sit in the store.
void putPoint(CurveStore& s, int c, int j, const NetPoint& p) {
    // Tangent values and the flag are written only for a tangent set by hand; putNetIntoStore has
    // zeroed them, so an unset tangent reads as zero.
    const int slot = slotOf(c, j);
    s.controlPoints[slot] = p.x;
    s.controlPoints[slot + 1] = p.y;
    if (!p.tangentSet) return;
    s.tangents[slot] = p.tangentX;
    s.tangents[slot + 1] = p.tangentY;
    s.tangentSet[slot] = 1;
}

void putCurve(CurveStore& s, int c, const NetCurve& curve) {
    s.pointCount[c] = static_cast<int32_t>(curve.points.size());
    for (size_t j = 0; j < curve.points.size(); ++j)
        putPoint(s, c, static_cast<int>(j), curve.points[j]);
    // The lead goes into the leading phantom, slot -1 of the curve.
    if (!curve.hasLead) return;
    s.controlPoints[slotOf(c, -1)] = curve.leadX;
    s.controlPoints[slotOf(c, -1) + 1] = curve.leadY;
}

// The count is clamped to 0 .. kMaxPointsPerCurve, so a bad count cannot read outside the curve's
// slots.
NetCurve curveFromStore(const CurveStore& s, int c) {
    NetCurve curve;
    const int n = std::clamp(s.pointCount[c], 0, kMaxPointsPerCurve);
    // Indices at or past n count as not set, so for a one-point curve only point 0 can give it a
    // lead.
    const auto setByHand = [&](int j) { return j < n && s.tangentSet[slotOf(c, j)] != 0; };
    for (int j = 0; j < n; ++j) {
        const int slot = slotOf(c, j);
        NetPoint p{s.controlPoints[slot], s.controlPoints[slot + 1]};
        if (setByHand(j)) {
            p.tangentSet = true;
            p.tangentX = s.tangents[slot];
            p.tangentY = s.tangents[slot + 1];
        }
        curve.points.push_back(p);
    }
    // The drawing derives the leading phantom only when neither tangent is set.
    curve.hasLead = setByHand(0) || setByHand(1);
    if (curve.hasLead) {
        curve.leadX = s.controlPoints[slotOf(c, -1)];
        curve.leadY = s.controlPoints[slotOf(c, -1) + 1];
    }
    return curve;
}

}  // namespace

// Returns "" on success and a reason otherwise; `net` is assigned only on success, because
// everything is read into a local NetFile first.
std::string parseNetText(std::string_view text, const std::string& folder, NetFile& net) {
    // The parser takes a NUL for the end of the text: anything after one would go
    // unread. A NUL anywhere is refused, where it stands.
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos) {
        const std::string_view before = text.substr(0, nul);
        const size_t line = std::count(before.begin(), before.end(), '\n') + 1;
        const size_t lineStart = before.rfind('\n');
        const size_t column = nul - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
        return "not JSON: a NUL character at line " + std::to_string(line) + ", column " +
               std::to_string(column);
    }
    Json doc;
    try {
        // Throwing TooDeep leaves the parser at the first value past kMaxDepth; returning true
        // otherwise keeps every value.
        const Json::parser_callback_t depthLimit = [](int depth, Json::parse_event_t, Json&) {
            if (depth > kMaxDepth) throw TooDeep{};
            return true;
        };
        doc = Json::parse(text.begin(), text.end(), depthLimit);
    } catch (const Json::parse_error& e) {
        return std::string("not JSON: ") + plain(e.what());
    } catch (const Json::exception& e) {
        // parse_error derives from Json::exception, so it must be caught first; this handler takes
        // the other library exceptions of parsing.
        return std::string("a number beyond the range of floats: ") + plain(e.what());
    } catch (const TooDeep&) {
        return "nested deeper than a net file is";
    }
    Reading r;
    NetFile read;
    if (!readDocument(r, doc, folder, read)) return r.reason;
    net = std::move(read);
    return "";
}

// Both picture files must open as regular files before `net` is replaced; on any failure `net`
// keeps its contents.
std::string readNetFile(const char* path, NetFile& net) {
    std::vector<uint8_t> bytes;
    std::string reason = readRegularFile(path, kMaxNetFileBytes, bytes);
    if (!reason.empty()) return reason;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    NetFile read;
    // A bare name such as "n.json" has an empty parent, so relative picture paths are then kept as
    // written.
    reason = parseNetText(text, std::filesystem::path(path).parent_path().string(), read);
    if (!reason.empty()) return reason;
    reason = regularFileOpens(read.left.path.c_str());
    if (!reason.empty()) return "left picture " + read.left.path + ": " + reason;
    reason = regularFileOpens(read.right.path.c_str());
    if (!reason.empty()) return "right picture " + read.right.path + ": " + reason;
    net = std::move(read);
    return "";
}

// The left bank holds curve numbers 0 .. n - 1 and the right bank n .. 2n - 1. Example: curveCount
// 8 gives n = 4, with left curves 0..3, right curves 4..7 and verticalCount 2.
NetFile netFromStore(const CurveStore& s) {
    NetFile net;
    const int n = s.curveCount / 2;
    net.verticalCount = n / 2;
    for (int c = 0; c < n; ++c) {
        net.leftNet.push_back(curveFromStore(s, c));
        net.rightNet.push_back(curveFromStore(s, c + n));
    }
    return net;
}

void putNetIntoStore(const NetFile& net, CurveStore& s) {
    // Everything is zeroed first, so tangents not given stay unset and a curve without a lead
    // keeps a zero leading phantom.
    s.pointCount.fill(0);
    s.controlPoints.fill(0.0f);
    s.tangents.fill(0.0f);
    s.tangentSet.fill(0);
    // A net of no curves is the fresh store's: one empty current curve.
    const int n = std::max(1, static_cast<int>(net.leftNet.size()));
    s.curveCount = 2 * n;
    // The cursor is the last right curve, 2n - 1, which keeps curveCount equal to curveCursor + 1.
    s.curveCursor = 2 * n - 1;
    // Right curve i goes to i + n; rightNet must be at least as long as leftNet, which checkPairs
    // ensures for a net that was read.
    for (size_t i = 0; i < net.leftNet.size(); ++i) {
        putCurve(s, static_cast<int>(i), net.leftNet[i]);
        putCurve(s, static_cast<int>(i) + n, net.rightNet[i]);
    }
}

// The text is built in one expression; the only exception caught is the library's, from a picture
// path that dump refuses.
std::string netFileText(const NetFile& net, const std::string& path, std::string& text) {
    try {
        text = std::string("{\n  \"format\": \"") + kNetFormat +
               "\",\n  \"version\": " + std::to_string(kNetVersion) +
               ",\n  \"pictures\": {\n    \"left\": " + pictureText(net.left, path) +
               ",\n    \"right\": " + pictureText(net.right, path) +
               "\n  },\n  \"nets\": {\n    \"left\": " + netText(net.leftNet, net.verticalCount) +
               ",\n    \"right\": " + netText(net.rightNet, net.verticalCount) + "\n  }\n}\n";
    } catch (const Json::exception&) {
        return "a picture's path is not UTF-8 text";
    }
    return "";
}

// Nothing is written when the text cannot be built; `replace` is passed on as Existing::Replace or
// Existing::Keep.
std::string writeNetFile(const std::string& path, const NetFile& net, bool replace) {
    std::string text;
    const std::string reason = netFileText(net, path, text);
    if (!reason.empty()) return reason;
    return writeFileWhole(path.c_str(), reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                          replace ? Existing::Replace : Existing::Keep);
}

}  // namespace mw
