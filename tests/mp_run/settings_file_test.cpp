// The settings file as the main window reads and writes it: a file that is not there is written
// whole, by the close or by START; a file the program would read otherwise than a person reads it is
// refused with a box and left alone; a byte-order mark hides nothing.
#include <gtest/gtest.h>

#include <QPushButton>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "forms/ini_file.h"
#include "mp_run/run_fixture.h"
#include "platform/files.h"
#include "settings/ini_all.h"
#include "settings/ini_engine.h"
#include "settings/ini_text.h"
#include "settings/records.h"

namespace mp_test {
namespace {

namespace fs = std::filesystem;
using window_test::ReadText;

class SettingsFile : public RunTest {
  protected:
    // "Load INI" of `file`.
    void LoadIni(const fs::path& file) {
        ui_.AnswerFile(file.string());
        Window().LoadINIButtonClick(Window().Control<QPushButton>("LoadINIButton"));
    }
    // The texts of the boxes shown so far (file dialogs left out).
    std::vector<std::string> Boxes() const {
        std::vector<std::string> texts;
        for (const auto& box : ui_.Shown()) {
            if (box.kind != forms::BoxKind::OpenFile) texts.push_back(box.text);
        }
        return texts;
    }
    std::string LastBox() const {
        const std::vector<std::string> boxes = Boxes();
        return boxes.empty() ? std::string("(no box)") : boxes.back();
    }
    // The records as the settings writers put them into an empty text: two equal texts are equal
    // settings.
    static std::string RecordsText() {
        const std::string saved = IniMainText();
        IniUseMainText("");
        WriteIniSections("");
        std::string text = IniMainText();
        IniUseMainText(saved);
        return text;
    }
    // `text` with a section of comment lines after it, to `size` bytes.
    static std::string Padded(std::string text, std::uintmax_t size) {
        text += "[Notes]\r\n";
        const std::string line = std::string(98, ';') + "\r\n";
        while (text.size() + line.size() <= size) text += line;
        return text.append(size - text.size(), ';');
    }
    // `text` with the first `from` in it replaced by `to` (a `from` not in it fails the test).
    static std::string Replaced(std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    }
    // The first box whose text begins with `start`, or "(no box)".
    std::string BoxStarting(const std::string& start) const {
        for (const std::string& box : Boxes()) {
            if (box.rfind(start, 0) == 0) return box;
        }
        return "(no box)";
    }
    // The keys of the records that `file` lacks.
    static std::vector<std::string> MissingKeys(const fs::path& file) {
        const forms::IniFile ini(file);
        std::vector<std::string> missing;
        for (const auto& [section, key] : settings::ini::SectionKeys(RecordsText())) {
            if (!ini.ValueExists(section, key)) missing.push_back(section + "/" + key);
        }
        return missing;
    }
};

// The box promises the default file: the close writes it whole, and loading it gives the settings
// the window held.
TEST_F(SettingsFile, LoadIniOfAMissingFileThenTheCloseWritesItWhole) {
    const fs::path created = station_ / "NEW.ini";
    OpenWindow();
    const std::size_t atStart = Boxes().size();
    LoadIni(created);
    ASSERT_EQ(Boxes().size(), atStart + 1) << LastBox();
    EXPECT_NE(LastBox().find("the application will create the default file"), std::string::npos);
    CloseWindow();
    ASSERT_TRUE(fs::exists(created));
    EXPECT_EQ(MissingKeys(created), std::vector<std::string>{});

    window_test::ProcessState::Reset();
    OpenWindow();
    LoadIni(station_ / "RIVIDO.ini");
    const std::string station = RecordsText();
    const std::string stationLog = Window().m_sLogPath;
    const std::size_t shown = Boxes().size();
    LoadIni(created);
    EXPECT_EQ(Boxes().size(), shown) << LastBox();
    EXPECT_EQ(Window().m_sIniFile, created.string());
    EXPECT_EQ(RecordsText(), station);
    EXPECT_EQ(Window().m_sLogPath, stationLog);
}

// "RIVIDO.ini" deleted while the program runs: START writes it whole with the next serial number,
// and the next start reads it without a box.
TEST_F(SettingsFile, StartOnADeletedSettingsFileWritesItWhole) {
    const fs::path settings = station_ / "RIVIDO.ini";
    Open(2);
    app::ScopedMpProcedures procs(RecordingBurnt(Passing()));
    ASSERT_TRUE(fs::remove(settings));
    Window().ExecuteButtonClick(Window().ExecuteButton);
    ASSERT_EQ(Burnt().size(), 2u);
    EXPECT_EQ(forms::IniFile(settings).ReadString("DeviceSetting", "SerialNum", ""), "0000000003");
    EXPECT_EQ(MissingKeys(settings), std::vector<std::string>{});
    // Killed here, the program would start again on it.
    const std::string afterStart = ReadText(settings);
    CloseWindow();
    EXPECT_EQ(forms::IniFile(settings).ReadString("DeviceSetting", "SerialNum", ""), "0000000003");
    const std::size_t boxes = Boxes().size();
    ASSERT_TRUE(platform::WriteWholeFile(settings, afterStart));
    window_test::ProcessState::Reset();
    OpenWindow();
    EXPECT_FALSE(Window().TerminateRequested());
    EXPECT_EQ(Boxes().size(), boxes);
    EXPECT_STREQ(AP_INIState.SerialNum, "0000000003");
}

// A file whose lines the program would read otherwise than a person reads them is refused by
// "Load INI" with a box naming the file and why; the settings in use and their file stay. A
// byte-order mark before the first section is read past and kept.
TEST_F(SettingsFile, AFileReadOtherwiseThanWrittenIsRefused) {
    const fs::path settings = station_ / "RIVIDO.ini";
    const std::string station = ReadText(settings);
    const auto with = [&](const std::string& from, const std::string& to) { return Replaced(station, from, to); };
    std::string crOnly = station;
    for (std::size_t at; (at = crOnly.find("\r\n")) != std::string::npos;) crOnly.replace(at, 2, "\r");
    struct Case {
        const char* what;
        std::string text;
        const char* why;
    };
    const Case cases[] = {
        {"a counter key in another case", with("SerialNum=", "serialnum="), "serialnum"},
        {"a section name in another case", with("[DeviceSetting]", "[devicesetting]"), "[devicesetting]"},
        {"a section twice", station + "\r\n[DeviceSetting]\r\nSerialNum=0000000500\r\n", "[DeviceSetting]"},
        // A person edits the counter's second line; every reader takes the first.
        {"a counter key twice", with("SerialNum=", "SerialNum=0000000100\r\nSerialNum="),
         "the key SerialNum of [DeviceSetting] stands twice"},
        {"a header with a blank after it", with("[DeviceSetting]", "[DeviceSetting] "), "[DeviceSetting] "},
        {"a text saved as UTF-16", std::string("\xFF\xFE[\0S\0]\0", 8), "NUL"},
        {"lines ended by a carriage return alone", crOnly, "carriage return that ends no line"},
        {"a file larger than a settings file may be", Padded(station, settings::ini::kMaxFileBytes + 1),
         "it is too large for a settings file"},
    };
    Open(2);
    const std::string records = RecordsText();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = station_ / "OTHER.ini";
        ASSERT_TRUE(platform::WriteWholeFile(file, c.text));
        const std::size_t before = Boxes().size();
        LoadIni(file);
        ASSERT_EQ(Boxes().size(), before + 1) << LastBox();
        const std::string box = LastBox();
        EXPECT_EQ(box.rfind("The settings file " + file.string() + " cannot be taken: ", 0), 0u) << box;
        EXPECT_NE(box.find(c.why), std::string::npos) << box;
        EXPECT_EQ(Window().m_sIniFile, settings.string());
        EXPECT_EQ(RecordsText(), records);
        EXPECT_EQ(ReadText(file), c.text);
    }

    // The same station file behind a byte-order mark: read whole, and START's write keeps the mark
    // and adds no second section.
    const fs::path marked = station_ / "MARKED.ini";
    ASSERT_TRUE(platform::WriteWholeFile(marked, "\xEF\xBB\xBF" + station));
    const std::size_t before = Boxes().size();
    LoadIni(marked);
    EXPECT_EQ(Boxes().size(), before);
    EXPECT_EQ(Window().m_sIniFile, marked.string());
    EXPECT_EQ(RecordsText(), records);
    app::ScopedMpProcedures procs(RecordingBurnt(Passing()));
    Window().ExecuteButtonClick(Window().ExecuteButton);
    ASSERT_EQ(Burnt().size(), 2u);
    const std::string written = ReadText(marked);
    EXPECT_EQ(written.rfind("\xEF\xBB\xBF;", 0), 0u);
    EXPECT_EQ(written.find("[DeviceSetting]"), written.rfind("[DeviceSetting]"));
    EXPECT_EQ(forms::IniFile(marked).ReadString("DeviceSetting", "SerialNum", ""), "0000000003");
}

// A settings file larger than the bound every reader and writer keeps is refused at start-up with a
// box naming it and the bound, and nothing is written over it.
TEST_F(SettingsFile, ASettingsFileTooLargeIsRefusedAtStartAndLeftAlone) {
    const fs::path settings = station_ / "RIVIDO.ini";
    ASSERT_TRUE(forms::IniFile(settings).WriteString("Setting", "EnCustomizePortMap", "1"));
    const std::string text = Padded(ReadText(settings), settings::ini::kMaxFileBytes + 1);
    ASSERT_TRUE(platform::WriteWholeFile(settings, text));
    Open(2);
    const std::string box = BoxStarting("The settings file " + settings.string() + " cannot be taken: ");
    EXPECT_NE(box.find("too large"), std::string::npos) << box;
    EXPECT_NE(box.find(std::string(settings::ini::kMaxFileSizeText)), std::string::npos) << box;
    CloseWindow();
    EXPECT_TRUE(ReadText(settings) == text) << "the file was written";
}

// A settings file refused at start gets its one box, and the close that ends the program neither
// writes it nor sends the operator to other files (the Para file, the flash list) that are fine.
TEST_F(SettingsFile, ASettingsFileRefusedAtStartGetsOneBox) {
    const fs::path settings = station_ / "RIVIDO.ini";
    const std::string station = ReadText(settings);
    const auto with = [&](const std::string& from, const std::string& to) { return Replaced(station, from, to); };
    struct Case {
        const char* what;
        std::string text;
        const char* why;
    };
    const Case cases[] = {
        {"a counter key twice", with("SerialNum=", "SerialNum=0000000100\r\nSerialNum="),
         "the key SerialNum of [DeviceSetting] stands twice"},
        {"a counter key in another case", with("SerialNum=", "serialnum="), "serialnum"},
        {"a section twice", station + "\r\n[DeviceSetting]\r\nSerialNum=0000000500\r\n", "[DeviceSetting]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(platform::WriteWholeFile(settings, c.text));
        window_test::ProcessState::Reset();
        ui_.Clear();
        OpenWindow();
        EXPECT_TRUE(Window().TerminateRequested());
        CloseWindow();
        const std::vector<std::string> boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u) << boxes.back();
        EXPECT_EQ(boxes.front().rfind("The settings file " + settings.string() + " cannot be taken: ", 0), 0u)
            << boxes.front();
        EXPECT_NE(boxes.front().find(c.why), std::string::npos) << boxes.front();
        EXPECT_EQ(ReadText(settings), c.text);
    }
}

// A settings file that is one file under two names (a hard link from another station's folder) is
// never written: a save replaces it under one name only, and each station would go on with a counter
// of its own. Refused at start and by "Load INI" with a box that says why and that a symbolic link
// shares it; a link made while the program runs is refused by START and the close, and stays one file.
TEST_F(SettingsFile, ASettingsFileWithASecondNameIsRefusedAndNeverParted) {
    const fs::path settings = station_ / "RIVIDO.ini";
    const fs::path other = station_ / "other_station" / "RIVIDO.ini";
    fs::create_directories(other.parent_path());
    const std::string text = ReadText(settings);
    const auto oneFile = [&] {
        EXPECT_TRUE(fs::equivalent(settings, other));
        EXPECT_EQ(fs::hard_link_count(settings), 2u);
        EXPECT_EQ(ReadText(settings), text);
    };
    const auto saysWhy = [](const std::string& box) {
        EXPECT_NE(box.find("hard link"), std::string::npos) << box;
        EXPECT_NE(box.find("symbolic link"), std::string::npos) << box;
    };
    fs::create_hard_link(settings, other);
    Open(2);
    EXPECT_TRUE(Window().TerminateRequested());
    const std::string startBox = BoxStarting("The settings file " + settings.string() + " cannot be taken: ");
    EXPECT_NE(startBox.find("it has 2 names"), std::string::npos) << startBox;
    saysWhy(startBox);
    CloseWindow();
    oneFile();

    // Linked while the program runs.
    fs::remove(other);
    window_test::ProcessState::Reset();
    ui_.Clear();
    Open(2);
    ASSERT_FALSE(Window().TerminateRequested()) << LastBox();
    fs::create_hard_link(settings, other);
    LoadIni(other);
    ASSERT_EQ(Boxes().size(), 1u) << LastBox();
    EXPECT_EQ(LastBox().rfind("The settings file " + other.string() + " cannot be taken: ", 0), 0u) << LastBox();
    saysWhy(LastBox());
    EXPECT_EQ(Window().m_sIniFile, settings.string());
    app::ScopedMpProcedures procs(RecordingBurnt(Passing()));
    Window().ExecuteButtonClick(Window().ExecuteButton);
    EXPECT_EQ(Burnt(), std::vector<std::string>{});
    ASSERT_EQ(Boxes().size(), 2u) << LastBox();
    EXPECT_NE(LastBox().find(settings.string()), std::string::npos) << LastBox();
    saysWhy(LastBox());
    oneFile();
    CloseWindow();
    oneFile();
}

// No writer puts a name beside the same name in another case, which would make the next start refuse
// the file: START's yield count and the close refuse the write with a box naming the file, both
// spellings and what to do, and leave the file as it is.
TEST_F(SettingsFile, NoWriterPutsANameBesideTheSameNameInAnotherCase) {
    const fs::path yield = station_ / "log" / "RAVEZ.log";
    fs::create_directories(yield.parent_path());
    const std::string counts = "[testrecord]\r\nTotalTestCount=500\r\nNumberOfPass=400\r\n";
    ASSERT_TRUE(platform::WriteWholeFile(yield, counts));
    Open(2);
    app::ScopedMpProcedures procs(RecordingBurnt(Passing()));
    Window().ExecuteButtonClick(Window().ExecuteButton);
    ASSERT_EQ(Burnt().size(), 2u);
    EXPECT_EQ(ReadText(yield), counts);
    const std::string yieldBox = BoxStarting("The yield counters file cannot be written: " + yield.string() + ": ");
    EXPECT_NE(yieldBox.find("[testrecord]"), std::string::npos) << yieldBox;
    EXPECT_NE(yieldBox.find("[TestRecord]"), std::string::npos) << yieldBox;
    EXPECT_EQ(yieldBox.find(std::strerror(EILSEQ)), std::string::npos) << yieldBox;

    // The prefix's key renamed by hand while the program runs (the counter's is added by no close:
    // START is its one writer).
    const fs::path settings = station_ / "RIVIDO.ini";
    std::string text = ReadText(settings);
    const std::size_t at = text.find("\nSerialNumPrefix=");
    ASSERT_NE(at, std::string::npos);
    text.replace(at + 1, 15, "serialnumprefix");
    ASSERT_TRUE(platform::WriteWholeFile(settings, text));
    CloseWindow();
    EXPECT_EQ(ReadText(settings), text);
    const std::string box = BoxStarting("The settings file cannot be written: " + settings.string() + ": ");
    EXPECT_NE(box.find("serialnum"), std::string::npos) << box;
    EXPECT_NE(box.find("SerialNum"), std::string::npos) << box;
    EXPECT_NE(box.find("Nothing was written to it"), std::string::npos) << box;
    EXPECT_EQ(box.find(std::strerror(EILSEQ)), std::string::npos) << box;
}

}  // namespace
}  // namespace mp_test
