// files.h -- whole files: a regular file read under a size limit, and a file
// written whole or not at all (a temporary name beside it, every write checked,
// synced, renamed into place, the folder synced). Pictures, net files, the
// animation's frames, the renderer's PNG frames and its video all go through here.
//
// Every operation returns an empty text on success, or the reason it failed, in
// the system's words where the system gave one. Nothing here prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mw {

// Reads the whole regular file at path, of at most maxBytes, into bytes. A FIFO or
// a device in its place is refused without blocking.
std::string readRegularFile(const char* path, long long maxBytes, std::vector<uint8_t>& bytes);

// Whether path names a regular file that can be opened for reading.
std::string regularFileOpens(const char* path);

// Writes all of bytes to fd, going on after interruptions and short writes.
std::string writeAll(int fd, const uint8_t* bytes, size_t size);

// What may stand at the path a file is put at.
enum class Existing {
    Replace,  // a file already there is replaced
    Keep,     // a file already there stays, and the new one is refused
};

// Writes size bytes to path whole or not at all: under the first free name of
// path.part, path.part2, ... beside it, synced, its size checked, then put at path
// as `existing` says and the folder synced. On failure the temporary file is gone
// and whatever was at path is as it was.
std::string writeFileWhole(const char* path, const uint8_t* bytes, size_t size,
                           Existing existing = Existing::Replace);

// Puts a file that another program wrote under `temporary` at path: synced,
// renamed over what is there, the folder synced. On failure `temporary` stays
// for the caller to remove.
std::string putFileInPlace(const char* temporary, const char* path);

}  // namespace mw
