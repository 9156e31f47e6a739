// The README's bay lines, pasted as they stand: every indented example of its "Making a drive fail"
// part (a key line with its comment, and the comment lines that follow it) added to a drive's section
// of bay.ini loads, and the key holds its value without the comment. The README is read from the
// source tree and never written.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "emu/bay.h"
#include "platform/files.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kBay = "[RootHub1]\nBus=1\nPorts=4\n[Drive1]\nId=1-1\n";

// The indented examples of the README part that begins with `heading`, up to the next "## " heading:
// each a key line and the comment lines below it.
std::vector<std::string> IndentedExamples(const std::string& readme, const std::string& heading) {
    std::vector<std::string> examples;
    const std::size_t from = readme.find(heading);
    if (from == std::string::npos) return examples;
    std::size_t at = readme.find('\n', from);
    while (at != std::string::npos && at + 1 < readme.size()) {
        const std::size_t begin = at + 1;
        at = readme.find('\n', begin);
        const std::string line = readme.substr(begin, at == std::string::npos ? std::string::npos : at - begin);
        if (line.rfind("## ", 0) == 0) break;
        if (line.rfind("    ", 0) != 0) continue;
        const std::size_t text = line.find_first_not_of(' ');
        if (text == std::string::npos) continue;
        if (line[text] == '#' && !examples.empty()) {
            examples.back() += line + "\n";
        } else {
            examples.push_back(line + "\n");
        }
    }
    return examples;
}

TEST(ReadmeBayLines, EveryFailingDriveExampleLoadsAsItStands) {
    const auto readme = platform::ReadWholeFile(fs::path(QV_SOURCE_DIR) / "README.md");
    ASSERT_TRUE(readme.has_value());
    const std::vector<std::string> examples = IndentedExamples(*readme, "**Making a drive fail**");
    ASSERT_FALSE(examples.empty()) << "the README's failing-drive examples are not where this test looks";
    const test_support::ScratchFolder scratch("qv_readme_bay_lines");
    for (const std::string& example : examples) {
        SCOPED_TRACE(example);
        // The key line: "    Key=value   # comment".
        const std::size_t keyAt = example.find_first_not_of(' ');
        const std::size_t eq = example.find('=');
        ASSERT_NE(eq, std::string::npos);
        const std::string key = example.substr(keyAt, eq - keyAt);
        const std::string value = example.substr(eq + 1, example.find_first_of(" \n", eq) - eq - 1);
        scratch.Write("bay.ini", kBay + example);
        std::string error;
        const auto bay = emu::Bay::Load(scratch.Path(), &error);
        ASSERT_NE(bay, nullptr) << error;
        const emu::Drive* drive = bay->FindDrive("Drive1");
        ASSERT_NE(drive, nullptr);
        EXPECT_EQ(drive->Config().section.Get(key), value);
    }
}

}  // namespace
