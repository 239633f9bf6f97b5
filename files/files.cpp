// files.cpp -- reading and writing whole files with system calls only, every call
// checked.
#include "files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace mw {

namespace {

constexpr int kTemporaryNames = 100;  // tries at a free temporary name beside the file

// Closes the descriptor when the reading or checking function returns.
struct Closer {
    int fd;
    ~Closer() { close(fd); }
};

// Opened without blocking, so that a FIFO or a device cannot stall the program,
// and checked for a regular file before anything is read.
std::string openRegularFile(const char* path, int& fd, struct stat& info) {
    fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    if (fstat(fd, &info) != 0) return std::strerror(errno);
    if (S_ISDIR(info.st_mode)) return "is a directory";
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    return "";
}

// Syncs the folder of path, so that a rename reaches the disk too. Best effort:
// the file is in place whether or not its folder can be synced.
void syncFolder(const char* path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Puts the written temporary file at path, over what is there or only where
// nothing is.
std::string rename(const char* temporary, const char* path, Existing existing) {
    if (existing == Existing::Replace)
        return ::rename(temporary, path) == 0 ? "" : std::strerror(errno);
    if (renameat2(AT_FDCWD, temporary, AT_FDCWD, path, RENAME_NOREPLACE) == 0) return "";
    if (errno != EINVAL && errno != ENOSYS) return std::strerror(errno);
    // A file system without the no-replace rename: a new link fails where a file is.
    if (link(temporary, path) != 0) return std::strerror(errno);
    unlink(temporary);
    return "";
}

// Writes bytes to the open temporary file and syncs it; its size on the disk must
// then be the size written.
std::string writeAndSync(int fd, const uint8_t* bytes, size_t size) {
    std::string reason = writeAll(fd, bytes, size);
    if (!reason.empty()) return reason;
    if (fsync(fd) != 0) return std::strerror(errno);
    struct stat written {};
    if (fstat(fd, &written) != 0) return std::strerror(errno);
    if (written.st_size != static_cast<off_t>(size))
        return "file holds " + std::to_string(written.st_size) + " bytes, not " +
               std::to_string(size);
    return "";
}

}  // namespace

std::string readRegularFile(const char* path, long long maxBytes, std::vector<uint8_t>& bytes) {
    bytes.clear();
    int fd = -1;
    struct stat info {};
    std::string reason = openRegularFile(path, fd, info);
    if (fd < 0) return reason;
    const Closer closer{fd};
    if (!reason.empty()) return reason;
    if (info.st_size > maxBytes)
        return "file larger than " + std::to_string(maxBytes >> 20) + " MiB";
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::strerror(errno);
        if (n == 0) return "file shrank while being read";
        done += static_cast<size_t>(n);
    }
    return "";
}

std::string regularFileOpens(const char* path) {
    int fd = -1;
    struct stat info {};
    const std::string reason = openRegularFile(path, fd, info);
    if (fd >= 0) close(fd);
    return reason;
}

// A short write is followed by one that fails with the reason (no space, file too
// large, I/O error), or by one that writes nothing.
std::string writeAll(int fd, const uint8_t* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::strerror(errno);
        if (n == 0) return "nothing written";
        done += static_cast<size_t>(n);
    }
    return "";
}

// A temporary name of our own: nothing already beside the file is overwritten, and
// a link planted under the name is not followed.
std::string writeFileWhole(const char* path, const uint8_t* bytes, size_t size, Existing existing) {
    std::string temporary;
    int fd = -1;
    for (int k = 1; k <= kTemporaryNames && fd < 0; ++k) {
        temporary = std::string(path) + ".part" + (k > 1 ? std::to_string(k) : "");
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return std::strerror(errno);
    }
    if (fd < 0) return "no free temporary name beside it";
    std::string reason = writeAndSync(fd, bytes, size);
    if (close(fd) != 0 && reason.empty()) reason = std::strerror(errno);
    if (reason.empty()) reason = rename(temporary.c_str(), path, existing);
    if (!reason.empty()) {
        unlink(temporary.c_str());
        return reason;
    }
    syncFolder(path);
    return "";
}

std::string putFileInPlace(const char* temporary, const char* path) {
    const int fd = open(temporary, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    std::string reason;
    if (fsync(fd) != 0) reason = std::strerror(errno);
    close(fd);
    if (reason.empty()) reason = rename(temporary, path, Existing::Replace);
    if (reason.empty()) syncFolder(path);
    return reason;
}

}  // namespace mw
