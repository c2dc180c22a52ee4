/*
 * Builds the maker field of a signature's trusted comment and finds it again in a finished one.
 * The functions that take a manifest's signature share one route: trusted_comment decodes and
 * parses it, and its text is then searched. A step that finds nothing ends the route with nullopt.
 */
#include "release/made_by.h"

#include "common/text.h"
#include "signature/binding.h"
#include "signature/minisign.h"
#include "update/package_signature.h"

namespace zento::release {

namespace {

constexpr std::string_view FIELD = "made-by:";
// A version line ends with its commit in parentheses.
constexpr char LINE_END = ')';

} // namespace

std::string made_by_field(std::string_view version_line) {
    return std::string(FIELD) + std::string(version_line);
}

std::optional<std::string> made_by(std::string_view trusted_comment) {
    const std::string_view free = trusted_comment.substr(0, trusted_comment.find(minisign::BINDING_START));
    const std::size_t field = free.find(FIELD);
    // The field must open the comment or follow a space, so "xmade-by:" is refused. The first
    // occurrence alone is tried.
    if (field == std::string_view::npos || (field > 0 && free[field - 1] != ' ')) {
        return std::nullopt;
    }
    const std::string_view line = free.substr(field + FIELD.size());
    const std::size_t end = line.find(LINE_END);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    // The closing parenthesis is kept: "zento-release 1.0.0 (c6d6334) product:zento" gives
    // "zento-release 1.0.0 (c6d6334)".
    return shown_input(line.substr(0, end + 1));
}

std::optional<std::string> trusted_comment(const SignatureMember& member) {
    if (member.kind != SignatureMember::Kind::Text) {
        return std::nullopt;
    }
    const auto text = signature_text(member.text);
    if (!text) {
        return std::nullopt;
    }
    auto signature = minisign::parse_signature(*text);
    return signature ? std::optional(std::move(signature->trusted_comment)) : std::nullopt;
}

std::optional<std::string> made_by(const SignatureMember& member) {
    const auto comment = trusted_comment(member);
    return comment ? made_by(*comment) : std::nullopt;
}

std::optional<minisign::ReleaseStatement> stated_release(const SignatureMember& member) {
    const auto comment = trusted_comment(member);
    return comment ? minisign::signed_statement(*comment) : std::nullopt;
}

} // namespace zento::release
