#include "transport/port_guard.h"

#include <array>

#include "transport/port_instance.h"

namespace transport {

namespace {

// One cache line per lock, so ports driven from different threads never share a line.
struct alignas(64) PortMutex {
    std::recursive_mutex mutex;
};

std::recursive_mutex& MutexOf(int port) {
    static std::array<PortMutex, kPortCount> locks;
    return locks[static_cast<std::size_t>(port)].mutex;
}

}  // namespace

PortLock::PortLock(int port) : lock_(MutexOf(port)), claim_(AP_Instance[port].pDevicePath) {}

}  // namespace transport
