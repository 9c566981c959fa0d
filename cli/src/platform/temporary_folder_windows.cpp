// The run's temporary folder on Windows: made by CreateDirectoryW with a
// protected ACL that lets in the user alone, which its files inherit.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sddl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <system_error>

#include "platform/native_path.hpp"
#include "platform/removal_registry.hpp"
#include "platform/temporary_folder.hpp"
#include "platform/windows_error.hpp"
#include "quoting.hpp"
#include "tool_error.hpp"

namespace pairsift::cli {
namespace {

// "D:P(A;OICI;FA;;;<the user's SID>)": full rights for the user, inherited
// by what the folder holds, and nothing from the folder above.
std::wstring userOnlyAcl() {
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == 0) {
        return {};
    }
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::unique_ptr<char[]> user(new char[size > 0 ? size : 1]);
    std::wstring acl;
    LPWSTR sid = nullptr;
    if (size > 0 && GetTokenInformation(token, TokenUser, user.get(), size, &size) != 0 &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid, &sid) != 0) {
        acl = std::wstring(L"D:P(A;OICI;FA;;;") + sid + L")";
        LocalFree(sid);
    }
    CloseHandle(token);
    return acl;
}

}  // namespace

TemporaryFolder::TemporaryFolder(const std::string& parent) {
    const std::filesystem::path base = parentOf(parent);
    const std::wstring acl = userOnlyAcl();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (acl.empty() ||
        ConvertStringSecurityDescriptorToSecurityDescriptorW(acl.c_str(), SDDL_REVISION_1, &descriptor, nullptr) == 0) {
        cannotCreate(base, systemError(GetLastError()));
    }
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
    std::random_device device;
    std::string reason = "too many attempts";
    for (int attempt = 0; attempt < 100; ++attempt) {
        name_ = "pairsift-" + std::to_string(device());
        // Everything that allocates comes before the folder exists.
        folder_ = base / name_;
        bool made = false;
        DWORD error = ERROR_SUCCESS;
        withSignalsHeld([&] {
            PendingRemoval* const removal = reserveFolderRemoval(folder_);
            made = CreateDirectoryW(folder_.c_str(), &attributes) != 0;
            error = GetLastError();
            if (made) {
                armRemoval(removal);
                removal_ = removal;
            } else {
                forgetRemoval(removal);
            }
        });
        if (made) {
            LocalFree(descriptor);
            return;
        }
        reason =
            error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ? std::strerror(ENOENT) : systemError(error);
        if (error != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    LocalFree(descriptor);
    cannotCreate(base, reason);
}

TemporaryFolder::~TemporaryFolder() {
    withSignalsHeld([&] {
        removeEntry(PendingRemoval{folder_, -1, -1, true});
        forgetRemoval(removal_);
    });
}

// Never a file that is there already, as mkstemp makes them; deletable
// while open, so that Ctrl+C can remove it.
std::FILE* TemporaryFolder::create(const std::string& name) {
    return openFile(name, true);
}

OpenStream TemporaryFolder::openToRead(const std::string& name) const {
    return OpenStream(openFile(name, false));
}

std::FILE* TemporaryFolder::openFile(const std::string& name, bool create) const {
    std::FILE* stream = nullptr;
    DWORD error = 0;
    withSignalsHeld([&] {
        stream = openTemporaryFile(folder_ / name, create, create ? "w+b" : "rb");
        error = GetLastError();
    });
    if (stream == nullptr) {
        cannotUse(create ? "create" : "read", error);
    }
    return stream;
}

void TemporaryFolder::cannotUse(const char* what, unsigned long error) const {
    throw ToolError(std::string("cannot ") + what + " a temporary file in " + shellQuoted(displayName(folder_)) + ": " +
                    systemError(error));
}

// By the wide calls, which take the \\?\ form of a long path.
void TemporaryFolder::rename(const std::string& from, const std::string& to) {
    if (MoveFileExW((folder_ / from).c_str(), (folder_ / to).c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
        cannotUse("rename", GetLastError());
    }
}

void TemporaryFolder::remove(const std::string& name) noexcept {
    DeleteFileW((folder_ / name).c_str());
}

}  // namespace pairsift::cli
