#pragma once
// Which zento-release made a release. pack writes its version line into the signature's trusted comment as
// the field "made-by:", in the part before the binding (signature/binding.h), which the updater leaves
// free: it compares the comment only from the binding's "zento: " on. A signed release reads
//   trusted comment: file:zento-2.0.zip made-by:zento-release 1.0.0 (c6d6334) zento: delete-sha256=… exe=…
// pack and verify read it back from a manifest's signature.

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

// The trusted comment of a manifest's signature (the text of a signature file, or base64 of it); nothing when
// there is none or it does not parse.
std::optional<std::string> trusted_comment(const SignatureMember& member);

// The same, of a manifest's signature (the text of a signature file, or base64 of it); nothing when there
// is none or it does not parse.
std::optional<std::string> made_by(const SignatureMember& member);

} // namespace zento::release
