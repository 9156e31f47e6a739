#include "app/mp_access.h"

#include "forms/message_pump.h"
#include "forms/window_close.h"
#include "platform/cancel.h"
#include "platform/named_lock.h"

namespace app {

namespace {

// Created on first use and kept for the program's life.
platform::NamedLock& MpAccessLock() {
    static platform::NamedLock lock("QVMPAcess");
    return lock;
}

// Between two attempts of a worker's wait: real time, as the other program's hold is.
constexpr unsigned kWorkerRetryMs = 10;

}  // namespace

MpAccessGuard::MpAccessGuard() {
    platform::NamedLock& lock = MpAccessLock();
    if (!forms::IsGuiThread()) {
        platform::CancelToken* token = platform::CurrentCancelToken();
        if (token == nullptr) {
            lock.lock();
            return;
        }
        if (!lock.lock_while([token] { return !token->WaitFor(kWorkerRetryMs); })) throw platform::Cancelled();
        return;
    }
    held_ = lock.lock_while(forms::PauseForAnotherProgram);
}

MpAccessGuard::~MpAccessGuard() {
    if (held_) MpAccessLock().unlock();
}

}  // namespace app
