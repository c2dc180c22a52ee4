#pragma once
// Internal to the Win32 side: the security of a file that only its owner may open.

#include "platform/error.h"

#include <expected>
#include <memory>
#include <vector>
#include <windows.h>

namespace zento::platform::win32 {

// A protected DACL (nothing inherited from the folder) with one ACE: full access for the user of the
// process token. An object created with it is opened by that user alone (and by those who may take
// ownership or bypass the DACL). Not movable: the attributes point into it.
class OwnerOnlySecurity {
public:
    static std::expected<std::unique_ptr<OwnerOnlySecurity>, OsError> make();
    OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
    OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

    SECURITY_ATTRIBUTES* attributes() { return &attributes_; }
    PSID user() { return user_.data(); }

private:
    OwnerOnlySecurity() = default;
    std::vector<BYTE> user_;
    std::vector<BYTE> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

} // namespace zento::platform::win32
