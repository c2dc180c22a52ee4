#pragma once
// The sentence the user reads for a step's failure, in the catalogue's words: the one place that words them,
// for the window, the headless updater and the release tool.

#include "update/extract.h"
#include "update/package_signature.h"

#include <string>

namespace zento {

// "Zip lỗi: ...", "Zip entry: ..." or the reader's reason alone, as the stage calls for.
std::string failure_text(const PackageZipFailure& failure);
std::string failure_text(const ExtractFailure& failure);
std::string failure_text(const SignatureFailure& failure);

} // namespace zento
