// Saves of the settings file that must survive a kill, keep a shared (linked) file shared and keep
// the file's permissions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <string>

#include "platform/files.h"
#include "settings/ini_engine.h"

namespace fs = std::filesystem;

namespace {

// Fixture that gives each test a fresh engine state and its own empty folder under the temporary
// directory; TearDown resets the engine again so that text loaded by one test never reaches the
// next.
class IniSave : public ::testing::Test {
  protected:
    void SetUp() override {
        IniResetState();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder name carries the test name and the process id, so two runs at once do not
        // share files; any folder left by an earlier run is removed before it is made again.
        dir_ = fs::temp_directory_path() / ("qv_save_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        IniResetState();
        fs::remove_all(dir_);
    }
    // Every name in the folder other than `keep`.
    std::vector<std::string> Others(const fs::path& folder, const std::string& keep) const {
        // Compares file names only, so an empty result means a save left no temporary or other
        // file next to the settings file.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) {
            if (e.path().filename() != keep) names.push_back(e.path().filename().string());
        }
        return names;
    }
    fs::path dir_;
};

// A settings text of 400 keys in 8 sections; `variant` changes every value.
std::string SettingsText(int variant) {
    // Each value is variant * 100000 + s * 1000 + k, so variant 1, section 2, key 5 gives 102005;
    // variants 1 and 2 thus differ in every value while their texts keep the same length.
    std::string text;
    for (int s = 0; s < 8; ++s) {
        text += "[Section" + std::to_string(s) + "]\n";
        for (int k = 0; k < 50; ++k) {
            text += "Key" + std::to_string(k) + "=" + std::to_string(variant * 100000 + s * 1000 + k) + "\n";
        }
        text += "\n";
    }
    return text;
}

// Puts "\r" before every "\n", the line ending IniSaveFile writes, so "a\nb" becomes "a\r\nb" and
// can be compared with the file byte for byte.
std::string OnDisk(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Kills a process 200 times while it saves, then checks that the file holds one whole text and
// that the next save in this process leaves no other file behind.
TEST_F(IniSave, AKilledSaveLeavesTheOldOrTheNewFileAndTheNextSaveNoTemporary) {
    const fs::path file = dir_ / "RIVIDO.ini";
    const std::string texts[2] = {SettingsText(1), SettingsText(2)};
    const std::string onDisk[2] = {OnDisk(texts[0]), OnDisk(texts[1])};
    IniUseMainText(texts[0]);
    ASSERT_EQ(IniSaveFile(file.c_str()), 1);

    // The fixed seed makes the delays the same on every run; delays of 0 to 4 ms land the kill at
    // different points of a save.
    std::mt19937 random(17);
    std::uniform_int_distribution<int> delayUs(0, 4000);
    for (int kill = 0; kill < 200; ++kill) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child saves the two texts in turn and never returns, so only the SIGKILL below ends
        // it.
        if (child == 0) {
            for (unsigned i = 0;; ++i) {
                IniUseMainText(texts[i % 2]);
                EXPECT_TRUE(IniSaveFile(file.c_str()));
            }
        }
        ::usleep(static_cast<useconds_t>(delayUs(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        // A missing file, a half-written one or a mix of both texts all fail here.
        const auto contents = platform::ReadWholeFile(file);
        ASSERT_TRUE(contents.has_value()) << "kill " << kill;
        ASSERT_TRUE(*contents == onDisk[0] || *contents == onDisk[1]) << "kill " << kill;
        // This save must succeed after the kill and clear whatever the killed save left in the
        // folder.
        IniUseMainText(texts[kill % 2]);
        ASSERT_EQ(IniSaveFile(file.c_str()), 1);
        ASSERT_EQ(Others(dir_, "RIVIDO.ini"), std::vector<std::string>{}) << "kill " << kill;
    }
}

// Saves through a relative link and through a link to that link; both must stay links, the target
// must take the new text and no folder may keep a temporary.
TEST_F(IniSave, ALinkedFileStaysALinkAndItsTargetTakesTheSave) {
    fs::create_directories(dir_ / "shared");
    fs::create_directories(dir_ / "station");
    const fs::path target = dir_ / "shared" / "RIVIDO.ini";
    ASSERT_TRUE(platform::WriteWholeFile(target, "[Setting]\r\nToolMode=0\r\n"));
    // A relative link, and a link to that link.
    const fs::path link = dir_ / "station" / "RIVIDO.ini";
    fs::create_symlink("../shared/RIVIDO.ini", link);
    const fs::path second = dir_ / "RIVIDO.ini";
    fs::create_symlink(link, second);

    for (const fs::path& through : {link, second}) {
        IniLoadFile(through.c_str());
        // ToolMode 1 through the first link and 2 through the second, so the second check proves
        // that the second save reached the target too.
        ASSERT_EQ(IniSetInt("Setting", "ToolMode", through == link ? 1 : 2, through.c_str()), 1);
        ASSERT_EQ(IniSaveFile(through.c_str()), 1);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_TRUE(fs::is_symlink(second));
        EXPECT_EQ(platform::ReadWholeFile(target).value(),
                  "[Setting]\r\nToolMode=" + std::string(through == link ? "1" : "2") + "\r\n");
        EXPECT_EQ(Others(dir_ / "shared", "RIVIDO.ini"), std::vector<std::string>{});
        EXPECT_EQ(Others(dir_ / "station", "RIVIDO.ini"), std::vector<std::string>{});
    }
}

TEST_F(IniSave, TheFileKeepsItsPermissionBits) {
    const fs::path file = dir_ / "RIVIDO.ini";
    // 0444 makes the file read-only, yet the save must still succeed and keep that mode.
    for (const mode_t mode : {0600, 0640, 0664, 0444}) {
        ASSERT_TRUE(platform::WriteWholeFile(file, "[Setting]\r\n"));
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        IniLoadFile(file.c_str());
        IniSetInt("Setting", "ToolMode", 1, file.c_str());
        ASSERT_EQ(IniSaveFile(file.c_str()), 1);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits
        // that st_mode also holds.
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(platform::ReadWholeFile(file).value(), "[Setting]\r\nToolMode=1\r\n");
        fs::remove(file);
    }
}

}  // namespace
