#pragma once
// What a release says it is: the product it is for and its number, signed in the trusted comment and carried
// in the package as a file that tells the updater what is installed.
//
// The trusted comment that zento-release pack writes reads
//   file:<package> made-by:<tool version line> index:<hash> product:<product> number:<number> zento:
//   <binding>
// The fields before "zento: " are free for an updater that reads only the binding (signature/binding.h); an
// updater with keys takes the statement from the last two fields before the first "zento: ", so nothing
// that precedes them (a file name, the tool) can stand in for them. The file in the package holds the same
// two fields and a line end: "product:<product> number:<number>\n". The index field, written when pack wrote
// an index beside the package, holds the BLAKE2b-256 of the index file's bytes in hex; an updater that does
// not know it reads past it.

#include "common/content_hash.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zento::minisign {

struct ReleaseStatement {
    std::string product;
    std::uint64_t number = 0;
    bool operator==(const ReleaseStatement&) const = default;
};

// The product of a release that names none.
inline constexpr std::string_view DEFAULT_PRODUCT = "zento";
// The longest product id.
inline constexpr std::size_t PRODUCT_LIMIT = 64;

// The file in the package, and so in the install folder, that holds the installed release's statement: a
// dot name of the updater's own, which no application ships and a user's file listing hides on Linux.
inline constexpr std::string_view STATEMENT_FILE_NAME = ".zento-installed-release";
// The most of that file that is read; a statement is far shorter.
inline constexpr std::size_t STATEMENT_FILE_LIMIT = 256;

// A product id: 1 to PRODUCT_LIMIT of a-z, 0-9, '.', '_' and '-', so that it holds no space and no "zento: ".
bool is_product_id(std::string_view text);

// A release number: decimal digits without a leading zero (but "0"), at most 2^64 - 1.
std::optional<std::uint64_t> parse_release_number(std::string_view text);

// "product:<product> number:<number>".
std::string statement_fields(const ReleaseStatement& statement);
// The fields exactly, nothing before or after them.
std::optional<ReleaseStatement> parse_statement_fields(std::string_view text);

// The statement of a trusted comment: its last two fields before the first "zento: ", the first of them at
// the comment's start or after a space; nothing when there is no binding or the fields are not there.
std::optional<ReleaseStatement> signed_statement(std::string_view trusted_comment);

// "index:<64 hex digits of hash>", the field that binds a release's index.
std::string index_field(const ContentHash& hash);
// The hash of the field right before the statement of a trusted comment (signed_statement), when that field
// is an index field; nothing when the comment states no release or binds no index.
std::optional<ContentHash> signed_index_hash(std::string_view trusted_comment);

// The bytes of the statement file, and the statement they hold.
std::string statement_file_text(const ReleaseStatement& statement);
std::optional<ReleaseStatement> parse_statement_file(std::string_view text);

} // namespace zento::minisign
