// A counter kept in a settings file, read, advanced and written in one step under the file's lock:
// threads and programs that reach one file by other paths (a link to it, another spelling of its
// folder) never take one value twice, and every other line of the file stays as it was; a refusal, or
// a file that cannot be read or take the value, leaves the file as it was.
#include "settings/ini_counter.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/named_lock.h"
#include "settings/ini_engine.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kHead =
    "; a station\r\n[Setting]\r\nLogPath=log\r\n\r\n[DeviceSetting]\r\nSerialNumPrefix=KST\r\n";
constexpr const char* kTail = "\r\nSNLength=13\r\n\r\n[FwSetting]\r\nEnDRAMless=0\r\n";

std::string Settings(const std::string& number) {
    return std::string(kHead) + "SerialNum=" + number + kTail;
}

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string TenDigits(long value) {
    char text[16];
    std::snprintf(text, sizeof text, "%010ld", value);
    return text;
}

// One value taken from `file`: the number SerialNum holds, the file left with the one after it;
// -1 when the file did not take it.
long TakeOne(const fs::path& file) {
    long taken = -1;
    const settings::CounterResult result = settings::AdvanceIniCounter(
        file, "DeviceSetting", "SerialNum", "", [&taken](const std::string& read, std::string& next) {
            taken = std::stol(read);
            next = TenDigits(taken + 1);
            return true;
        });
    return result.taking == settings::CounterTaking::Written ? taken : -1;
}

class IniCounterTest : public ::testing::Test {
  protected:
    IniCounterTest() : scratch_("qv_ini_counter") {
        fs::create_directories(scratch_ / "locks");
        platform::SetLockFolder(scratch_ / "locks");
        IniUseMainText("");  // no settings loaded: no key to add to the files
    }
    ~IniCounterTest() override {
        platform::SetLockFolder({});
        IniResetState();
    }

    test_support::ScratchFolder scratch_;
};

// Two programs, each with two threads, and two threads of this one take values from one file: this
// program by its own path, one program through a link in another folder, one by another spelling of
// the file's folder. Every value is taken once, the file holds the one after the last, and nothing
// else of it changed.
TEST_F(IniCounterTest, ThreadsAndProgramsSharingOneFileNeverTakeAValueTwice) {
    const fs::path file = scratch_.Write("a/RIVIDO.ini", Settings("0000000000"));
    fs::create_directories(scratch_ / "b");
    fs::create_symlink(file, scratch_ / "b" / "RIVIDO.ini");
    const fs::path paths[] = {file, scratch_ / "b" / "RIVIDO.ini", scratch_ / "b" / ".." / "a" / "RIVIDO.ini"};
    constexpr int kThreads = 2;
    constexpr int kEach = 25;

    // Takes kEach values on each of kThreads threads through `path`; every value taken, -1 for a failure.
    const auto takeOn = [&](const fs::path& path) {
        std::mutex mutex;
        std::vector<long> taken;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < kEach; ++i) {
                    const long value = TakeOne(path);
                    std::lock_guard lock(mutex);
                    taken.push_back(value);
                }
            });
        }
        for (std::thread& t : threads) t.join();
        return taken;
    };

    std::vector<pid_t> children;
    for (int c = 1; c <= 2; ++c) {
        const fs::path out = scratch_ / ("taken_" + std::to_string(c) + ".txt");
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::ofstream list(out);
            for (long value : takeOn(paths[c])) list << value << "\n";
            list.close();
            ::_exit(list ? 0 : 1);
        }
        children.push_back(pid);
    }
    std::vector<long> all = takeOn(paths[0]);
    for (std::size_t c = 0; c < children.size(); ++c) {
        int status = 0;
        ASSERT_EQ(::waitpid(children[c], &status, 0), children[c]);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "program " << c + 1;
        std::ifstream list(scratch_ / ("taken_" + std::to_string(c + 1) + ".txt"));
        for (long value; list >> value;) all.push_back(value);
    }
    constexpr long kTotal = 3 * kThreads * kEach;
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kTotal));
    const std::set<long> distinct(all.begin(), all.end());
    EXPECT_EQ(distinct.size(), all.size()) << "a value was taken twice";
    EXPECT_EQ(*distinct.begin(), 0) << "-1: a taking failed";
    EXPECT_EQ(*distinct.rbegin(), kTotal - 1);
    EXPECT_EQ(ReadText(file), Settings(TenDigits(kTotal)));
    EXPECT_TRUE(fs::is_symlink(paths[1])) << "the link stays a link";
}

// What is read: the file as it is at that moment (a hand edit included), the key as the settings
// engine finds it, or the caller's value when the file or the key is missing.
TEST_F(IniCounterTest, TheValueIsTheFilesAtThatMoment) {
    const fs::path file = scratch_.Write("RIVIDO.ini", Settings("0000000001"));
    EXPECT_EQ(TakeOne(file), 1);
    scratch_.Write("RIVIDO.ini", Settings("0000000100"));  // an edit by hand
    EXPECT_EQ(TakeOne(file), 100);
    EXPECT_EQ(ReadText(file), Settings("0000000101"));
    EXPECT_EQ(settings::ReadIniCounter(file, "DeviceSetting", "SerialNum"), "0000000101");

    // No key: the caller's value, and the key written where the engine puts it.
    const fs::path bare = scratch_.Write("bare.ini", "[DeviceSetting]\r\nSNLength=13\r\n");
    const settings::CounterResult result = settings::AdvanceIniCounter(
        bare, "DeviceSetting", "SerialNum", "0000000007", [](const std::string& read, std::string& next) {
            next = read == "0000000007" ? "0000000008" : "?";
            return true;
        });
    EXPECT_EQ(result.taking, settings::CounterTaking::Written);
    EXPECT_FALSE(result.inFile);
    EXPECT_EQ(ReadText(bare), "[DeviceSetting]\r\nSNLength=13\r\nSerialNum=0000000008\r\n");

    // A missing file is written whole: every key of the settings loaded, the counter advanced.
    IniUseMainText("[Setting]\nLogPath=log\n\n[DeviceSetting]\nSerialNum=0000000007\nSNLength=13\n");
    const fs::path gone = scratch_ / "gone.ini";
    const settings::CounterResult whole = settings::AdvanceIniCounter(
        gone, "DeviceSetting", "SerialNum", "0000000007", [](const std::string& read, std::string& next) {
            next = read == "0000000007" ? "0000000008" : "?";
            return true;
        });
    EXPECT_EQ(whole.taking, settings::CounterTaking::Written);
    EXPECT_EQ(ReadText(gone),
              "[DeviceSetting]\r\nSerialNum=0000000008\r\nSNLength=13\r\n\r\n[Setting]\r\nLogPath=log\r\n");
}

// A refusal, a value that cannot be one line, and a file that cannot be read or written each leave
// the file (or what stands at its name) as it was, and say which. A text that is not written gives
// ReadIniCounter no value either.
TEST_F(IniCounterTest, WhatIsNotWrittenLeavesTheFileAsItWas) {
    const fs::path file = scratch_.Write("RIVIDO.ini", Settings("9999999999"));
    const auto advance = [&](const fs::path& path, const std::string& value, bool take) {
        return settings::AdvanceIniCounter(path, "DeviceSetting", "SerialNum", "",
                                           [&](const std::string&, std::string& next) {
                                               next = value;
                                               return take;
                                           });
    };
    settings::CounterResult refused = advance(file, "0000000000", false);
    EXPECT_EQ(refused.taking, settings::CounterTaking::Refused);
    EXPECT_EQ(refused.read, "9999999999");
    EXPECT_TRUE(refused.inFile);
    settings::CounterResult broken = advance(file, "1\nSerialNum=2", true);
    EXPECT_EQ(broken.taking, settings::CounterTaking::NotTaken);
    EXPECT_EQ(broken.error, EINVAL);
    EXPECT_EQ(ReadText(file), Settings("9999999999"));

    // A text read otherwise than a person reads it: a key written in two cases.
    const std::string twoCases = Settings("0000000001") + "[DeviceSetting2]\r\nserialnum=5\r\nSerialNum=6\r\n";
    const fs::path cases = scratch_.Write("cases.ini", twoCases);
    settings::CounterResult unclear = advance(cases, "0000000002", true);
    EXPECT_EQ(unclear.taking, settings::CounterTaking::NotTaken);
    EXPECT_EQ(unclear.error, EILSEQ);
    EXPECT_FALSE(unclear.why.empty());
    EXPECT_EQ(ReadText(cases), twoCases);
    EXPECT_EQ(settings::ReadIniCounter(cases, "DeviceSetting", "SerialNum"), std::nullopt);

    // Lines ended by a carriage return alone: a person reads the counter on its own line, the rule
    // would read one line and take the counter as missing.
    std::string crOnly = Settings("0000000300");
    for (std::size_t at; (at = crOnly.find("\r\n")) != std::string::npos;) crOnly.replace(at, 2, "\r");
    const fs::path mac = scratch_.Write("cr.ini", crOnly);
    settings::CounterResult oneLine = advance(mac, "0000000309", true);
    EXPECT_EQ(oneLine.taking, settings::CounterTaking::NotTaken);
    EXPECT_EQ(oneLine.error, EILSEQ);
    EXPECT_NE(oneLine.why.find("carriage return"), std::string::npos) << oneLine.why;
    EXPECT_EQ(ReadText(mac), crOnly);
    EXPECT_EQ(settings::ReadIniCounter(mac, "DeviceSetting", "SerialNum"), std::nullopt);
    // A carriage return inside the counter's line: the rule would read the next key into its value.
    std::string joined = Settings("0000000600");
    joined.replace(joined.find("0000000600\r\n"), 12, "0000000600\r");
    const fs::path inLine = scratch_.Write("joined.ini", joined);
    EXPECT_EQ(settings::ReadIniCounter(inLine, "DeviceSetting", "SerialNum"), std::nullopt);
    EXPECT_EQ(advance(inLine, "0000000609", true).error, EILSEQ);
    EXPECT_EQ(ReadText(inLine), joined);

    // The counter named in another case only, in its section or in the section's header: a person
    // reads it as the counter, so it is neither taken as missing nor written again beside it.
    for (const std::string& lower : {std::string("[DeviceSetting]\r\nserialnum=0000000700\r\n"),
                                     std::string("[devicesetting]\r\nSerialNum=0000000700\r\n")}) {
        const fs::path other = scratch_.Write("lower.ini", lower);
        settings::CounterResult taken = advance(other, "0000000709", true);
        EXPECT_EQ(taken.taking, settings::CounterTaking::NotTaken) << lower;
        EXPECT_EQ(taken.error, EILSEQ) << lower;
        EXPECT_EQ(ReadText(other), lower);
    }

    // Nor is a key the loaded settings hold, which the write would add, put beside its other case.
    IniUseMainText("[Setting]\nLogPath=log\n[DeviceSetting]\nSerialNum=0000000001\n");
    const std::string logPath = "[Setting]\r\nlogpath=log\r\n[DeviceSetting]\r\nSerialNum=0000000700\r\n";
    const fs::path added = scratch_.Write("added.ini", logPath);
    settings::CounterResult beside = advance(added, "0000000709", true);
    EXPECT_EQ(beside.taking, settings::CounterTaking::NotTaken);
    EXPECT_NE(beside.why.find("logpath"), std::string::npos) << beside.why;
    EXPECT_EQ(ReadText(added), logPath);
    EXPECT_EQ(settings::ReadIniCounter(added, "DeviceSetting", "SerialNum"), std::nullopt);
    IniUseMainText("");

    const fs::path folder = scratch_ / "folder.ini";
    fs::create_directory(folder);
    settings::CounterResult notAFile = advance(folder, "1", true);
    EXPECT_EQ(notAFile.taking, settings::CounterTaking::NotTaken);
    EXPECT_EQ(notAFile.error, EISDIR);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace
