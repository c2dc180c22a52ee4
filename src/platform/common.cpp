// The parts of the seam that are the same on every platform.
#include "platform/platform.h"

namespace zento::platform {

std::string describe(const OsError& error) {
    return error.message + " (os error " + std::to_string(error.code) + ")";
}

OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(other.handle_) {
    other.handle_ = -1;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

OutputFile::~OutputFile() {
    close();
}

Directory::Directory(Directory&& other) noexcept
    : path_(std::move(other.path_)), handles_(std::move(other.handles_)) {
    other.handles_.clear();
}

} // namespace zento::platform
