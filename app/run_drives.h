// The drives this program's MP run works: a drive is the run's from the moment the run has its claim
// until the run has ended (its workers closed, its rows written). The fixture asks before it cuts a
// slot's power or changes its link, so no slot goes off under a drive of this station's run.
// Threads: marked and unmarked on the GUI thread (the run); asked from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app {

// The marks of one run; every drive marked is unmarked when the object goes (the run's end).
class RunDrives {
  public:
    RunDrives() = default;
    ~RunDrives();
    RunDrives(const RunDrives&) = delete;
    RunDrives& operator=(const RunDrives&) = delete;

    // The drive reached by `path` (a pass-through path, as the port record holds it) is the run's.
    void Mark(std::string_view path);

  private:
    std::vector<std::string> paths_;
};

// Whether a run of this program works the drive reached by `path` now (an empty path: false).
bool InThisProgramsRun(std::string_view path);

}  // namespace app
