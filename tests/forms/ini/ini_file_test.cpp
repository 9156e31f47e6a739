/*
 * Tests for forms::IniFile, which reads and writes one settings file on disk, and for the
 * text-to-number and number-to-text helpers and IniLookup next to it. Each fixture test gets its
 * own empty temporary folder and writes the starting bytes with Write. It builds an IniFile on
 * that path and then compares the whole file text against an expected string, so any stray change
 * to another line shows up. The number tests feed tables of text/value pairs through StrToInt,
 * StrToFloat and FloatToStr.
 */
#include "forms/ini_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "forms/str_to_int.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace {

class IniFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder name holds the test name and the process id, so two tests or two test runs at
        // once never share files.
        dir_ = fs::temp_directory_path() /
               ("qv_ini_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                std::to_string(::getpid()));
        // Clears what an earlier run may have left behind after a crash, so each test starts from
        // an empty folder.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions that
    // return void; a failed write is still recorded, and the path is returned anyway.
    fs::path Write(const std::string& name, const std::string& bytes) {
        const fs::path p = dir_ / name;
        EXPECT_TRUE(platform::WriteWholeFile(p, bytes));
        return p;
    }
    // The "<missing>" text makes a file that is gone compare unequal to every expected content,
    // empty text included.
    static std::string Read(const fs::path& p) { return platform::ReadWholeFile(p).value_or("<missing>"); }

    fs::path dir_;
};

// A settings file as the INI engine saves it: CR LF line ends, sections separated by an empty line.
const std::string kSettings =
    "[Setting]\r\n"
    "LogPath=log\r\n"
    "; operator note: keep this\r\n"
    "EnCustomizePortMap=0\r\n"
    "DevicePortMap_1=3\r\n"
    "UnknownKey = some value \r\n"
    "\r\n"
    "[RDSetting]\r\n"
    "DumpDebugFile=1\r\n"
    "\r\n"
    "[FlashSetting]\r\n"
    "ExtFlashFile=Flash.ini\r\n";

// Names compare exactly, as the settings engine compares them: a name in another case is another name.
TEST_F(IniFileTest, LooksUpSectionsAndKeysByTheirExactNamesAndTrimsBlanks) {
    const forms::IniFile ini(Write("RIVIDO.ini", kSettings));
    EXPECT_EQ(ini.ReadString("Setting", "LogPath", "x"), "log");
    EXPECT_EQ(ini.ReadString("Setting", "UnknownKey", "x"), "some value");
    EXPECT_EQ(ini.ReadInteger("RDSetting", "DumpDebugFile", 0), 1);
    EXPECT_EQ(ini.ReadInteger("Setting", "DevicePortMap_1", 65535), 3);
    EXPECT_EQ(ini.ReadString("FlashSetting", "ExtFlashFile", ""), "Flash.ini");
    // A section or key name in another case gives the default, not the stored value.
    EXPECT_EQ(ini.ReadString("setting", "LogPath", "x"), "x");
    EXPECT_EQ(ini.ReadString("Setting", "LOGPATH", "x"), "x");
    // A key of another section is not found in this one.
    EXPECT_EQ(ini.ReadInteger("Setting", "DumpDebugFile", 7), 7);
    EXPECT_TRUE(ini.SectionExists("FlashSetting"));
    EXPECT_FALSE(ini.SectionExists("flashsetting"));
    EXPECT_TRUE(ini.ValueExists("Setting", "LogPath"));
    // A comment line is not a key, even when asked for by its full text.
    EXPECT_FALSE(ini.ValueExists("Setting", "; operator note: keep this"));
}

TEST_F(IniFileTest, MissingFileSectionKeyOrNumberGivesTheDefault) {
    const fs::path p = Write("x.ini",
                             "[A]\r\nEmpty=\r\nWord=abc\r\nTrailing=12abc\r\nHex=0x1F\r\nNeg=-12\r\n"
                             "Big=2147483648\r\nDollar=$10\r\n");
    const forms::IniFile ini(p);
    const forms::IniFile missing(dir_ / "none.ini");
    EXPECT_EQ(missing.ReadString("A", "Word", "N/A"), "N/A");
    EXPECT_EQ(missing.ReadInteger("A", "Hex", 65535), 65535);
    EXPECT_TRUE(missing.ReadSections().empty());
    EXPECT_EQ(ini.ReadString("B", "Word", "No"), "No");
    EXPECT_EQ(ini.ReadString("A", "Missing", "No"), "No");
    // A key that is present with an empty value gives the empty text, not the default, so presence
    // and emptiness stay apart.
    EXPECT_EQ(ini.ReadString("A", "Empty", "No"), "");  // a key with an empty value is the empty text
    struct Case {
        const char* key;
        int expected;
    };
    // Worked values: "0x1F" and "$10" are hex, 31 and 16. "2147483648" is one past the int32
    // maximum, so it gives the default 5, as do "12abc" and "abc".
    for (const Case& c : {Case{"Empty", 5}, Case{"Word", 5}, Case{"Trailing", 5}, Case{"Hex", 31}, Case{"Neg", -12},
                          Case{"Big", 5}, Case{"Dollar", 16}, Case{"Missing", 5}}) {
        EXPECT_EQ(ini.ReadInteger("A", c.key, 5), c.expected) << c.key;
    }
}

TEST_F(IniFileTest, RewritingAKeyChangesOnlyItsLine) {
    const fs::path p = Write("RIVIDO.ini", kSettings);
    forms::IniFile ini(p);
    ASSERT_TRUE(ini.WriteInteger("Setting", "EnCustomizePortMap", 1));
    ASSERT_TRUE(ini.WriteString("Setting", "UnknownKey", "other"));
    std::string expected = kSettings;
    // 20 is the length of "EnCustomizePortMap=0", so only that line's text is replaced and every
    // other byte stays.
    expected.replace(expected.find("EnCustomizePortMap=0"), 20, "EnCustomizePortMap=1");
    // 24 is the length of "UnknownKey = some value " with its blanks. The rewritten line comes out
    // as key=value with no blanks around the sign.
    expected.replace(expected.find("UnknownKey = some value "), 24, "UnknownKey=other");
    EXPECT_EQ(Read(p), expected);
}

TEST_F(IniFileTest, NewKeyGoesAfterItsSectionsLastLineAndNewSectionAtTheEnd) {
    const fs::path p = Write("RIVIDO.ini", kSettings);
    forms::IniFile ini(p);
    ASSERT_TRUE(ini.WriteInteger("Setting", "DevicePortMap_2", 65535));
    ASSERT_TRUE(ini.WriteInteger("FlashSetting", "Extra", 4));
    ASSERT_TRUE(ini.WriteString("Counters", "TotalCount", "12"));
    std::string expected = kSettings;
    // The +2 skips the CR LF ending the section's last key line. The new key lands before the
    // empty separator line, not after it.
    expected.insert(expected.find("\r\n\r\n[RDSetting]") + 2, "DevicePortMap_2=65535\r\n");
    // FlashSetting is the last section and has no trailing empty line. Its new key is simply
    // appended, and the new section follows one empty line.
    expected += "Extra=4\r\n\r\n[Counters]\r\nTotalCount=12\r\n";
    EXPECT_EQ(Read(p), expected);
    EXPECT_EQ(ini.ReadInteger("Counters", "TotalCount", 0), 12);
}

TEST_F(IniFileTest, WritingCreatesAMissingFileAndTurnsLineEndsIntoCrLf) {
    forms::IniFile fresh(dir_ / "RAVEZ.log");
    ASSERT_TRUE(fresh.WriteInteger("Count", "PassCount", 3));
    // A file that did not exist is created holding only the new section, with no leading empty
    // line.
    EXPECT_EQ(Read(dir_ / "RAVEZ.log"), "[Count]\r\nPassCount=3\r\n");

    const fs::path lf = Write("lf.ini", "[A]\nk=1\n\n[B]\nj=2");
    forms::IniFile ini(lf);
    ASSERT_TRUE(ini.WriteInteger("B", "j", 3));
    // Every LF becomes CR LF, and the last line, which had no line end, gets one.
    EXPECT_EQ(Read(lf), "[A]\r\nk=1\r\n\r\n[B]\r\nj=3\r\n");
}

TEST_F(IniFileTest, ValuesThatWouldBreakTheFileAreRefusedAndLeaveItAlone) {
    const fs::path p = Write("RIVIDO.ini", kSettings);
    forms::IniFile ini(p);
    // Each of these writes would add or split lines: a value with a line break, "=" in a key, "]"
    // in a section name, a blank key. All are refused and the file stays byte for byte the same.
    EXPECT_FALSE(ini.WriteString("Setting", "LogPath", "a\r\n[Setting]\r\nLogPath=b"));
    EXPECT_FALSE(ini.WriteString("Setting", "Log=Path", "x"));
    EXPECT_FALSE(ini.WriteString("Set]ting", "LogPath", "x"));
    EXPECT_FALSE(ini.WriteString("Setting", " ", "x"));
    EXPECT_EQ(Read(p), kSettings);
    // A path that exists but is no readable file is not overwritten.
    fs::create_directories(dir_ / "folder.ini");
    forms::IniFile folder(dir_ / "folder.ini");
    EXPECT_FALSE(folder.WriteInteger("A", "k", 1));
    EXPECT_TRUE(fs::is_directory(dir_ / "folder.ini"));
}

// Keys written together reach the file together: all of them, or none when one cannot be stored.
TEST_F(IniFileTest, KeysWrittenTogetherAreAllWrittenOrNone) {
    const fs::path p = Write("RAVEZ.log", kSettings);
    forms::IniFile ini(p);
    // One call stores two keys, one replaced and one added, in a single write of the file.
    ASSERT_TRUE(ini.WriteStrings("Setting", {{"EnCustomizePortMap", "1"}, {"DevicePortMap_2", "4"}}));
    std::string expected = kSettings;
    expected.replace(expected.find("EnCustomizePortMap=0"), 20, "EnCustomizePortMap=1");
    expected.insert(expected.find("\r\n\r\n[RDSetting]") + 2, "DevicePortMap_2=4\r\n");
    EXPECT_EQ(Read(p), expected);
    struct Case {
        const char* what;
        std::string_view key, value;
    };
    for (const Case& c : {Case{"a key holding =", "Log=Path", "x"}, Case{"a value of two lines", "LogPath", "a\r\nb"},
                          Case{"an empty key", " ", "x"}}) {
        // The first pair is valid, but the second cannot be stored, so neither reaches the file
        // and it still equals the text of the batch before.
        EXPECT_FALSE(ini.WriteStrings("Setting", {{"EnCustomizePortMap", "2"}, {c.key, c.value}})) << c.what;
        EXPECT_EQ(Read(p), expected) << c.what;
    }
    EXPECT_EQ(ini.ReadInteger("Setting", "EnCustomizePortMap", 0), 1);
}

TEST_F(IniFileTest, ReadsSeeChangesMadeByOthersBetweenCalls) {
    const fs::path p = Write("Flash.ini", "[Vendor]\r\nName00=VendorA\r\n");
    // Even a const IniFile shows the file's new content after another writer replaces it, so reads
    // come from the file and not from a copy taken at construction.
    const forms::IniFile ini(p);
    EXPECT_EQ(ini.ReadString("Vendor", "Name00", "No"), "VendorA");
    ASSERT_TRUE(platform::WriteWholeFile(p, "[Vendor]\r\nName00=VendorB\r\nName01=VendorC\r\n"));
    EXPECT_EQ(ini.ReadString("Vendor", "Name00", "No"), "VendorB");
    EXPECT_EQ(ini.ReadString("Vendor", "Name01", "No"), "VendorC");
}

TEST_F(IniFileTest, ListsSectionsAndKeysInFileOrder) {
    // The text holds a commented-out key, a second header with blanks and another case, and a line
    // without "=". These check what the listings leave out.
    const fs::path p = Write("TMC_LGC.ini",
                             "[TIMING_SETTING_TYPE_0010000]\r\nNote=first\r\n;Note=old\r\nClock=100\r\n\r\n"
                             " [ timing_setting_type_0010000 ] \r\nNote=dup\r\n[Other]\r\nA=1\r\nnoequals\r\n");
    const forms::IniFile ini(p);
    // The blank-padded lower-case header is not listed as a section of its own.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"TIMING_SETTING_TYPE_0010000", "Other"}));
    // Note is listed once and the commented ";Note=old" not at all, in the order the lines appear.
    EXPECT_EQ(ini.ReadSectionKeys("TIMING_SETTING_TYPE_0010000"), (std::vector<std::string>{"Note", "Clock"}));
    EXPECT_EQ(ini.ReadString("TIMING_SETTING_TYPE_0010000", "Note", "N/A"), "first");  // the first section wins
    // A section name that differs by one digit matches nothing.
    EXPECT_EQ(ini.ReadString("TIMING_SETTING_TYPE_0010001", "Note", "N/A"), "N/A");
}

TEST(StrToInt, AcceptsDecimalAndHexWithinThirtyTwoBits) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    };
    // Leading blanks are accepted but trailing ones are not. Hex is read as a 32-bit pattern, so
    // 0xFFFFFFFF gives -1. Decimal past the int32 range, hex past 32 bits, and a bare sign or
    // prefix are refused.
    for (const Case& c :
         {Case{"0", 0}, Case{"  42", 42}, Case{"-42", -42}, Case{"+7", 7}, Case{"0x2C", 44}, Case{"0XfF", 255},
          Case{"$A", 10}, Case{"0xFFFFFFFF", -1}, Case{"2147483647", 2147483647}, Case{"-2147483648", INT32_MIN},
          Case{"2147483648", std::nullopt}, Case{"0x100000000", std::nullopt}, Case{"", std::nullopt},
          Case{"0x", std::nullopt}, Case{"12G", std::nullopt}, Case{"1 ", std::nullopt}, Case{"-", std::nullopt}}) {
        EXPECT_EQ(forms::StrToInt(c.text), c.value) << c.text;
    }
}

TEST(StrToInt, TheThrowingFormsCarryTheFormLibrarysMessages) {
    EXPECT_EQ(forms::StrToIntOrThrow("0x2C"), 44);
    try {
        forms::StrToIntOrThrow("12a");
        ADD_FAILURE() << "no error";
    } catch (const forms::ConvertError& e) {
        // The message quotes the rejected text in single quotes.
        EXPECT_STREQ(e.what(), "'12a' is not a valid integer value");
    }
    try {
        forms::StrToFloatOrThrow("1,5");
        ADD_FAILURE() << "no error";
    } catch (const forms::ConvertError& e) {
        EXPECT_STREQ(e.what(), "'1,5' is not a valid floating point value");
    }
}

TEST(StrToFloat, TakesThePointWhateverTheLocaleAndRefusesEverythingElse) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // Surrounding blanks are accepted. A comma, hex, a second point, a bare exponent, a value that
    // overflows a double (1e999) and "nan" are refused.
    for (const Case& c :
         {Case{"0", 0.0}, Case{" 476.94 ", 476.94}, Case{"-1.5", -1.5}, Case{"+.5", 0.5}, Case{"5.", 5.0},
          Case{"1E3", 1000.0}, Case{"2.5e-2", 0.025}, Case{"", std::nullopt}, Case{".", std::nullopt},
          Case{"1,5", std::nullopt}, Case{"1.2.3", std::nullopt}, Case{"1E", std::nullopt}, Case{"0x10", std::nullopt},
          Case{"1e999", std::nullopt}, Case{"nan", std::nullopt}, Case{"12 3", std::nullopt}}) {
        EXPECT_EQ(forms::StrToFloat(c.text), c.value) << c.text;
    }
}

TEST(FloatToStr, GeneralFormatOfFifteenDigitsWithoutTrailingZeros) {
    struct Case {
        double value;
        const char* text;
    };
    // 1/3 shows 15 significant digits, and 0.1+0.2 rounds to "0.3" at that width. 0.00001 stays
    // fixed but 0.000001 turns to "1E-6". 1e15 needs 16 digits, so it gets an exponent. The float
    // 476.94f, widened to double, shows its binary error.
    for (const Case& c : {Case{0, "0"}, Case{476.94, "476.94"}, Case{-2.5, "-2.5"}, Case{100, "100"},
                          Case{0.1 + 0.2, "0.3"}, Case{1.0 / 3, "0.333333333333333"}, Case{0.00001, "0.00001"},
                          Case{0.000001, "1E-6"}, Case{123456789012345.0, "123456789012345"}, Case{1e15, "1E15"},
                          Case{1.5e20, "1.5E20"}, Case{float{476.94f}, "476.940002441406"}}) {
        EXPECT_EQ(forms::FloatToStr(c.value), c.text) << c.value;
    }
}

TEST(IniLookup, AnswersAsTheTextDoes) {
    std::string big = "[Big]\n";
    // Forty keys K0..K39 make a larger section, so K40 is absent while K39 is the last one
    // present.
    for (int i = 0; i < 40; ++i) big += "K" + std::to_string(i) + " = v" + std::to_string(i) + "\n";
    const forms::IniText text = forms::IniText::Parse(
        "top=1\n[A]\nx = 1\nX=2\n;c=3\n[ a ]\nx=9\ny=8\n[B]\n=empty key\nz=\n" + big + "k0=late\n[b]\nq=1\n");
    const forms::IniLookup lookup(text);
    const std::pair<const char*, const char*> cases[] = {
        {"A", "x"}, {"a", "X"},    {"A", "y"},     {"A", ";c"},   {"", "top"},    {"B", ""},     {"B", "z"},
        {"b", "q"}, {"Big", "k7"}, {"BIG", "K39"}, {"Big", "k0"}, {"Big", "K40"}, {"None", "x"}, {" A ", " x "},
    };
    for (const auto& [section, key] : cases) {
        const auto expected = text.Get(section, key);
        const auto got = lookup.Get(section, key);
        ASSERT_EQ(expected.has_value(), got.has_value()) << section << "/" << key;
        if (expected) {
            EXPECT_EQ(*expected, std::string(*got)) << section << "/" << key;
        }
    }
    // Read returns the stored text when the key exists and the given default otherwise.
    EXPECT_EQ(lookup.Read("Big", "K3", "N/A"), "v3");
    EXPECT_EQ(lookup.Read("Big", "nope", "N/A"), "N/A");
}

}  // namespace
