#pragma once
// The sentence the user reads for a failure, in the catalogue's words: the one place that words the steps'
// failures, for the window, the headless updater and the release tool.

#include "common/worker.h"
#include "update/delta_install.h"
#include "update/sequence.h"

#include <string>

namespace zento {

std::string failure_text(const ManifestFailure& failure);
std::string failure_text(const SignatureFailure& failure);
std::string failure_text(const InstalledReleaseFailure& failure);
std::string failure_text(const CloseFailure& failure);
std::string failure_text(const InstallDirFailure& failure);
std::string failure_text(const DownloadFailure& failure);
// "Zip lỗi: ...", "Zip entry: ..." or the reader's reason alone, as the stage calls for.
std::string failure_text(const PackageZipFailure& failure);
std::string failure_text(const ExtractFailure& failure);
// A file of an update by the release index that its pieces do not make: the entry's name shown.
std::string failure_text(const delta::DeltaFailure& failure);
std::string failure_text(const LaunchFailure& failure);
std::string failure_text(const UpdateFailure& failure);

// run_update over config with its failure worded: the run that the window and the headless updater give
// their worker.
UpdateRun worded_update(RunConfig config);

} // namespace zento
