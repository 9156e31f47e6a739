/*
 * Carries out a format job in three steps that RunFormatBatch chains: ReadFormatJob checks the "/c
 * <batch>" parameters and the batch and fills a FormatJob, RunFormatScript feeds the script's
 * lines one by one to a ScriptRun, and FinishFormatJob deletes the job's files. ScriptRun keeps
 * the selected disk and whether the guards have let it be written; a writing step needs both, and
 * each new selection clears the second. Every refusal or failure is traced and stops the run at
 * once. The owner file that OwnerFileText writes is read back through ParseOwnerFile whenever a
 * disk is selected.
 */
#include "platform/format_script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <system_error>

#include "platform/files.h"
#include "platform/trace_sink.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// ReadLines treats a larger file as unreadable, so a batch or script of 64 KiB plus one byte is
// refused before any of it is read.
constexpr std::uintmax_t kMaxFileBytes = 64 * 1024;

void Trace(const std::string& what) {
    WriteTrace("format: " + what + "\n");
}

// Strips trailing CR, LF, blank and tab, so a CRLF line such as "clean \r" compares equal to
// "clean"; leading blanks are kept.
std::string_view TrimEnd(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char keeps bytes above 0x7F valid arguments of std::tolower.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A name of a file in the program folder: no folder part, not "." or "..".
bool PlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::optional<std::vector<std::string>> ReadLines(const fs::path& file) {
    std::error_code ec;
    // Nullopt when the size cannot be read (a missing file, for example), is over kMaxFileBytes,
    // or the file cannot be opened; an empty file gives an empty vector, which RunFormatScript
    // counts as a script run to its end. std::getline has already taken each LF, and TrimEnd takes
    // the rest.
    const auto size = fs::file_size(file, ec);
    if (ec || size > kMaxFileBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.emplace_back(TrimEnd(line));
    return lines;
}

std::optional<std::uint32_t> DiskNumberOf(std::string_view text) {
    // Only decimal digits filling all of `text` are accepted: " 3", "3x", "+3" and any value above
    // 4294967295 all give nullopt.
    std::uint32_t n = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return n;
}

void Remove(const fs::path& folder, const std::string& name) {
    // Only plain names are deleted, so an empty name (a job whose batch was refused) or a name
    // with a folder part is skipped; a failed or needless removal is ignored.
    if (!PlainName(name)) return;
    std::error_code ec;
    fs::remove(folder / name, ec);
}

// Holds `ops` and `job` by reference, so both must outlive the run. disk_ stays empty until a
// "select disk" succeeds; guarded_ records that Refusal has already let the selected disk be
// written.
class ScriptRun {
  public:
    ScriptRun(DiskOperations& ops, const FormatJob& job) : ops_(ops), job_(job) {}

    // True to go on with the next line.
    bool Line(const std::string& raw, bool& finished) {
        // The lower-cased line is matched but the raw one is traced; `finished` becomes true only
        // on "exit", so any other false return makes RunFormatScript report an early end. An empty
        // line matches nothing and so also ends the script.
        const std::string line = Lower(raw);
        if (line == "exit") {
            finished = true;
            return false;
        }
        // The 12 characters of "select disk " are cut off, so "select disk 3" hands "3" to Select.
        if (line.starts_with("select disk ")) return Select(line.substr(12));
        if (line == "clean") return Step(line, &DiskOperations::Clean);
        if (line == "convert gpt") return Step(line, &DiskOperations::ConvertGpt);
        if (line == "create partition primary") return Step(line, &DiskOperations::CreatePrimaryPartition);
        if (line == "format fs=ntfs quick") return Step(line, &DiskOperations::FormatNtfsQuick);
        if (line == "assign") {
            // Assign goes through Writable like the other writing steps; its mount folder depends
            // only on the program folder and the disk number, e.g. disk 3 gets
            // "<folder>/mnt/disk3".
            if (!Writable(line)) return false;
            std::string error;
            if (!ops_.Assign(*disk_, MountFolder(job_.folder, *disk_), error)) return Failed(line, error);
            Trace("disk " + std::to_string(*disk_) + ": assign done (" + MountFolder(job_.folder, *disk_).string() +
                  ")");
            return true;
        }
        if (line == "remove") {
            // Remove needs a selected disk but not Writable, so a disk the guards refuse can still
            // have its station mount undone.
            if (!disk_) {
                Trace("\"" + line + "\" with no disk selected, script ended");
                return false;
            }
            std::string error;
            if (!ops_.Unmount(*disk_, MountFolder(job_.folder, *disk_), error)) return Failed(line, error);
            Trace("disk " + std::to_string(*disk_) + ": remove done (" + MountFolder(job_.folder, *disk_).string() +
                  ")");
            return true;
        }
        Trace("script line not understood, script ended: " + raw);
        return false;
    }

  private:
    bool Select(const std::string& number) {
        // The owner file is read again on every selection, its lines rejoined with LF for
        // ParseOwnerFile; a missing, oversized or malformed file all give the same "no owner file"
        // refusal. Only a disk whose Owner equals the file's owner is selected, and guarded_ is
        // cleared so the guards are asked anew for it.
        const auto n = DiskNumberOf(number);
        if (!n) {
            Trace("no disk number in \"select disk " + number + "\", script ended");
            return false;
        }
        const auto text = ReadLines(job_.folder / job_.owner);
        std::string joined;
        if (text) {
            for (const std::string& l : *text) joined += l + "\n";
        }
        const auto expected = text ? ParseOwnerFile(joined) : std::nullopt;
        if (!expected) {
            Trace("disk " + std::to_string(*n) + " refused: no owner file " + job_.owner);
            return false;
        }
        const auto actual = ops_.Owner(*n);
        if (!actual || !(*actual == *expected)) {
            Trace("disk " + std::to_string(*n) + " refused: it is " +
                  (actual ? actual->instanceId + " serial \"" + actual->serial + "\"" : std::string("no USB disk")) +
                  ", the run linked " + expected->instanceId + " serial \"" + expected->serial + "\"");
            return false;
        }
        disk_ = n;
        guarded_ = false;
        Trace("disk " + std::to_string(*n) + " selected (" + actual->instanceId + ")");
        return true;
    }

    // A disk is selected and the guards let it be written.
    bool Writable(const std::string& line) {
        // Refusal is asked once per selection: the first writing step sets guarded_, and later
        // steps skip the question until the next "select disk".
        if (!disk_) {
            Trace("\"" + line + "\" with no disk selected, script ended");
            return false;
        }
        if (guarded_) return true;
        if (const auto refusal = ops_.Refusal(*disk_)) {
            Trace("disk " + std::to_string(*disk_) + " refused: " + *refusal);
            return false;
        }
        guarded_ = true;
        return true;
    }

    // `op` points to one of the four DiskOperations steps that share this signature; calling
    // through ops_.*op dispatches virtually to the implementation.
    bool Step(const std::string& line, bool (DiskOperations::*op)(std::uint32_t, std::string&)) {
        if (!Writable(line)) return false;
        std::string error;
        if (!(ops_.*op)(*disk_, error)) return Failed(line, error);
        Trace("disk " + std::to_string(*disk_) + ": " + line + " done");
        return true;
    }

    bool Failed(const std::string& line, const std::string& error) {
        // Reached only after a disk check has passed, so disk_ holds a value here.
        Trace("disk " + std::to_string(*disk_) + ": " + line + " failed: " + error);
        return false;
    }

    DiskOperations& ops_;
    const FormatJob& job_;
    std::optional<std::uint32_t> disk_;
    bool guarded_ = false;
};

}  // namespace

std::string OwnerFileText(const DiskOwner& owner) {
    // Lines end in CRLF; ParseOwnerFile right-trims each line, so this text reads back into the
    // same owner.
    return "instance=" + owner.instanceId + "\r\nserial=" + owner.serial + "\r\n";
}

std::optional<DiskOwner> ParseOwnerFile(std::string_view text) {
    // Accepts only "instance=" and "serial=" lines plus blank ones, each key once: a repeated key
    // or any other non-blank line gives nullopt, e.g. "instance=A\r\nserial=B\r\ninstance=C" fails
    // on its third line. Values lose trailing blanks; an empty serial is accepted, an empty
    // instance id is not.
    DiskOwner owner;
    bool instance = false, serial = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = TrimEnd(text.substr(0, end));
        // When no LF is left, the last line takes the rest of the text and the loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.starts_with("instance=") && !instance) {
            owner.instanceId = std::string(line.substr(9));
            instance = true;
        } else if (line.starts_with("serial=") && !serial) {
            owner.serial = std::string(line.substr(7));
            serial = true;
        } else if (!line.empty()) {
            return std::nullopt;
        }
    }
    if (!instance || !serial || owner.instanceId.empty()) return std::nullopt;
    return owner;
}

fs::path MountFolder(const fs::path& programFolder, std::uint32_t disk) {
    return programFolder / "mnt" / ("disk" + std::to_string(disk));
}

bool IsMountFolder(const fs::path& programFolder, std::uint32_t disk, const fs::path& mountPoint) {
    // Only the station's side is resolved: the mount point itself (a file system that may not answer) is
    // never looked at.
    const fs::path own = CanonicalPath(programFolder / "mnt") / ("disk" + std::to_string(disk));
    return own == mountPoint.lexically_normal();
}

bool UnderMountFolders(const fs::path& programFolder, const fs::path& mountPoint) {
    // Purely lexical on both sides: with the program folder "/p", "/p/mnt/disk1" gives "disk1" and
    // is under, while "/p/mnt" gives "." and "/p/mntx" gives "../mntx", neither under; paths that
    // cannot be related give an empty result and are refused too.
    const fs::path rel = mountPoint.lexically_normal().lexically_relative((programFolder / "mnt").lexically_normal());
    return !rel.empty() && !rel.is_absolute() && *rel.begin() != ".." && *rel.begin() != ".";
}

FormatJob ReadFormatJob(const fs::path& folder, std::string_view parameters) {
    // Every early return leaves `error` set and the fields found so far filled; batch and owner
    // are set only once the batch name passes, so FinishFormatJob never deletes a refused name.
    // The parameters first lose their trailing "\r\n", and "/c " must be lower case with one
    // blank.
    FormatJob job;
    job.folder = folder;
    parameters = TrimEnd(parameters);
    if (!parameters.starts_with("/c ")) {
        job.error = "the parameters name no batch";
        return job;
    }
    const std::string batch(parameters.substr(3));
    // The name must end in lower-case ".bat" with a stem before it, so ".bat" alone is refused;
    // the owner name swaps that suffix, e.g. "format3.bat" gives "format3.own".
    if (!PlainName(batch) || !batch.ends_with(".bat") || batch.size() == 4) {
        job.error = "not a batch of the program folder: " + batch;
        return job;
    }
    job.batch = batch;
    job.owner = batch.substr(0, batch.size() - 4) + ".own";
    const auto lines = ReadLines(folder / batch);
    if (!lines) {
        job.error = "the batch " + batch + " cannot be read";
        return job;
    }
    for (const std::string& raw : *lines) {
        const std::string line = Lower(raw);
        if (line.empty() || line == "@echo off") continue;
        // Only the first diskpart line names the script, keeping its raw letter case; a second one
        // falls through to the refusal below.
        if (line.starts_with("diskpart /s ") && job.script.empty()) {
            job.script = raw.substr(12);
        } else if (line.starts_with("del ") && (raw.substr(4) == job.script || raw.substr(4) == job.batch)) {
            continue;  // done at the end, whatever happens
        } else {
            job.error = "batch line not understood: " + raw;
            return job;
        }
    }
    // A batch with no diskpart line, or one naming a script with a folder part, is refused here;
    // the names already found stay in the job.
    if (job.script.empty() || !PlainName(job.script)) job.error = "the batch names no script of the program folder";
    return job;
}

bool RunFormatScript(DiskOperations& ops, const FormatJob& job) {
    // Returns false for a refused job, an unreadable script, or a line that stops the run without
    // "exit".
    if (!job.error.empty()) {
        Trace(job.error);
        return false;
    }
    const auto lines = ReadLines(job.folder / job.script);
    if (!lines) {
        Trace("the script " + job.script + " cannot be read");
        return false;
    }
    ScriptRun run(ops, job);
    bool finished = false;
    for (const std::string& line : *lines) {
        if (!run.Line(line, finished)) return finished;
    }
    return true;
}

void FinishFormatJob(const FormatJob& job) {
    // The batch goes last, so its absence shows the job is over; each removal ignores failure.
    Remove(job.folder, job.script);
    Remove(job.folder, job.owner);
    Remove(job.folder, job.batch);
}

int RunFormatBatch(DiskOperations& ops, const fs::path& folder, std::string_view parameters) {
    // FinishFormatJob runs even when the job was refused or the script failed; the exit code is 0
    // only for a script that ran to its end.
    const FormatJob job = ReadFormatJob(folder, parameters);
    const bool done = RunFormatScript(ops, job);
    FinishFormatJob(job);
    Trace(done ? "script done" : "script ended early");
    return done ? 0 : 1;
}

}  // namespace platform
