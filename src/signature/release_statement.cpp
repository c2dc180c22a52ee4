/*
 * Writes and reads a release's product and number, both as the one line of a statement file and as
 * two fields inside a trusted comment. The two readers end in parse_statement_fields, so file and
 * comment obey the same strict grammar. For a comment, statement_place first cuts the text at the
 * binding and steps back two fields; signed_statement parses those, and signed_index_hash goes on
 * to the one field in front of them. No signature is checked here, so a caller has to verify the
 * comment before relying on what it states.
 */
#include "signature/release_statement.h"

#include "signature/binding.h"

#include <algorithm>
#include <charconv>

namespace zento::minisign {

namespace {

constexpr std::string_view PRODUCT_FIELD = "product:";
constexpr std::string_view INDEX_FIELD = "index:";
// The leading space is the separator between the two fields: statement_fields adds none of its
// own, and parse_statement_fields splits on it.
constexpr std::string_view NUMBER_FIELD = " number:";
constexpr char FILE_LINE_END = '\n';

bool is_product_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

} // namespace

bool is_product_id(std::string_view text) {
    return !text.empty() && text.size() <= PRODUCT_LIMIT && std::ranges::all_of(text, is_product_char);
}

std::optional<std::uint64_t> parse_release_number(std::string_view text) {
    // from_chars would take "07" as 7; refusing the zero leaves each number a single spelling.
    if (text.empty() || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars stops quietly at the first character that is no digit, so "12a" gives 12 with end
    // at the 'a'. A number past 2^64 - 1 comes back as an error.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

std::string statement_fields(const ReleaseStatement& statement) {
    return std::string(PRODUCT_FIELD) + statement.product + std::string(NUMBER_FIELD) +
           std::to_string(statement.number);
}

std::optional<ReleaseStatement> parse_statement_fields(std::string_view text) {
    if (!text.starts_with(PRODUCT_FIELD)) {
        return std::nullopt;
    }
    text.remove_prefix(PRODUCT_FIELD.size());
    // The first match is enough: a product holds no space, and a second " number:" would end up
    // among the digits and fail there.
    const std::size_t split = text.find(NUMBER_FIELD);
    if (split == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view product = text.substr(0, split);
    const auto number = parse_release_number(text.substr(split + NUMBER_FIELD.size()));
    if (!is_product_id(product) || !number) {
        return std::nullopt;
    }
    return ReleaseStatement{std::string(product), *number};
}

namespace {

// The free part of a trusted comment (before " zento: ") split where its statement's fields start.
struct StatementPlace {
    std::string_view before; // what precedes the statement, its separating space included
    std::string_view fields;
};

std::optional<StatementPlace> statement_place(std::string_view trusted_comment) {
    const std::size_t binding = trusted_comment.find(BINDING_START);
    // Testing for 0 first keeps binding - 1 from wrapping. A first match without a space before it
    // ends the search; later ones are not tried.
    if (binding == std::string_view::npos || binding == 0 || trusted_comment[binding - 1] != ' ') {
        return std::nullopt;
    }
    const std::string_view free = trusted_comment.substr(0, binding - 1);
    // The number field is the last, the product field the one before it: two spaces back at most.
    const std::size_t number_space = free.rfind(' ');
    if (number_space == std::string_view::npos) {
        return std::nullopt;
    }
    // With the space at 0, number_space - 1 would wrap to npos and rfind would find the same space
    // again.
    const std::size_t product_space =
        number_space == 0 ? std::string_view::npos : free.rfind(' ', number_space - 1);
    const std::size_t start = product_space == std::string_view::npos ? 0 : product_space + 1;
    // For the free part "file:a product:p number:3" the spaces are at 16 and 6, so start is 7:
    // before is "file:a " and fields is "product:p number:3".
    return StatementPlace{free.substr(0, start), free.substr(start)};
}

} // namespace

std::optional<ReleaseStatement> signed_statement(std::string_view trusted_comment) {
    const auto place = statement_place(trusted_comment);
    return place ? parse_statement_fields(place->fields) : std::nullopt;
}

std::string index_field(const ContentHash& hash) {
    return std::string(INDEX_FIELD) + to_hex(hash);
}

std::optional<ContentHash> signed_index_hash(std::string_view trusted_comment) {
    const auto place = statement_place(trusted_comment);
    // A statement that opens the comment leaves before empty, which fails ends_with and so keeps
    // size() - 1 below from wrapping.
    if (!place || !parse_statement_fields(place->fields) || !place->before.ends_with(' ')) {
        return std::nullopt;
    }
    const std::string_view before = place->before.substr(0, place->before.size() - 1);
    const std::size_t space = before.rfind(' ');
    const std::string_view field = space == std::string_view::npos ? before : before.substr(space + 1);
    if (!field.starts_with(INDEX_FIELD)) {
        return std::nullopt;
    }
    return hash_from_hex(field.substr(INDEX_FIELD.size()));
}

std::string statement_file_text(const ReleaseStatement& statement) {
    return statement_fields(statement) + FILE_LINE_END;
}

std::optional<ReleaseStatement> parse_statement_file(std::string_view text) {
    if (!text.ends_with(FILE_LINE_END)) {
        return std::nullopt;
    }
    // Just one line end goes; a second one, or a CR, stays behind the digits and makes the number
    // fail.
    text.remove_suffix(1);
    return parse_statement_fields(text);
}

} // namespace zento::minisign
