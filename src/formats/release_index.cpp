/*
 * Turns a ReleaseIndex into its JSON text and reads such a text back under its rules. Writing is
 * string building: index_text joins the sections and takes each entry from entry_text. Reading
 * goes from parse_index through json::parse_detailed to a tree of values, which Reader objects
 * walk, one per JSON object. The Readers of a parse share one optional IndexError owned by
 * parse_index; the first fault fills it, and parse_index looks at it before it returns the index.
 * The package's and patches file's sizes have to be read before the entries, whose ranges are
 * checked against them.
 */
#include "formats/release_index.h"

#include "common/utf8.h"
#include "formats/json.h"
#include "formats/zip_format.h"

#include <algorithm>
#include <set>

namespace zento::index {
namespace {

constexpr std::string_view INDEX_SUFFIX = ".index";
constexpr std::string_view PATCHES_SUFFIX = ".patches";
constexpr std::string_view VERSION_MEMBER = "zento-index";

// The text of one object: its members as "name": value, comma separated.
class ObjectText {
public:
    // value goes in as it stands, so it must already be JSON, such as a number or the result of
    // done(); plain strings go through add_string. The first member opens the brace and later ones
    // put a comma, as in {"size":5,"length":7 before done() closes it.
    ObjectText& add(std::string_view name, std::string_view value) {
        text_ += text_.empty() ? "{" : ",";
        text_ += json::quoted(name) + ":" + std::string(value);
        return *this;
    }
    ObjectText& add(std::string_view name, std::uint64_t value) { return add(name, std::to_string(value)); }
    ObjectText& add_string(std::string_view name, std::string_view value) {
        return add(name, json::quoted(value));
    }
    // The brace is added to a copy, so text_ stays open. Without members no brace was ever opened,
    // hence the separate "{}".
    std::string done() const { return text_.empty() ? "{}" : text_ + "}"; }

private:
    std::string text_;
};

std::string chunks_text(std::span<const Chunk> chunks) {
    std::string text = "[";
    for (const Chunk& chunk : chunks) {
        // Before the first chunk text holds only the bracket, so a size above 1 means that a comma
        // is due.
        text += (text.size() > 1 ? "," : "") + ObjectText()
                                                   .add("size", chunk.size)
                                                   .add_string("hash", to_hex(chunk.hash))
                                                   .add("length", chunk.length)
                                                   .done();
    }
    return text + "]";
}

std::string entry_text(const IndexEntry& entry) {
    ObjectText text;
    text.add_string("name", entry.name).add("mode", std::uint64_t{entry.mode});
    // read_entry refuses a directory that has any of FILE_MEMBERS, even with the value 0, so a
    // directory's text must end here.
    if (entry.is_directory()) {
        return text.done();
    }
    text.add("size", entry.size)
        .add_string("hash", to_hex(entry.hash))
        .add("method", std::uint64_t{entry.method})
        .add("offset", entry.offset)
        .add("length", entry.length);
    // Left out when empty, because read_chunks takes even an empty list as chunks and then holds
    // the entry to the Zstandard method and to matching sums.
    if (!entry.chunks.empty()) {
        text.add("chunks", chunks_text(entry.chunks));
    }
    if (entry.patch) {
        text.add("patch", ObjectText()
                              .add_string("from", to_hex(entry.patch->from))
                              .add("offset", entry.patch->offset)
                              .add("length", entry.patch->length)
                              .done());
    }
    return text.done();
}

// A path of members, grown as the parser descends, for the failure's `where`.
std::string member(std::string_view parent, std::string_view name) {
    // The top has an empty path and needs no dot: "package" first, then "package.size".
    return parent.empty() ? std::string(name) : std::string(parent) + "." + std::string(name);
}

std::string element(std::string_view parent, std::size_t at) {
    return std::string(parent) + "[" + std::to_string(at) + "]";
}

// The members of one object read with their types. The first failure of a parse is kept (each failure
// names its member) and every read after it gives an empty value, so that a parse reads on and tells at its
// end.
class Reader {
public:
    // value and error are kept as references, so both must outlive the Reader.
    Reader(const json::Value& value, std::string where, std::string entry, std::optional<IndexError>& error)
        : value_(value), where_(std::move(where)), entry_(std::move(entry)), error_(error) {}

    bool is_object() const { return value_.as_object() != nullptr; }
    // An explicit null counts as absent, since get gives null for a missing member too: "chunks":
    // null is the same as no chunks.
    bool has(std::string_view name) const { return !value_.get(name).is_null(); }
    const std::string& where() const { return where_; }
    const std::string& entry() const { return entry_; }
    bool failed() const { return error_.has_value(); }

    // A negative or fractional number fails like a missing member, and so does one above most.
    // Callers that narrow the result pass their type's limit: with UINT32_MAX, 4294967296 is
    // refused instead of being cast to 0.
    std::uint64_t number(std::string_view name, std::uint64_t most = UINT64_MAX) const {
        const auto value = value_.get(name).as_u64();
        if (!value || *value > most) {
            fault(IndexErrorKind::Missing, name);
            return 0;
        }
        return *value;
    }
    std::string text(std::string_view name) const {
        const std::string* value = value_.get(name).as_string();
        if (value == nullptr) {
            fault(IndexErrorKind::Missing, name);
            return {};
        }
        return *value;
    }
    // Tells two failures apart: a member that is no string is Missing, while a string that
    // hash_from_hex does not take is BadHash.
    ContentHash hash(std::string_view name) const {
        const std::string* value = value_.get(name).as_string();
        const auto hash = value == nullptr ? std::nullopt : hash_from_hex(*value);
        if (!hash) {
            fault(value == nullptr ? IndexErrorKind::Missing : IndexErrorKind::BadHash, name);
            return {};
        }
        return *hash;
    }
    // The inner Reader is returned even when the member is no object. Its own reads then find null
    // and fault as well, but this fault came first and is the one kept.
    Reader object(std::string_view name) const {
        Reader inner(value_.get(name), member(where_, name), entry_, error_);
        if (!inner.is_object()) {
            fault(IndexErrorKind::Missing, name);
        }
        return inner;
    }
    // The span views the array inside the parsed value and is valid only as long as that value
    // lives.
    std::span<const json::Value> array(std::string_view name) const {
        const json::Array* array = value_.get(name).as_array();
        if (array == nullptr) {
            fault(IndexErrorKind::Missing, name);
            return {};
        }
        return *array;
    }
    // The element at of an array as an object of the entry's.
    Reader element_of(std::span<const json::Value> array, std::string_view name, std::size_t at,
                      std::string entry) const {
        // at must be within array, which must be the one called name, since both make up the path:
        // "entries[3]", or from that entry's Reader "entries[3].chunks[0]".
        Reader inner(array[at], element(member(where_, name), at), std::move(entry), error_);
        if (!inner.is_object()) {
            inner.fault_here(IndexErrorKind::Missing);
        }
        return inner;
    }

    // Kept unless an earlier failure is.
    void fault(IndexErrorKind kind, std::string_view name) const { keep(kind, member(where_, name)); }
    void fault_here(IndexErrorKind kind) const { keep(kind, where_); }

private:
    // Can be const because it writes through the reference error_, not into the Reader itself.
    void keep(IndexErrorKind kind, std::string where) const {
        if (!error_) {
            error_ = IndexError{.kind = kind, .where = std::move(where), .entry = entry_};
        }
    }

    const json::Value& value_;
    std::string where_;
    std::string entry_;
    std::optional<IndexError>& error_;
};

// A level of a name: not empty, "." or "..", and without '\', ':' or control characters.
bool is_name_level(std::string_view level) {
    // Without the cast, bytes of non-ASCII letters would be negative where char is signed and
    // count as control characters. A '/' is not looked for here: is_entry_name splits at it, and
    // read_patches_file tests for it.
    return !level.empty() && level != "." && level != ".." && std::ranges::none_of(level, [](char c) {
        return c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
}

bool is_entry_name(std::string_view name) {
    if (!is_valid_utf8(name)) {
        return false;
    }
    // Only one slash is dropped, so "a//" still has an empty level and fails, and "/" becomes
    // empty and fails below.
    if (name.ends_with('/')) {
        name.remove_suffix(1);
    }
    if (name.empty()) {
        return false;
    }
    for (std::size_t start = 0;;) {
        const std::size_t slash = name.find('/', start);
        // For "bin/a.dll" the levels are "bin" from 0 and "a.dll" from 4. At the last one slash is
        // npos, and substr cuts the oversized count at the end of the name.
        if (!is_name_level(name.substr(start, slash - start))) {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        start = slash + 1;
    }
}

// [offset, offset + length) inside size bytes.
bool inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    // Subtracts because offset + length could wrap around; the first test keeps size - offset from
    // wrapping. With size 100, offset 90 allows a length up to 10.
    return offset <= size && length <= size - offset;
}

bool is_known_method(std::uint64_t method) {
    return method == zip::METHOD_STORE || method == zip::METHOD_DEFLATE || method == zip::METHOD_ZSTD;
}

Chunking read_chunking(const Reader& top) {
    const Reader reader = top.object("chunking");
    Chunking chunking;
    chunking.name = reader.text("name");
    chunking.parameters.min = static_cast<std::uint32_t>(reader.number("min", UINT32_MAX));
    chunking.parameters.average = static_cast<std::uint32_t>(reader.number("average", UINT32_MAX));
    chunking.parameters.max = static_cast<std::uint32_t>(reader.number("max", UINT32_MAX));
    return chunking;
}

std::optional<PatchesFile> read_patches_file(const Reader& top) {
    if (!top.has("patches")) {
        return std::nullopt;
    }
    const Reader reader = top.object("patches");
    // Braced values are evaluated from left to right, so when both members are wrong the failure
    // names "file".
    PatchesFile patches{reader.text("file"), reader.number("size")};
    // The file lies beside the index, so its name must be a single level; a slash or ".." would
    // lead to another directory.
    if (!is_name_level(patches.file) || !is_valid_utf8(patches.file) ||
        patches.file.find('/') != std::string::npos) {
        reader.fault(IndexErrorKind::PatchesName, "file");
    }
    return patches;
}

void read_chunks(const Reader& reader, IndexEntry& entry) {
    if (!reader.has("chunks")) {
        return;
    }
    const auto array = reader.array("chunks");
    // Relies on read_file_data having filled in method, size and length already; the sums below
    // are measured against them.
    if (entry.method != zip::METHOD_ZSTD) {
        reader.fault(IndexErrorKind::ChunkedMethod, "chunks");
    }
    std::uint64_t sizes = 0;
    std::uint64_t lengths = 0;
    // Stopping at the first fault keeps sizes <= entry.size and lengths <= entry.length at the
    // start of each turn, which the subtractions below need.
    for (std::size_t at = 0; at < array.size() && !reader.failed(); ++at) {
        const Reader chunk = reader.element_of(array, "chunks", at, entry.name);
        const Chunk read{chunk.number("size"), chunk.hash("hash"), chunk.number("length")};
        // Compares with what is left, as adding first could wrap around. With entry.size 10 and
        // sizes at 6, a chunk of 4 is taken and one of 5 refused.
        if (read.size == 0 || read.length == 0 || read.size > entry.size - sizes ||
            read.length > entry.length - lengths) {
            chunk.fault_here(IndexErrorKind::ChunkSums);
        }
        sizes += read.size;
        lengths += read.length;
        entry.chunks.push_back(read);
    }
    // The loop refuses sums that are too large; this finds those that fall short. An empty list
    // passes only when the entry's size and length are both 0.
    if (sizes != entry.size || lengths != entry.length) {
        reader.fault(IndexErrorKind::ChunkSums, "chunks");
    }
}

void read_patch(const Reader& reader, IndexEntry& entry, const std::optional<PatchesFile>& patches) {
    if (!reader.has("patch")) {
        return;
    }
    const Reader patch = reader.object("patch");
    entry.patch = Patch{patch.hash("from"), patch.number("offset"), patch.number("length")};
    // The patches file's size is the bound for the range, so a patch cannot be judged without that
    // section.
    if (!patches) {
        reader.fault(IndexErrorKind::NoPatchesFile, "patch");
    } else if (entry.patch->length == 0 || !inside(entry.patch->offset, entry.patch->length, patches->size)) {
        reader.fault(IndexErrorKind::OutsidePatches, "patch");
    }
}

void read_file_data(const Reader& reader, IndexEntry& entry, std::uint64_t package_size,
                    const std::optional<PatchesFile>& patches) {
    entry.size = reader.number("size");
    entry.hash = reader.hash("hash");
    const std::uint64_t method = reader.number("method");
    // The cast can cut a large number: 65629 becomes 93 here. The test for a known method
    // therefore uses the uncut value.
    entry.method = static_cast<std::uint16_t>(method);
    entry.offset = reader.number("offset");
    entry.length = reader.number("length");
    if (!is_known_method(method)) {
        reader.fault(IndexErrorKind::BadMethod, "method");
    }
    if (!inside(entry.offset, entry.length, package_size)) {
        reader.fault(IndexErrorKind::OutsidePackage, "offset");
    }
    // Stored data is the content itself, so its length in the package has to equal the size.
    if (method == zip::METHOD_STORE && entry.length != entry.size) {
        reader.fault(IndexErrorKind::StoredLength, "length");
    }
    read_chunks(reader, entry);
    read_patch(reader, entry, patches);
}

// The members read by read_file_data and its helpers; one added there belongs here too, or
// directories could carry it unnoticed.
constexpr std::string_view FILE_MEMBERS[] = {"size", "hash", "method", "offset", "length", "chunks", "patch"};

IndexEntry read_entry(const Reader& top, std::span<const json::Value> array, std::size_t at,
                      std::uint64_t package_size, const std::optional<PatchesFile>& patches) {
    // Looked up before the Reader is made, so that a failure in the entry, even of its mode, can
    // tell the entry's name. An element that is no object gives an empty name.
    const std::string* name = array[at].get("name").as_string();
    const Reader reader = top.element_of(array, "entries", at, name == nullptr ? std::string() : *name);
    IndexEntry entry{.name = reader.text("name"),
                     .mode = static_cast<std::uint32_t>(reader.number("mode", UINT32_MAX))};
    if (!is_entry_name(entry.name)) {
        reader.fault(IndexErrorKind::BadName, "name");
    }
    // The slash at the end of the name decides what is a directory; the mode is not consulted.
    if (!entry.is_directory()) {
        read_file_data(reader, entry, package_size, patches);
        return entry;
    }
    for (const std::string_view data : FILE_MEMBERS) {
        if (reader.has(data)) {
            reader.fault(IndexErrorKind::DirectoryData, data);
        }
    }
    return entry;
}

std::vector<IndexEntry> read_entries(const Reader& top, std::uint64_t package_size,
                                     const std::optional<PatchesFile>& patches) {
    const auto array = top.array("entries");
    std::vector<IndexEntry> entries;
    entries.reserve(array.size());
    std::set<std::string> names;
    for (std::size_t at = 0; at < array.size() && !top.failed(); ++at) {
        entries.push_back(read_entry(top, array, at, package_size, patches));
        // insert reports false for a name it already holds, so the later of two equal entries is
        // at fault, with a path such as "entries[3].name".
        if (!names.insert(entries.back().name).second) {
            top.element_of(array, "entries", at, entries.back().name)
                .fault(IndexErrorKind::DuplicateName, "name");
        }
    }
    return entries;
}

} // namespace

std::string index_file_name(std::string_view package_file_name) {
    return std::string(package_file_name) + std::string(INDEX_SUFFIX);
}

std::string patches_file_name(std::string_view package_file_name) {
    return std::string(package_file_name) + std::string(PATCHES_SUFFIX);
}

// parse_index accepts an index with any chunking values that have the right types; this is the
// separate test for callers that depend on equal cuts.
bool own_chunking(const Chunking& chunking) {
    return chunking.name == chunks::CHUNKING_NAME && chunking.parameters == chunks::CHUNKING;
}

// Nothing is checked on the way out, so index must already keep the rules of parse_index to be
// read back. Reading finds members by name and does not depend on their order or the line breaks.
std::string index_text(const ReleaseIndex& index) {
    std::string text = "{" + json::quoted(VERSION_MEMBER) + ":" + std::to_string(INDEX_VERSION) + ",\n";
    text += "\"package\":" + ObjectText().add("size", index.package_size).done() + ",\n";
    text += "\"chunking\":" +
            ObjectText()
                .add_string("name", index.chunking.name)
                .add("min", std::uint64_t{index.chunking.parameters.min})
                .add("average", std::uint64_t{index.chunking.parameters.average})
                .add("max", std::uint64_t{index.chunking.parameters.max})
                .done() +
            ",\n";
    if (index.patches) {
        text += "\"patches\":" +
                ObjectText().add_string("file", index.patches->file).add("size", index.patches->size).done() +
                ",\n";
    }
    text += "\"entries\":[";
    for (std::size_t at = 0; at < index.entries.size(); ++at) {
        text += (at == 0 ? "\n" : ",\n") + entry_text(index.entries[at]);
    }
    return text + "\n]}\n";
}

std::expected<ReleaseIndex, IndexError> parse_index(std::span<const std::uint8_t> text) {
    // Comes before the parse, so that INDEX_LIMIT bounds the work and memory a text can cost.
    if (text.size() > INDEX_LIMIT) {
        return std::unexpected(IndexError{.kind = IndexErrorKind::TooLong});
    }
    const auto value =
        json::parse_detailed(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    if (!value) {
        return std::unexpected(IndexError{.kind = IndexErrorKind::Json, .json = value.error()});
    }
    std::optional<IndexError> error;
    const Reader top(*value, {}, {}, error);
    const auto version = value->get(VERSION_MEMBER).as_u64();
    // An empty optional is unequal to any number, so a missing version, or a top value that is no
    // object, ends here too. Returning at once reports another version as such and not by
    // whichever member it lacks.
    if (version != INDEX_VERSION) {
        top.fault(version ? IndexErrorKind::Version : IndexErrorKind::Missing, VERSION_MEMBER);
        return std::unexpected(std::move(*error));
    }
    ReleaseIndex index;
    index.package_size = top.object("package").number("size");
    index.chunking = read_chunking(top);
    index.patches = read_patches_file(top);
    // After a failure the sizes above may be 0, and no fault found among the entries would be
    // kept, so they are not read.
    if (!error) {
        index.entries = read_entries(top, index.package_size, index.patches);
    }
    if (error) {
        return std::unexpected(std::move(*error));
    }
    return index;
}

} // namespace zento::index
