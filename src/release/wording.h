#pragma once
// The words of zento-release's failures and findings: each failure type of the release tool and of the
// signing side worded here, once, for the commands to print.

#include "formats/release_index.h"
#include "release/compress.h"
#include "release/index_check.h"
#include "release/keygen.h"
#include "release/pack.h"
#include "release/package_check.h"
#include "release/password.h"
#include "release/patches_check.h"
#include "release/previous_manifest.h"
#include "release/release_checks.h"
#include "release/signing_key.h"
#include "release/verify.h"
#include "signature/secret_key.h"
#include "signature/signer.h"

#include <string>

namespace zento::release {

std::string describe(const minisign::SecretKeyFailure& failure);
std::string describe(const minisign::SignerFailure& failure);
std::string describe(const PasswordFailure& failure);
std::string describe(const SigningKeyFailure& failure);
std::string describe(const CompressFailure& failure);
std::string describe(const ScanFailure& failure);
std::string describe(const Finding& finding);
std::string describe(const KeygenFailure& failure);
std::string describe(const PackageCheckFailure& failure);
std::string describe(const PreviousManifestFailure& failure);
// The whole reason after "zento-release pack: ", with what is left in the output folder when anything
// was written there.
std::string describe(const PackFailure& failure);
std::string describe(const VerifyFailure& failure);
// Where an index is refused and why: "entries[3].hash (bin/a.dll): not 64 hex digits".
std::string describe(const index::IndexError& failure);
std::string describe(const IndexCheckFailure& failure);
std::string describe(const PatchesCheckFailure& failure);

} // namespace zento::release
