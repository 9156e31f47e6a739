#include "app/drive_claims.h"

#include "platform/backend.h"
#include "transport/trace.h"

namespace app {

std::string DriveClaimName(std::string_view path) {
    return platform::LockNameFor("drive", platform::DeviceClaimKey(path));
}

RunClaims::~RunClaims() {
    for (auto it = held_.rbegin(); it != held_.rend(); ++it) (*it)->unlock();
}

bool RunClaims::Take(std::string_view path) {
    if (path.empty()) return true;
    auto claim = std::make_unique<platform::NamedLock>(DriveClaimName(path), platform::LockFile::RemovedWhenFree);
    if (!claim->try_lock()) {
        TraceOut("######### - %.*s: another run holds the drive (%s)\n", static_cast<int>(path.size()), path.data(),
                 platform::DeviceClaimKey(path).c_str());
        return false;
    }
    held_.push_back(std::move(claim));
    return true;
}

}  // namespace app
