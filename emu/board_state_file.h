// One fixture board's state as every process over a bay folder shares it: one physical board is one
// state for every program on the PC. It lives in "state/<board>.board" (the board's section name in
// lower case), a record of fixed size read, changed and written back in one step under an exclusive
// flock of that file. The file is written in place and never replaced, so the lock on it stays the lock
// of its contents; nothing is flushed to disk, as a board keeps its state only while it is switched on
// (the first user writes it again from bay.ini). Each write counts the record's generation on, which a
// process reads through the descriptor it holds to see cheaply whether another one changed the board.
//
// Users: each bay over the folder holds a shared flock on "state/<board>.users" while it lives. At the
// start, under the board file's lock, a bay that can take that lock exclusively is the first user (no
// other bay uses the board now): it starts from bay.ini and writes the file, written over when an
// earlier session left one; a later user takes the board's state from the file.
//
// The record, little-endian:
//   0  "EBRD"   4  version (1)   8  generation (64 bits)   16  loader request (0 or 1)   17-23  zero
//   24 + 72 * n   slot n (0 to 7): powered (0/1), loop-back (0/1), plug counter, zero, power-ons
//                 (32 bits), the seated drive's section name (64 bytes, NUL-padded; empty: no drive)
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "emu/bay_config.h"

namespace emu {

struct BoardSlot {
    std::string drive;  // section name; empty: no drive
    bool powered = false;
    bool loopBack = false;
    std::uint8_t plugCount = 0;
    std::uint32_t powerOns = 0;
    bool operator==(const BoardSlot&) const = default;
};

struct BoardState {
    std::array<BoardSlot, kBoardSlots> slot;
    bool loaderRequest = false;
    bool operator==(const BoardState&) const = default;
};

inline constexpr std::size_t kBoardStateHeader = 24;
inline constexpr std::size_t kBoardSlotBytes = 72;
inline constexpr std::size_t kBoardDriveNameBytes = 64;  // with its NUL
inline constexpr std::size_t kBoardStateBytes = kBoardStateHeader + kBoardSlots * kBoardSlotBytes;
static_assert(kBoardSlotBytes == 8 + kBoardDriveNameBytes);
static_assert(kBoardStateBytes == 600);

// The record of `state` as generation `generation`; nullopt when a drive's name does not fit.
std::optional<std::array<std::uint8_t, kBoardStateBytes>> EncodeBoardState(const BoardState& state,
                                                                           std::uint64_t generation);
// The state a record holds; nullopt and `why` set when it is not a board's state record.
std::optional<BoardState> DecodeBoardState(std::span<const std::uint8_t> bytes, std::uint64_t* generation,
                                           std::string* why);

class BoardStateFile {
  public:
    // Opens the files of board `board` in `stateFolder` (made when missing) and joins the board's users:
    // `state` holds the board as bay.ini starts it, and gets the file's when another bay uses the board
    // now (a file that is not a board's state is written over, traced). Null and `error` set when the
    // files cannot be used.
    static std::unique_ptr<BoardStateFile> Open(const std::filesystem::path& stateFolder, const std::string& board,
                                                BoardState& state, std::string* error);
    ~BoardStateFile();
    BoardStateFile(const BoardStateFile&) = delete;
    BoardStateFile& operator=(const BoardStateFile&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Whether another bay wrote the file since this one last read or wrote it: one read of its
    // generation. Any thread.
    bool Changed() const;

    // The file's exclusive lock for the holder's life: every Read and Write runs under one.
    class Hold {
      public:
        explicit Hold(BoardStateFile& file);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

      private:
        BoardStateFile& file_;
    };
    // Under a Hold: the file's state; nullopt and `why` set when it is not a board's state.
    std::optional<BoardState> Read(std::string* why);
    // Under a Hold: writes `state` as the file's next generation; false and `error` set when it failed.
    bool Write(const BoardState& state, std::string* error);

  private:
    BoardStateFile(std::filesystem::path path, int fd, int usersFd);

    std::filesystem::path path_;
    int fd_;
    int usersFd_;
    std::atomic<std::uint64_t> seen_{0};  // the generation last read or written
};

}  // namespace emu
