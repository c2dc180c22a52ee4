#pragma once
// Which zento-release made a release, and what the release states. pack writes its version line into the
// signature's trusted comment as the field "made-by:", in the part before the binding (signature/binding.h),
// then the release's statement (signature/release_statement.h). A signed release reads
//   trusted comment: file:zento-2.0.zip made-by:zento-release 1.0.0 (c6d6334) product:zento number:7 zento: …
// pack and verify read them back from a manifest's signature.

#include "signature/release_statement.h"
#include "update/manifest.h"

#include <optional>
#include <string>
#include <string_view>

namespace zento::release {

// "made-by:zento-release 1.0.0 (c6d6334)", for the free part of the trusted comment.
std::string made_by_field(std::string_view version_line);

// The version line that a trusted comment names before its binding ("zento-release 1.0.0 (c6d6334)"), made
// fit to be shown; nothing when it names none.
std::optional<std::string> made_by(std::string_view trusted_comment);

// The trusted comment of a manifest's signature (the text of a signature file, or base64 of it); nothing
// when there is none or it does not parse. Nothing of it is verified here.
std::optional<std::string> trusted_comment(const SignatureMember& member);

// made_by of a manifest's signature.
std::optional<std::string> made_by(const SignatureMember& member);

// The product and number that a manifest's signature states (signature/release_statement.h); nothing when
// it states none.
std::optional<minisign::ReleaseStatement> stated_release(const SignatureMember& member);

} // namespace zento::release
