// The fixture board's protocol, from the board's side: a request is 0xAA, a command code 1 to 10 and
// one payload byte per slot (bytes 2 to 9); the reply is 0xBB, the echoed code and the data, the rest
// poison. A request without 0xAA or with another code gets no reply.
//
//   1  seated slots (1/0 per slot in bytes 2-9)      6  loader request on (for the whole board)
//   2  payload 1: switch the slot on                 7  loader request off
//   3  payload 0: switch the slot off                8  currents: eight 16-bit little-endian values in
//   4  payload 1: clear the slot's plug counter         0.01 mA from byte 2 (0 for a slot off or
//   5  plug counters (bytes 2-9)                        empty; 65,535 at most)
//   9  payload 1: slot into PCIe loop-back           10 payload 0: slot out of PCIe loop-back
//
// Switching a slot on powers its drive's controller on (in the boot loader while the loader request
// is set) and plugs it into the bay, raising the arrival; switching it off unplugs it. Switching a
// slot that is already on (or off) changes nothing. A drive counts one more on its plug counter each
// time it is seated. The bay.ini keys are listed in bay_config.h.
//
// The board of a bay loaded from a folder is one board for every process over that folder, as one
// physical board is for every program on a PC (board_state_file.h): each process follows the others'
// changes (Follow) before it answers a request, when the bay lists its disks or passes a command through,
// and a moment after they happen (bay.h FollowBoards), plugging and unplugging its drives as their slots
// now are. A bay without a folder has a board of its own.
//
// An operator re-seats drives of a shared board from a shell while the programs run (TakeReseat): the
// file "state/<board>.reseat" in the bay folder (<board> the board's section name in lower case, beside
// its state file) holds one line naming the slots, "1,4" (slot numbers 1 to 8, commas and spaces), or
// an empty line for every slot with a drive: `echo 1,4 > bay/state/fixture1.reseat`, `echo >
// bay/state/fixture1.reseat`. Each named drive is pulled out and pushed back at once, as by hand: its
// slot is switched off and its plug counter counts one more. One process takes the file (renames it) a
// moment after its line ends and then removes it; a file that is not such a line re-seats nothing,
// said on standard error, and so does a pipe or anything else not a regular file (never waited on).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "emu/bay_config.h"
#include "emu/board_state_file.h"
#include "emu/fixture_board.h"

namespace emu {

class Bay;

class FixtureProtocol : public FixtureEndpoint {
  public:
    // The bay outlives its boards and their endpoints. Drives named in the slots start seated, with
    // plug counter 1, powered off and unplugged unless their slot is powered at start; a bay with a
    // folder that another process (or bay) uses now takes the board as that one has it.
    FixtureProtocol(Bay& bay, const BoardConfig& config);

    std::optional<HidPayload> Answer(const HidPayload& request) override;

    // Takes up what other processes changed on the board since this one last looked: a slot switched
    // on powers its drive on and plugs it here, one switched off unplugs it. Cheap when nothing changed.
    void Follow();
    // Takes an operator's re-seat file when there is one (above); the bay's follower looks every
    // kFollowMs. Cheap when there is none: one rename that fails.
    void TakeReseat();
    // Whether the board is shared with the other processes over the bay folder.
    bool Shared() const { return shared_ != nullptr; }
    // The board becomes this process's own from now on (the bay goes; no other call meanwhile).
    void LetGo();

    // Test interface. Seating puts a drive into a slot (its plug counter counts one more); unseating
    // switches the slot off first. False for a slot outside 0 to 7.
    bool Seat(int slot, const std::string& drive);
    bool Unseat(int slot);
    bool Powered(int slot);
    // The slot's drive is on the USB tree: seated, powered and showing up (NoLink, LateLink).
    bool DriveShowsUp(int slot);
    bool LoopBack(int slot);
    int PlugCount(int slot);
    bool LoaderRequest();
    // The requests this process sent.
    std::vector<HidPayload> RequestLog() const;

  private:
    // Runs `change` on the board's state under the lock of the board's file (when shared), after taking
    // up the file's state, and writes the state back when it changed; then plugs and unplugs the drives
    // as their slots now are. Under mutex_.
    template <class Change>
    auto ChangeLocked(Change change);
    // The board's state becomes the file's (one that is not a board's state is written again from this
    // process's view, traced). Under mutex_ and the file's lock.
    void ReadLocked();
    // The drives' side of the board's going from `was` to state_: each drive that shows up no more (or
    // whose slot was switched off and on) is unplugged, each that shows up anew powered on and plugged.
    void ApplyLocked(const BoardState& was);
    bool ShowsUp(const BoardState& state, int slot) const;
    // Pulls the slot's drive out and pushes `drive` in: the slot switched off, one more on its plug counter.
    void SeatLocked(int slot, const std::string& drive);
    void PowerOnLocked(int slot);
    void PowerOffLocked(int slot);

    Bay& bay_;
    BoardConfig config_;
    mutable std::mutex mutex_;
    BoardState state_;
    std::unique_ptr<BoardStateFile> shared_;  // null: the board is this process's own
    std::vector<HidPayload> log_;
};

}  // namespace emu
