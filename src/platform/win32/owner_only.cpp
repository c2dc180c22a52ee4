#include "platform/detail/win32/owner_only.h"

#include "platform/detail/win32/handle.h"

namespace zento::platform::win32 {

namespace {
std::expected<std::vector<BYTE>, OsError> token_user() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) {
        return std::unexpected(last_error());
    }
    const Handle token(raw);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> info(size);
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, info.data(), size, &size)) {
        return std::unexpected(last_error());
    }
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(info.data())->User.Sid;
    std::vector<BYTE> copy(GetLengthSid(sid));
    if (!CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid)) {
        return std::unexpected(last_error());
    }
    return copy;
}
} // namespace

std::expected<std::unique_ptr<OwnerOnlySecurity>, OsError> OwnerOnlySecurity::make() {
    auto user = token_user();
    if (!user) {
        return std::unexpected(user.error());
    }
    std::unique_ptr<OwnerOnlySecurity> security(new OwnerOnlySecurity());
    security->user_ = std::move(*user);
    const DWORD sid_size = GetLengthSid(security->user_.data());
    // An ACL of one ACCESS_ALLOWED_ACE, whose SidStart stands for the first DWORD of the SID.
    security->acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + sid_size);
    const auto acl = reinterpret_cast<PACL>(security->acl_.data());
    if (!InitializeAcl(acl, static_cast<DWORD>(security->acl_.size()), ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, security->user_.data()) ||
        !InitializeSecurityDescriptor(&security->descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&security->descriptor_, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&security->descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        return std::unexpected(last_error());
    }
    security->attributes_.nLength = sizeof(SECURITY_ATTRIBUTES);
    security->attributes_.lpSecurityDescriptor = &security->descriptor_;
    security->attributes_.bInheritHandle = FALSE;
    return security;
}

} // namespace zento::platform::win32
