// The keyed INI file and the INI engine edit the same settings file in turn; each keeps the other's lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "forms/ini_file.h"
#include "platform/files.h"
#include "settings/ini_engine.h"
#include "settings/ini_text.h"

namespace fs = std::filesystem;

namespace {

TEST(IniInterplay, KeyedFileAndEngineTakeTurnsOnOneSettingsFile) {
    const fs::path dir = fs::temp_directory_path() / ("qv_interplay_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "RIVIDO.ini";
    const std::string path = file.string();
    ASSERT_TRUE(platform::WriteWholeFile(file,
                                         "[Setting]\r\n"
                                         "; station 4\r\n"
                                         "TimeOut=300000\r\n"
                                         "LogPath=log\r\n"
                                         "EnCustomizePortMap=0\r\n"
                                         "\r\n"
                                         "[Custom]\r\n"
                                         "Owner=line 2\r\n"));
    IniResetState();

    // The engine saves its whole text first (the settings writers) ...
    IniLoadFile(path.c_str());
    ASSERT_EQ(IniSetInt("Setting", "TimeOut", 240000, path.c_str()), 1);
    ASSERT_EQ(IniSetString("FwSetting", "FwVersion", "AB12", path.c_str()), 1);
    ASSERT_EQ(IniSaveFile(path.c_str()), 1);

    // ... then the window's own keys go through the keyed file: one existing, two new.
    forms::IniFile keyed(file);
    EXPECT_EQ(keyed.ReadInteger("Setting", "TimeOut", 0), 240000);
    EXPECT_EQ(keyed.ReadString("FwSetting", "FwVersion", ""), "AB12");
    ASSERT_TRUE(keyed.WriteInteger("Setting", "EnCustomizePortMap", 1));
    ASSERT_TRUE(keyed.WriteInteger("Setting", "DevicePortMap_7", 65535));
    ASSERT_TRUE(keyed.WriteInteger("TestRecord", "TotalTestCount", 12));

    // The engine reads what the keyed file wrote, changes another key and saves again.
    IniLoadFile(path.c_str());
    EXPECT_EQ(IniGetInt("Setting", "EnCustomizePortMap", 0, path.c_str()), 1);
    EXPECT_EQ(IniGetInt("Setting", "DevicePortMap_7", 0, path.c_str()), 65535);
    EXPECT_EQ(IniGetInt("TestRecord", "TotalTestCount", 0, path.c_str()), 12);
    ASSERT_EQ(IniSetInt("Setting", "TimeOut", 120000, path.c_str()), 1);
    ASSERT_EQ(IniSaveFile(path.c_str()), 1);

    EXPECT_EQ(keyed.ReadInteger("Setting", "TimeOut", 0), 120000);
    EXPECT_EQ(keyed.ReadInteger("Setting", "DevicePortMap_7", 0), 65535);
    EXPECT_EQ(platform::ReadWholeFile(file).value_or(""),
              "[Setting]\r\n"
              "; station 4\r\n"
              "TimeOut=120000\r\n"
              "LogPath=log\r\n"
              "EnCustomizePortMap=1\r\n"
              "DevicePortMap_7=65535\r\n"
              "\r\n"
              "[Custom]\r\n"
              "Owner=line 2\r\n"
              "\r\n"
              "[FwSetting]\r\n"
              "FwVersion=AB12\r\n"
              "\r\n"
              "[TestRecord]\r\n"
              "TotalTestCount=12\r\n");
    IniResetState();
    fs::remove_all(dir);
}

}  // namespace

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Every reader of an INI text finds the same line, or none, for a key; and a key one of them writes is
// what each reads back. The texts hold the lines where readers and writers could part: names in
// another case, blanks around brackets, a "[" line that is no header, a key past an empty line, a
// byte-order mark, carriage returns inside a line.
TEST(IniOneRule, TheEngineAndTheKeyedFileReadAndWriteTheSameLines) {
    struct Case {
        const char* text;
        const char* section;
        const char* key;
    };
    const Case cases[] = {
        {"[DeviceSetting]\nserialnum=500\n", "DeviceSetting", "SerialNum"},
        {"[devicesetting]\nSerialNum=500\n", "DeviceSetting", "SerialNum"},
        {" [Setting]\nK=1\n", "Setting", "K"},
        {"[Setting] \nK=1\n", "Setting", "K"},
        {"[Setting]\n[note\nK=1\n", "Setting", "K"},
        {"\xEF\xBB\xBF[Setting]\r\nK=1\r\n", "Setting", "K"},
        {"[S]\nA=1\n\nK=2\n\n[T]\nK=3\n", "S", "K"},
        {"[S]\n K = 3 \n", "S", "K"},
        {"[S]\nK=1\n[S]\nK=2\n", "S", "K"},
        {"[S]\nK\r=1\n", "S", "K"},
        {"K=0\n[S]\nA=1\n", "S", "K"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string engineText = settings::ini::DropCarriageReturns(c.text);
        const auto engine = settings::ini::FindValue(engineText, c.section, c.key);
        const forms::IniText keyed = forms::IniText::Parse(c.text);
        const forms::IniLookup lookup(keyed);
        const auto keyedValue = keyed.Get(c.section, c.key);
        const auto lookedUp = lookup.Get(c.section, c.key);
        ASSERT_EQ(engine.has_value(), keyedValue.has_value());
        ASSERT_EQ(engine.has_value(), lookedUp.has_value());
        if (engine) {
            // The keyed file reads values with blanks trimmed.
            std::string_view trimmed = *engine;
            while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
            while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
            EXPECT_EQ(*keyedValue, trimmed);
            EXPECT_EQ(*keyedValue, std::string(*lookedUp));
        }

        // What the keyed file writes, the engine reads, and the other way round; no line that one
        // reads as another name is overwritten (the texts keep it).
        forms::IniText written = keyed;
        ASSERT_TRUE(written.Set(c.section, c.key, "new"));
        const std::string keyedWrote = settings::ini::DropCarriageReturns(written.Serialize());
        EXPECT_EQ(settings::ini::FindValue(keyedWrote, c.section, c.key), "new");
        std::string engineWrote = engineText;
        settings::ini::SetValue(engineWrote, c.section, c.key, "new");
        EXPECT_EQ(forms::IniText::Parse(engineWrote).Get(c.section, c.key), "new");
        EXPECT_EQ(keyedWrote.starts_with(kBom), engineText.starts_with(kBom));
        for (const std::string& wrote : {keyedWrote, engineWrote}) {
            // Lines the rule names otherwise keep their values.
            for (const char* kept : {"serialnum=500", "[devicesetting]", " [Setting]", "[Setting] ", "[note", "K=3"}) {
                if (engineText.find(kept) != std::string::npos) {
                    EXPECT_NE(wrote.find(kept), std::string::npos) << kept;
                }
            }
        }
    }
}

// A byte-order mark before the first section hides nothing and is kept by every writer.
TEST(IniOneRule, AByteOrderMarkIsReadPastAndKept) {
    const std::string text = "\xEF\xBB\xBF[Setting]\nTimeOut=300\n\n[DeviceSetting]\nSerialNum=0000000100\n";
    EXPECT_EQ(settings::ini::FindValue(text, "Setting", "TimeOut"), "300");
    EXPECT_EQ(forms::IniText::Parse(text).Get("Setting", "TimeOut"), "300");
    std::string engine = text;
    settings::ini::SetValue(engine, "Setting", "TimeOut", "200");
    EXPECT_EQ(engine, "\xEF\xBB\xBF[Setting]\nTimeOut=200\n\n[DeviceSetting]\nSerialNum=0000000100\n");
    forms::IniText keyed = forms::IniText::Parse(text);
    ASSERT_TRUE(keyed.Set("Setting", "TimeOut", "200"));
    EXPECT_EQ(keyed.Serialize(),
              "\xEF\xBB\xBF[Setting]\r\nTimeOut=200\r\n\r\n[DeviceSetting]\r\nSerialNum=0000000100\r\n");
    EXPECT_EQ(settings::ini::SectionKeys(text).front(), (std::pair<std::string, std::string>("Setting", "TimeOut")));
}

}  // namespace
