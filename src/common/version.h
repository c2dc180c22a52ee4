#pragma once
// The version this build carries and the commit of the source it was built from, as the Windows version
// resource carries them too.

#include <string>
#include <string_view>

namespace zento {

// "<program> 1.0.0 (c6d6334)": the version, then the first seven hex digits of the source's commit, or
// "(no git commit)" for a source that was no git checkout when it was built.
std::string version_line(std::string_view program);

} // namespace zento
