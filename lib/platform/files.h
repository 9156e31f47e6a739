// File helpers: the program folder, path joining, whole-file reads and writes, and the
// write-through-a-temporary-and-rename that keeps a settings file or counter whole on a crash.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The folder of the running executable, unless SetProgramFolder chose another (tests, the emulated station);
// once HoldProgramFolder held it, the folder named through its descriptor ("/proc/self/fd/<n>").
std::filesystem::path ProgramFolder();
// Chooses the program folder; a folder held before is let go.
void SetProgramFolder(const std::filesystem::path& folder);
// Keeps the program folder open for the life of the process (a descriptor of the folder itself) and names
// it through that descriptor from now on: every file below ProgramFolder() is then reached in that very
// folder, also after it was renamed, or its old name given to a copy or a link. False (errno says why)
// when the folder cannot be opened; nothing changes then.
bool HoldProgramFolder();
// `path` as the operator and other programs know it: a path through the held folder's descriptor gets the
// folder's present path in its place; any other path is kept.
std::filesystem::path ShownPath(const std::filesystem::path& path);
// `text` with every path through the held folder's descriptor shown so (box texts).
std::string WithShownPaths(std::string_view text);
// The reverse of ShownPath: a path under the held folder's present path, as a file dialog gives it,
// reached through the descriptor; any other path is kept.
std::filesystem::path ThroughHeldFolder(const std::filesystem::path& path);
// Where a file named by `path` lives: a relative path is taken under the program folder (the folder a
// station PC starts the program in), whatever the current directory is; an absolute path is kept.
std::filesystem::path InProgramFolder(const std::filesystem::path& path);

// `path` made absolute, with its links, "." and ".." resolved as far as the path exists; when that
// fails, the absolute path lexically normalised. What names one file or folder whichever way it is written.
std::filesystem::path CanonicalPath(const std::filesystem::path& path);

// Joins path pieces; a piece written with Windows separators ("log\\x.log") is taken piece by piece.
std::filesystem::path JoinPath(const std::filesystem::path& base, std::string_view relative);
// Text a drive or an operator gave, made fit to be part of one file or folder name: path separators,
// control and reserved characters become '_'.
std::string SafeNamePart(std::string_view text);

// The whole file as bytes, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);
// Creates or truncates the file and writes `data`; false on any failure, with the file removed and
// errno telling why.
[[nodiscard]] bool WriteWholeFile(const std::filesystem::path& path, std::string_view data);
// Writes `data` to a temporary file beside `path`, flushes it to disk and renames it over `path`:
// readers see the old file or the new one, never a half-written one. False on any failure
// (the old file is then untouched and the temporary removed; errno tells why).
// - A symbolic link is followed: its target is replaced and the link stays a link.
// - A file with more than one name (a hard link) is not replaced (EMLINK): the rename would give
//   this name a new file and leave the other names the old one, so that they go on apart.
// - The new file keeps the replaced file's permission bits, and its owner and group where the
//   process may set them; a new file gets 0644 less the umask.
// - Temporaries "<file>.tmp-<pid>-<n>" that killed saves of the same file left are removed first.
// - `modifiedNs`, when given, is the new file's modification time (nanoseconds since 1970) instead of now.
[[nodiscard]] bool WriteFileAtomic(const std::filesystem::path& path, std::string_view data,
                                   std::optional<std::int64_t> modifiedNs = std::nullopt);
// The file a save of `path` replaces: `path` itself, or the end of its chain of symbolic links.
std::filesystem::path SaveTarget(const std::filesystem::path& path);
// Creates the folder and any missing parents. True when it is a folder afterwards, also when
// another thread or program made it meanwhile; false when it cannot be made (a file in the way,
// no permission).
[[nodiscard]] bool MakeFolders(const std::filesystem::path& folder);
// Appends `data` in one write; false on failure (errno tells why).
[[nodiscard]] bool AppendToFile(const std::filesystem::path& path, std::string_view data);

}  // namespace platform
