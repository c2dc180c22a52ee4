#pragma once
// Files and directories: what is at a path, and directories walked one level at a time, in which files are
// created, written, removed and renamed.

#include "platform/error.h"
#include "platform/input_file.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace zento::platform {

// The first buffer.size() bytes of the file at path, or all of it when it is shorter, read straight into
// buffer so that no other copy of them is made (for a secret that lives in memory of its own); the number of
// bytes read. A path holding a NUL or a directory is an error. POSIX: open() and read(); Windows: CreateFileW
// and ReadFile.
std::expected<std::size_t, OsError> read_file_start(const std::filesystem::path& path,
                                                    std::span<std::uint8_t> buffer);

enum class FileKind { Missing, Directory, Other };
// What is at path, links followed (is_link); Missing also when the path cannot be queried. On Windows a
// reparse point that is no link (a cloud file) is what it is itself.
FileKind file_kind(const std::filesystem::path& path);
// Whether the entry at path is itself a link. POSIX: a symbolic link. Windows: a reparse point whose tag is a
// name surrogate, that is a symbolic link, a junction or a mount point; a cloud file or another reparse point
// that a filter serves as the file it is, is no link.
bool is_link(const std::filesystem::path& path);

struct CreateFileError {
    OsError error;
    // Held by someone else in a way that may pass: worth retrying. POSIX: ETXTBSY, an executable that runs.
    // Windows: ERROR_SHARING_VIOLATION or ERROR_LOCK_VIOLATION, a file that someone holds without write
    // sharing, a running executable among them.
    bool locked = false;
};

class Directory;

// A small file read whole (Directory::read_small_file), or why it was not.
struct SmallFile {
    enum class Kind {
        Missing,    // nothing is at the name
        Link,       // a link is, which is not followed
        NotRegular, // a directory, a FIFO, a device or a socket is
        TooLarge,   // the file holds more than the limit
        Read,       // bytes: the whole file
    };
    Kind kind = Kind::Missing;
    std::vector<std::uint8_t> bytes{};
};

// A file open for writing; closed when destroyed.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(OutputFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
    OutputFile& operator=(OutputFile&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = std::exchange(other.handle_, -1);
        }
        return *this;
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { close(); }

    // Writes all of data.
    std::expected<void, OsError> write(std::span<const std::uint8_t> data);
    // Returns once what was written is on the device, so that a rename after it never names a part (fsync;
    // FlushFileBuffers on Windows).
    std::expected<void, OsError> flush_to_device();
    // Where the next write goes (SEEK_SET; SetFilePointerEx on Windows).
    std::expected<void, OsError> seek(std::uint64_t offset);
    // The file cut or grown to size bytes (ftruncate; SetEndOfFile on Windows, which also moves the
    // position there).
    std::expected<void, OsError> set_size(std::uint64_t size);
    // Which file this is (input_file.h).
    std::expected<FileIdentity, OsError> identity() const;
    void close();

private:
    friend class Directory;
    explicit OutputFile(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = -1;
};

// A directory reached from a base directory one level at a time, never through a link (is_link: on Windows
// a folder that is another kind of reparse point, a cloud folder, is a folder like any other). Every level
// from the base down is held open, so that moving to another directory below the same base opens only the
// levels that differ; what is held is bounded by the depth of one path. The base itself may be reached
// through links.
//
// While a level is held, nobody can make what is done in the directory go through a link put in the place
// of a level. Each system gets there its own way:
// - POSIX: each level is opened relative to the descriptor of the one above it, with O_NOFOLLOW, and files
//   are created, removed and renamed relative to the last one (the *at calls). Nothing below the base is
//   looked up by name again, so a level swapped for a link changes nothing. A level may still be renamed
//   while held; what is done in it then goes where the directory is now.
// - Windows: no call opens a name relative to a held directory, so each level and every file call takes
//   the full path. Every level, the base included, is held without delete sharing: renaming, removing or
//   replacing a directory takes DELETE access, which that sharing refuses (a sharing violation), so no level
//   can move while held and the full path keeps leading through the levels held. A level opened with delete
//   sharing (LEVEL_SHARE, win32/directory_levels.cpp) could be renamed and a link put in its place between
//   two calls, and the next file would go where the link leads. The names above the base are looked up
//   again on every call.
class Directory {
public:
    // The base directory itself.
    static std::expected<Directory, OsError> open(const std::filesystem::path& base);
    // base/relative, whose levels that do not exist are created when create_missing. nullopt: a level is a
    // link, and nothing below it was created or opened. A level "." or ".." is refused.
    static std::expected<std::optional<Directory>, OsError>
    open_below(const std::filesystem::path& base, const std::filesystem::path& relative, bool create_missing);
    Directory(Directory&& other) noexcept
        : path_(std::move(other.path_)), levels_(std::exchange(other.levels_, {})) {}
    Directory& operator=(Directory&&) = delete;
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    ~Directory();

    // Moves to base/relative, the base being the one this directory was opened from, as open_below would
    // reach it: the levels shared with the present path stay open, the others are closed or opened. false: a
    // level is a link; then, as on an error, the directory stands at the last level reached above it.
    std::expected<bool, OsError> move_to(const std::filesystem::path& relative, bool create_missing);

    // base/relative, a level for each of relative's.
    const std::filesystem::path& path() const { return path_; }

    // One attempt to create the file name (a single level) here for writing, truncating an existing file.
    // A link at name is removed and the new file made in its place, never written through; anything else
    // that is not a regular file is refused without waiting for it (POSIX: a FIFO, a socket or a device
    // answers ENXIO). Others may open the file while it is written: POSIX has no sharing to refuse them,
    // and Windows opens it shared for reading, writing and deleting. On Windows a hidden or system file
    // keeps those attributes, and a reparse point that is no link (a cloud file) is written through its
    // filter as the file it is. executable: POSIX gives the file an execute bit for each of owner, group
    // and other who may read it; Windows has no execute bit.
    std::expected<OutputFile, CreateFileError> create_file_once(const std::filesystem::path& name,
                                                                bool executable) const;

    // create_file_once(name, executable) for a file that is to be renamed over replaced (both single levels):
    // where a regular file is at replaced, the new file takes its permission bits (setuid, setgid and sticky
    // aside) and, when executable, the execute bits create_file_once gives, as replaced would keep them when
    // written over in place. POSIX: fstatat with AT_SYMLINK_NOFOLLOW on replaced, fchmod on the new file.
    // Windows: create_file_once alone; the new file takes the folder's inherited permissions and no
    // attribute of replaced.
    std::expected<OutputFile, CreateFileError> create_replacement(const std::filesystem::path& name,
                                                                  const std::filesystem::path& replaced,
                                                                  bool executable) const;

    // Removes the file name (a single level) here, never a directory; a link is removed as a link, not what
    // it points to (on Windows a link to a directory too), and a read-only file is removed too. POSIX:
    // unlinkat, which a file's own mode bits do not stop. Windows: DeleteFileW, and where it refuses (a
    // read-only file, a link to a directory) the entry itself marked for deletion with POSIX semantics and
    // its read-only attribute ignored; where the system has no such mark, the attribute is cleared first
    // and given back when the mark fails. Windows refuses to remove a running executable.
    std::expected<void, OsError> remove_file(const std::filesystem::path& name) const;

    // Renames the file from to the name to (both single levels) here, never replacing what is at to; a
    // running executable can be renamed (POSIX: it keeps its inode; Windows: the loader shares its image
    // for deletion, which a rename needs). POSIX: renameat2 with RENAME_NOREPLACE, and on a file system
    // without it a second link made under to (which fails when to is taken), then from removed. Windows:
    // MoveFileExW without MOVEFILE_REPLACE_EXISTING.
    std::expected<void, OsError> rename_no_replace(const std::filesystem::path& from,
                                                   const std::filesystem::path& to) const;

    // Renames the file from to the name to (both single levels) here in one step, replacing a file at to:
    // to names the old file or the new one throughout. POSIX: renameat, which replaces a running
    // executable (it keeps its inode) and a read-only file alike, and returns before the rename is on the
    // device. Windows: MoveFileExW with MOVEFILE_REPLACE_EXISTING and MOVEFILE_WRITE_THROUGH, which returns
    // once the rename is on the device, and refuses to replace a running executable, a read-only file or a
    // file that someone holds open.
    std::expected<void, OsError> rename_replace(const std::filesystem::path& from,
                                                const std::filesystem::path& to) const;

    // Gives the file name (a single level) here the execute bits that create_file_once gives an executable
    // file, for each of owner, group and other who may read it, leaving its content alone; never through a
    // link. POSIX: openat with O_NOFOLLOW (a link fails with ELOOP), fstat (anything but a regular file is
    // refused), fchmod. Windows has no execute bit: the file is only opened, to tell that it is there
    // (FILE_FLAG_OPEN_REPARSE_POINT, no access asked).
    std::expected<void, OsError> add_execute_bits(const std::filesystem::path& name) const;

    // The file name (a single level) here read whole when it holds at most limit bytes, never through a
    // link. POSIX: openat with O_NOFOLLOW (a link fails with ELOOP) and O_NONBLOCK (a FIFO does not hold the
    // open), then fstat on the descriptor. Windows: CreateFileW with FILE_FLAG_OPEN_REPARSE_POINT, which
    // opens a link itself rather than what it points to, and the handle's attributes and reparse tag
    // tell a link (win32::link_at); a reparse point that is no link is read through its filter.
    std::expected<SmallFile, OsError> read_small_file(const std::filesystem::path& name,
                                                      std::size_t limit) const;

    // What an entry of a directory is, looked at itself, never through a link.
    enum class EntryType { Missing, File, Folder, Link, Other };
    struct ListedEntry {
        std::filesystem::path name; // a single level
        EntryType type = EntryType::Other;
        FileIdentity identity{}; // of a File
        std::uint64_t size = 0;  // of a File
        bool executable = false; // a File with an execute bit (POSIX); Windows has none
    };

    // What is at name (a single level) here. POSIX: fstatat with AT_SYMLINK_NOFOLLOW. Windows: a handle on
    // the entry itself (FILE_FLAG_OPEN_REPARSE_POINT); a link is a name surrogate (is_link), another
    // reparse point is the file or folder it is.
    std::expected<EntryType, OsError> entry_type(const std::filesystem::path& name) const;

    // Every entry here but "." and "..", in no particular order; a link is listed as one, never followed.
    // POSIX: read through a descriptor of this level (fdopendir), each entry looked at relative to it
    // (fstatat, AT_SYMLINK_NOFOLLOW), so a level swapped for a link meanwhile changes nothing. Windows:
    // FindFirstFileExW over this level's path, which the levels held keep leading here; each file is
    // opened itself (FILE_FLAG_OPEN_REPARSE_POINT) for its identity.
    std::expected<std::vector<ListedEntry>, OsError> list() const;

    // The file name (a single level) here, made new for reading and writing: anything at name, a link
    // included, fails it and is left alone. POSIX: openat with O_CREAT | O_EXCL | O_NOFOLLOW, mode 0666
    // less the umask (EEXIST when taken). Windows: CreateFileW with CREATE_NEW and
    // FILE_FLAG_OPEN_REPARSE_POINT (ERROR_FILE_EXISTS when taken), shared for reading and deleting only, the
    // folder's inherited permissions.
    std::expected<OutputFile, OsError> create_new_file(const std::filesystem::path& name) const;

    // The file name (a single level) here, opened for reading as InputFile::open does, relative to this
    // level on POSIX (openat), by the full path on Windows.
    std::expected<InputFile, OpenInputError> open_input(const std::filesystem::path& name) const;

    // One open level: its name (empty for the base), its handle, and whether this directory made it. In a
    // level it made, a file is first made anew, which needs no look at what was there.
    struct Level {
        std::filesystem::path name;
        std::intptr_t handle = -1;
        bool made = false;
    };

private:
    Directory(std::filesystem::path path, Level base) : path_(std::move(path)) { levels_.push_back(base); }
    void close_below(std::size_t kept);
    std::filesystem::path path_;
    std::vector<Level> levels_; // the base first
};

} // namespace zento::platform
