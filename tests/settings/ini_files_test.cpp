// Loading and saving settings, timing and Para files through the INI engine, and the whole-file
// entry points ReadIniAll and WriteIniAll.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/trace_sink.h"
#include "settings/ini_all.h"
#include "settings/ini_engine.h"
#include "settings/records.h"

namespace fs = std::filesystem;

namespace {

const fs::path kData = fs::path(QV_SOURCE_DIR) / "tests" / "settings" / "data";

class IniFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        IniResetState();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / ("qv_ini_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        IniResetState();
        fs::remove_all(dir_);
    }

    std::string Write(const char* name, std::string_view contents) {
        const fs::path p = dir_ / name;
        EXPECT_TRUE(platform::WriteWholeFile(p, contents));
        return p.string();
    }
    std::size_t FilesInDir() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

    fs::path dir_;
};

// Limits the size of files this process may write, so that a save fails part-way even for root.
class ScopedFileSizeLimit {
  public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }

  private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};

TEST_F(IniFiles, LoadersDropCarriageReturnsAndReportMissingFiles) {
    const std::string main = Write("RIVIDO.ini", "[Setting]\r\nA=1\r\nB=2");
    EXPECT_EQ(IniLoadFile(main.c_str()), 1);
    EXPECT_EQ(IniMainText(), "[Setting]\nA=1\nB=2");
    EXPECT_EQ(IniGetInt("Setting", "B", 7, main.c_str()), 2);  // a final line without a line feed counts

    const std::string tmc = Write("TMC_SDR.ini", "[T]\r\nClock=33\r\n");
    const std::string para = Write("Para_4D.ini", "[4]\r\nVD=2\r\n");
    EXPECT_TRUE(IniLoadTmcFile(tmc.c_str()));
    EXPECT_TRUE(IniLoadParaFile(para.c_str()));
    EXPECT_EQ(IniGetInt("T", "Clock", 0, tmc.c_str()), 33);
    EXPECT_EQ(IniGetInt("4", "VD", 0, para.c_str()), 2);
    EXPECT_EQ(IniGetInt("T", "Clock", 0, main.c_str()), 0);

    const std::string missing = (dir_ / "none" / "TMC_x.ini").string();
    EXPECT_EQ(IniLoadFile(missing.c_str()), 1);
    EXPECT_EQ(IniMainText(), "");
    EXPECT_FALSE(IniLoadTmcFile(missing.c_str()));
    EXPECT_EQ(IniGetInt("T", "Clock", 9, tmc.c_str()), 9);  // the timing text was emptied
    EXPECT_FALSE(IniLoadParaFile(dir_.c_str()));            // a folder is not a file
    EXPECT_EQ(IniGetInt("4", "VD", 9, para.c_str()), 9);
    EXPECT_FALSE(IniLoadParaFile(nullptr));
}

TEST_F(IniFiles, SaveWritesCrLfAndReadsBackTheSameValues) {
    IniUseMainText("[S]\nA=-12\nB=0x1F\nC=text = with equals\n");
    const std::string path = (dir_ / "out.ini").string();
    ASSERT_EQ(IniSaveFile(path.c_str()), 1);
    EXPECT_EQ(platform::ReadWholeFile(path).value(), "[S]\r\nA=-12\r\nB=0x1F\r\nC=text = with equals\r\n");
    IniResetState();
    IniLoadFile(path.c_str());
    EXPECT_EQ(IniGetInt("S", "A", 0, path.c_str()), -12);
    EXPECT_EQ(IniGetHex("S", "B", 0, path.c_str()), 31u);
    char text[32];
    IniGetString("S", "C", "", text, sizeof text, path.c_str());
    EXPECT_STREQ(text, "text = with equals");
}

TEST_F(IniFiles, FailedSaveReportsFailureAndKeepsTheOldFile) {
    const std::string old = "[Setting]\r\nToolMode=1\r\n";
    const std::string path = Write("RIVIDO.ini", old);
    IniUseMainText("[Setting]\nToolMode=0\nPadding=" + std::string(8192, 'x') + "\n");
    platform::TraceCapture capture;
    {
        ScopedFileSizeLimit limit(1024);  // the disk fills up part-way through the write
        EXPECT_EQ(IniSaveFile(path.c_str()), 0);
    }
    EXPECT_EQ(platform::ReadWholeFile(path).value(), old);
    EXPECT_EQ(FilesInDir(), 1u);  // no temporary left behind
    EXPECT_TRUE(capture.Contains("IniSaveFile"));

    EXPECT_EQ(IniSaveFile((dir_ / "no-such-folder" / "RIVIDO.ini").c_str()), 0);
    EXPECT_EQ(IniSaveFile(""), 0);
    EXPECT_EQ(IniSaveFile(nullptr), 0);
}

TEST_F(IniFiles, RoundTripKeepsEveryUntouchedLine) {
    const std::string source = (kData / "RIVIDO_roundtrip.ini").string();
    const std::string path = (dir_ / "RIVIDO.ini").string();
    fs::copy_file(source, path);
    ASSERT_EQ(IniLoadFile(path.c_str()), 1);
    const char* p = path.c_str();

    char serial[32];
    IniGetString("Setting", "SerialNum", "", serial, sizeof serial, p);
    EXPECT_STREQ(serial, "000123");
    EXPECT_EQ(IniGetInt("Setting", "UnknownKey", 7, p), 0);
    EXPECT_EQ(IniGetHex("FwSetting", "CacheMode", 0, p), 3u);

    ASSERT_EQ(IniSetString("Setting", "SerialNum", "000124", p), 1);        // existing, below its prefix
    ASSERT_EQ(IniSetInt("TestItems", "En_2", 1, p), 1);                     // existing
    ASSERT_EQ(IniSetInt("TestItems", "En_9", 1, p), 1);                     // missing, before an empty line
    ASSERT_EQ(IniSetString("FwSetting", "CacheMode", "0x00000007", p), 1);  // existing
    ASSERT_EQ(IniSetInt("FwSetting", "EraseAllType", 1, p), 1);             // missing, before a header
    ASSERT_EQ(IniSetInt("FlashSetting", "ChannelNum", 4, p), 1);            // missing section
    ASSERT_EQ(IniSetInt64("Setting", "Capacity", 512110190592ull, p), 1);   // missing, 64-bit
    ASSERT_EQ(IniSetInt("RDT", "LoopCount", 5, p), 1);                      // existing, above the last line
    ASSERT_EQ(IniSaveFile(p), 1);

    const auto saved = platform::ReadWholeFile(path);
    const auto expected = platform::ReadWholeFile(kData / "RIVIDO_roundtrip_saved.ini");
    ASSERT_TRUE(saved && expected);
    EXPECT_EQ(*saved, *expected);

    IniResetState();
    IniLoadFile(p);
    EXPECT_EQ(IniGetInt("TestItems", "En_9", 0, p), 1);
    EXPECT_EQ(IniGetInt64("Setting", "Capacity", 0), 512110190592ull);
    EXPECT_EQ(IniGetInt("FlashSetting", "ChannelNum", 0, p), 4);
    EXPECT_EQ(IniGetInt("CustomerArea", "Line", 0, p), 3);
}

TEST_F(IniFiles, ReadAndWriteAllKeepForeignLinesAndReportTheSave) {
    const std::string path = (dir_ / "RIVIDO.ini").string();
    fs::copy_file(kData / "RIVIDO_roundtrip.ini", path);
    ReadIniAll(path.c_str());
    EXPECT_EQ(IniGetInt("CustomerArea", "Line", 0, path.c_str()), 3);
    ASSERT_TRUE(WriteIniAll(path.c_str()));
    const std::string saved = platform::ReadWholeFile(path).value();
    for (const char* line :
         {"; Settings of the MP station, line 3\r\n", "UnknownKey = keep me\r\n", ";SerialNum=commented out\r\n",
          "[CustomerArea]\r\nLogo=Kestrane\r\nLine=3\r\n", "; end of file"}) {
        EXPECT_NE(saved.find(line), std::string::npos) << line;
    }

    const std::string before = saved;
    platform::TraceCapture capture;
    AP_INIState.Clock = static_cast<std::uint16_t>(AP_INIState.Clock + 1);  // something to write
    {
        ScopedFileSizeLimit limit(64);
        EXPECT_FALSE(WriteIniAll(path.c_str()));
    }
    EXPECT_EQ(platform::ReadWholeFile(path).value(), before);
    EXPECT_EQ(FilesInDir(), 1u);
    // What did not reach the file is still to be written.
    ASSERT_TRUE(WriteIniAll(path.c_str()));
    EXPECT_EQ(IniGetInt("FlashSetting", "Clock", 0, path.c_str()), AP_INIState.Clock);
    IniLoadFile(path.c_str());
    EXPECT_EQ(IniGetInt("FlashSetting", "Clock", 0, path.c_str()), AP_INIState.Clock);
}

// The save sets only the keys the records changed since the load, on the file as it is then: a key
// another writer put into the file meanwhile stays (the serial counter a run wrote among them), and
// a file another program put at the name is not replaced by the text loaded before.
TEST_F(IniFiles, WriteAllSetsOnlyTheChangedKeysOnTheFileAsItIsNow) {
    const std::string path = Write("RIVIDO.ini",
                                   "[Setting]\r\nToolMode=0\r\n\r\n[DeviceSetting]\r\nSerialNum=0000000001\r\n\r\n"
                                   "[FlashSetting]\r\nClock=400\r\n");
    ReadIniAll(path.c_str());
    ASSERT_TRUE(WriteIniAll(path.c_str()));  // the keys the file lacked
    // Meanwhile: a run writes the next serial number, someone adds a line of their own.
    std::string text = platform::ReadWholeFile(path).value();
    const std::size_t at = text.find("SerialNum=0000000001");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 20, "SerialNum=0000000010");
    text += "[Elsewhere]\r\nKey=1\r\n";
    ASSERT_TRUE(platform::WriteWholeFile(path, text));

    ASSERT_TRUE(WriteIniAll(path.c_str()));  // nothing changed: the file is left as it is
    EXPECT_EQ(platform::ReadWholeFile(path).value(), text);

    AP_INIState.Clock = 200;
    ASSERT_TRUE(WriteIniAll(path.c_str()));
    std::string expected = text;
    expected.replace(expected.find("Clock=400"), 9, "Clock=200");
    EXPECT_EQ(platform::ReadWholeFile(path).value(), expected);

    // A counter the file held none of when it was read, which a run wrote since, stays as well, at
    // every save: nothing of it is known.
    const std::string bare = Write("bare.ini", "[DeviceSetting]\r\nSNLength=13\r\n\r\n[FlashSetting]\r\nClock=400\r\n");
    ReadIniAll(bare.c_str());
    ASSERT_TRUE(WriteIniAll(bare.c_str()));  // the keys the file lacked, but the counter (START writes it)
    std::string run = platform::ReadWholeFile(bare).value();
    EXPECT_EQ(run.find("\nSerialNum="), std::string::npos) << run;
    ReadIniAll(bare.c_str());
    const std::size_t counter = run.find("SNLength=");
    ASSERT_NE(counter, std::string::npos);
    run.insert(counter, "SerialNum=0000000500\r\n");
    ASSERT_TRUE(platform::WriteWholeFile(bare, run));
    for (const int clock : {200, 233}) {
        AP_INIState.Clock = static_cast<std::uint16_t>(clock);
        ASSERT_TRUE(WriteIniAll(bare.c_str()));
        const std::string written = platform::ReadWholeFile(bare).value();
        EXPECT_NE(written.find("\nSerialNum=0000000500\r\n"), std::string::npos) << written;
        EXPECT_NE(written.find("\nClock=" + std::to_string(clock) + "\r\n"), std::string::npos) << written;
    }

    // A file that cannot be read is not replaced by what the engine holds.
    AP_INIState.Clock = 266;
    fs::remove(path);
    fs::create_directory(path);
    EXPECT_FALSE(WriteIniAll(path.c_str()));
    EXPECT_TRUE(fs::is_directory(path));
}

}  // namespace
