/*
 * Keeps a fixture board's state in a fixed-size binary record shared, through a file in the state
 * folder, by the programs using the same bay. EncodeBoardState and DecodeBoardState map BoardState
 * to that record: a four-byte mark, a version, a generation counter at byte 8, the loader flag at
 * byte 16, zeros up to kBoardStateHeader, then one block per slot. BoardStateFile::Open decides
 * whether this program is the board's first user and either adopts the record already there or
 * writes its own. Hold guards a read-modify-write with an exclusive flock, and Changed compares
 * the file's generation with the last one this object read or wrote.
 */
#include "emu/board_state_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "emu/wire_bytes.h"
#include "platform/files.h"
#include "platform/trace_sink.h"

namespace emu {

namespace {

constexpr std::uint8_t kMagic[4] = {'E', 'B', 'R', 'D'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kGenerationAt = 8;

// flock, tried again when a signal interrupts it; 0 or -1 with errno set.
int Flock(int fd, int operation) {
    int r;
    do {
        r = ::flock(fd, operation);
    } while (r != 0 && errno == EINTR);
    return r;
}

std::string ErrnoText(const std::string& what, const std::filesystem::path& file) {
    return what + " " + file.string() + ": " + std::strerror(errno);
}

bool ReadFlag(std::uint8_t byte, bool* flag) {
    // Only 0 and 1 are accepted, so any other byte gets the whole record refused rather than read
    // as true.
    if (byte > 1) return false;
    *flag = byte == 1;
    return true;
}

}  // namespace

std::optional<std::array<std::uint8_t, kBoardStateBytes>> EncodeBoardState(const BoardState& state,
                                                                           std::uint64_t generation) {
    // Zero-initialised, so the padding, each slot's byte 3 and the unused name bytes are already
    // the zeros DecodeBoardState demands.
    std::array<std::uint8_t, kBoardStateBytes> bytes{};
    std::memcpy(bytes.data(), kMagic, sizeof kMagic);
    wire::PutLe32(bytes.data() + 4, kVersion);
    wire::PutLe64(bytes.data() + kGenerationAt, generation);
    bytes[16] = state.loaderRequest ? 1 : 0;
    for (int n = 0; n < kBoardSlots; ++n) {
        const BoardSlot& slot = state.slot[static_cast<std::size_t>(n)];
        // The name needs room for at least one NUL inside its field, and an embedded NUL would cut
        // it short on decoding; either case yields nullopt.
        if (slot.drive.size() >= kBoardDriveNameBytes || slot.drive.find('\0') != std::string::npos) {
            return std::nullopt;
        }
        std::uint8_t* p = bytes.data() + kBoardStateHeader + static_cast<std::size_t>(n) * kBoardSlotBytes;
        p[0] = slot.powered ? 1 : 0;
        p[1] = slot.loopBack ? 1 : 0;
        p[2] = slot.plugCount;
        wire::PutLe32(p + 4, slot.powerOns);
        std::memcpy(p + 8, slot.drive.data(), slot.drive.size());
    }
    return bytes;
}

std::optional<BoardState> DecodeBoardState(std::span<const std::uint8_t> bytes, std::uint64_t* generation,
                                           std::string* why) {
    auto refuse = [why](const std::string& text) {
        if (why != nullptr) *why = text;
        return std::nullopt;
    };
    if (bytes.size() != kBoardStateBytes) {
        return refuse(std::to_string(bytes.size()) + " bytes, not " + std::to_string(kBoardStateBytes));
    }
    if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return refuse("no board state mark");
    if (wire::GetLe32(bytes.data() + 4) != kVersion) return refuse("version is not 1");
    BoardState state;
    if (!ReadFlag(bytes[16], &state.loaderRequest)) return refuse("loader request is not 0 or 1");
    // Every byte from 17 to the header's end must be zero, as must each slot's byte 3 and the
    // bytes after its name, so leftover bytes get the record refused.
    for (std::size_t i = 17; i < kBoardStateHeader; ++i) {
        if (bytes[i] != 0) return refuse("header byte " + std::to_string(i) + " is not zero");
    }
    for (int n = 0; n < kBoardSlots; ++n) {
        const std::uint8_t* p = bytes.data() + kBoardStateHeader + static_cast<std::size_t>(n) * kBoardSlotBytes;
        BoardSlot& slot = state.slot[static_cast<std::size_t>(n)];
        const std::string which = "slot " + std::to_string(n + 1) + ": ";
        if (!ReadFlag(p[0], &slot.powered) || !ReadFlag(p[1], &slot.loopBack)) {
            return refuse(which + "power or loop-back is not 0 or 1");
        }
        if (p[3] != 0) return refuse(which + "byte 3 is not zero");
        slot.plugCount = p[2];
        slot.powerOns = wire::GetLe32(p + 4);
        const char* name = reinterpret_cast<const char*>(p + 8);
        const std::size_t length = strnlen(name, kBoardDriveNameBytes);
        if (length == kBoardDriveNameBytes) return refuse(which + "the drive's name has no end");
        for (std::size_t i = length; i < kBoardDriveNameBytes; ++i) {
            if (p[8 + i] != 0) return refuse(which + "bytes after the drive's name");
        }
        slot.drive.assign(name, length);
    }
    if (generation != nullptr) *generation = wire::GetLe64(bytes.data() + kGenerationAt);
    return state;
}

BoardStateFile::BoardStateFile(std::filesystem::path path, int fd, int usersFd)
    : path_(std::move(path)), fd_(fd), usersFd_(usersFd) {}

BoardStateFile::~BoardStateFile() {
    ::close(fd_);
    ::close(usersFd_);  // lets go of this bay's use of the board
}

std::unique_ptr<BoardStateFile> BoardStateFile::Open(const std::filesystem::path& stateFolder, const std::string& board,
                                                     BoardState& state, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error != nullptr) *error = why;
        return nullptr;
    };
    if (!platform::MakeFolders(stateFolder)) return fail(ErrnoText("cannot make", stateFolder));
    const std::filesystem::path path = stateFolder / (board + ".board");
    const std::filesystem::path users = stateFolder / (board + ".users");
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return fail(ErrnoText("cannot open", path));
    const int usersFd = ::open(users.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (usersFd < 0) {
        const std::string why = ErrnoText("cannot open", users);
        ::close(fd);
        return fail(why);
    }
    // From here on every failure return destroys hold first, releasing the record lock, and then
    // this unique_ptr, which closes both descriptors.
    std::unique_ptr<BoardStateFile> file(new BoardStateFile(path, fd, usersFd));
    // Who uses the board is decided under the board file's lock: no other bay decides meanwhile, and a
    // first user's exclusive lock on the users file is only ever held inside it.
    Hold hold(*file);
    // The exclusive try-lock succeeds only while no other program holds the users file, making
    // this one the first user; EWOULDBLOCK means others hold it shared, and any other errno is a
    // failure.
    const bool first = Flock(usersFd, LOCK_EX | LOCK_NB) == 0;
    if (!first && errno != EWOULDBLOCK) return fail(ErrnoText("cannot lock", users));
    // flock turns the lock into a shared one, kept until the destructor closes usersFd_, so later
    // openers fail their exclusive try and count as not first.
    if (Flock(usersFd, LOCK_SH) != 0) return fail(ErrnoText("cannot lock", users));
    std::string why;
    // A later user copies the record into the caller's state: a second program started while the
    // first runs finds the slots as the first left them. A first user, or a record that does not
    // decode, overwrites the file with the caller's state.
    if (!first) {
        if (auto adopted = file->Read(&why)) {
            state = *adopted;
            return file;
        }
        platform::WriteTrace("emu: " + path.string() + " is not a fixture board's state (" + why +
                             "); written again from bay.ini\n");
    }
    if (!file->Write(state, &why)) return fail(why);
    return file;
}

BoardStateFile::Hold::Hold(BoardStateFile& file) : file_(file) {
    // A lock that cannot be had on a file this bay holds open (no lock support) leaves the writes
    // unguarded: the board still answers.
    if (Flock(file_.fd_, LOCK_EX) != 0) {
        platform::WriteTrace(ErrnoText("emu: cannot lock", file_.path_) + "\n");
    }
}

BoardStateFile::Hold::~Hold() {
    Flock(file_.fd_, LOCK_UN);
}

bool BoardStateFile::Changed() const {
    std::uint8_t bytes[8];
    // Fewer than 8 bytes at the generation's offset, as in an empty or truncated file, counts as a
    // change.
    if (::pread(fd_, bytes, sizeof bytes, kGenerationAt) != static_cast<ssize_t>(sizeof bytes)) return true;
    return wire::GetLe64(bytes) != seen_.load();
}

std::optional<BoardState> BoardStateFile::Read(std::string* why) {
    std::array<std::uint8_t, kBoardStateBytes + 1> bytes{};  // one more: a longer file shows
    ssize_t n;
    do {
        n = ::pread(fd_, bytes.data(), bytes.size(), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        if (why != nullptr) *why = std::string("cannot be read: ") + std::strerror(errno);
        return std::nullopt;
    }
    std::uint64_t generation = 0;
    auto state = DecodeBoardState(std::span(bytes.data(), static_cast<std::size_t>(n)), &generation, why);
    // seen_ moves only on a successful decode, so after a refused read Changed still compares with
    // the older generation.
    if (state) seen_.store(generation);
    return state;
}

bool BoardStateFile::Write(const BoardState& state, std::string* error) {
    std::uint8_t bytes[8];
    const bool counted = ::pread(fd_, bytes, sizeof bytes, kGenerationAt) == static_cast<ssize_t>(sizeof bytes);
    // The new generation is above both the file's and the last one seen: with the file at 5 and
    // seen_ at 3 it writes 6; with the counter unreadable it writes seen_ + 1.
    const std::uint64_t generation = (counted ? std::max(wire::GetLe64(bytes), seen_.load()) : seen_.load()) + 1;
    const auto record = EncodeBoardState(state, generation);
    if (!record) {
        if (error != nullptr) *error = "a drive's name in " + path_.string() + " is too long";
        return false;
    }
    // Write takes no lock itself; Open calls it inside a Hold. pwrite may write only part, so the
    // loop resumes at done, and a return of 0 counts as failure rather than looping again.
    std::size_t done = 0;
    while (done < record->size()) {
        const ssize_t n = ::pwrite(fd_, record->data() + done, record->size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (error != nullptr) *error = ErrnoText("cannot write", path_);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // Truncating drops any bytes past the record left from a longer file, which Read would
    // otherwise refuse on size.
    if (::ftruncate(fd_, static_cast<off_t>(record->size())) != 0) {
        if (error != nullptr) *error = ErrnoText("cannot write", path_);
        return false;
    }
    // seen_ is updated only once the whole record is written, so a failed write leaves it at the
    // previous generation.
    seen_.store(generation);
    return true;
}

}  // namespace emu
