// START's serial numbers come from the settings file as it is at START, taken in one step under the
// file's lock: a number another program or a hand edit put into the file after the window read it is
// where the run starts (none is burnt twice), a number the operator typed on the page since is kept,
// the page shows the counter the file holds, and a run that would take the counter past its last value
// is refused before any drive, with the file as it was.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fixture/ruzeve_form.h"
#include "forms/ini_file.h"
#include "forms/message_pump.h"
#include "forms/scripted_ui_port.h"
#include "forms/ui_port.h"
#include "mp_run/run_fixture.h"
#include "platform/file_lock.h"
#include "platform/named_lock.h"
#include "settings/ini_counter.h"
#include "settings/records.h"

namespace mp_test {
namespace {

namespace fs = std::filesystem;
using window_test::ReadText;
using window_test::WriteText;

class SerialCounter : public RunTest {
  protected:
    fs::path SettingsFile() const { return station_ / "RIVIDO.ini"; }
    std::string Counter() const { return forms::IniFile(SettingsFile()).ReadString("DeviceSetting", "SerialNum", ""); }
    // The settings file with its SerialNum line changed in place, as an editor saves it; an empty
    // number takes the line out.
    void EditCounter(const std::string& number) {
        std::string text = ReadText(SettingsFile());
        const std::size_t at = text.find("\nSerialNum=");
        ASSERT_NE(at, std::string::npos);
        if (number.empty()) {
            text.erase(at + 1, text.find('\n', at + 1) - at);
        } else {
            text.replace(at + 11, text.find('\r', at) - (at + 11), number);
        }
        WriteText(SettingsFile(), text);
    }
    // The counter's line kept with an empty value, as an editor saves it.
    void EmptyCounter() {
        std::string text = ReadText(SettingsFile());
        const std::size_t at = text.find("\nSerialNum=");
        ASSERT_NE(at, std::string::npos);
        text.erase(at + 11, text.find('\r', at) - (at + 11));
        WriteText(SettingsFile(), text);
    }
    std::string Shown() { return Window().Control<QLineEdit>("SerialNumberEdit")->text().toStdString(); }
    // "Load INI" of `file`.
    void LoadIni(const fs::path& file) {
        ui_.AnswerFile(file.string());
        Window().LoadINIButtonClick(Window().Control<QPushButton>("LoadINIButton"));
        ASSERT_EQ(Window().m_sIniFile, file.string());
    }
    // START refused for want of a counter in the file: no drive, one box saying so.
    void ExpectStartRefusedWithoutACounter() {
        const std::size_t boxes = ui_.Shown().size();
        Start();
        EXPECT_TRUE(Burnt().empty());
        ASSERT_EQ(ui_.Shown().size(), boxes + 1);
        EXPECT_NE(ui_.Shown().back().text.find("holds no serial number counter SerialNum"), std::string::npos)
            << ui_.Shown().back().text;
    }
    // The operator goes to another window and comes back to the station's.
    void ComeBack() {
        QWidget other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(forms::PumpUntil([&] { return other.isActiveWindow(); }, 10'000));
        TMainForm& w = Window();
        w.show();
        w.activateWindow();
        ASSERT_TRUE(forms::PumpUntil([&] { return w.isActiveWindow(); }, 10'000));
    }
    std::vector<std::string> SortedBurnt() {
        std::vector<std::string> burnt = Burnt();
        std::sort(burnt.begin(), burnt.end());
        return burnt;
    }
};

// Whoever moved the counter after the window read the file, START takes its numbers from the file as
// it is then: two numbers for two drives, the next one in the file, on the page and in the records.
TEST_F(SerialCounter, StartTakesItsNumbersFromTheFileAsItIsThen) {
    struct Mover {
        const char* who;
        std::function<void()> move;
    };
    const Mover movers[] = {
        {"a hand edit of the file", [this] { EditCounter("0000000100"); }},
        // Another Kestrane whose settings file is a link to this one took 99 numbers through the link.
        {"another program's START through a link to the file",
         [this] {
             const fs::path other = station_ / "other";
             fs::create_directories(other);
             fs::create_symlink(SettingsFile(), other / "RIVIDO.ini");
             const settings::CounterResult taken =
                 settings::AdvanceIniCounter(other / "RIVIDO.ini", "DeviceSetting", "SerialNum", "",
                                             [](const std::string& read, std::string& next) {
                                                 next = read == "0000000001" ? "0000000100" : "?";
                                                 return true;
                                             });
             ASSERT_EQ(taken.taking, settings::CounterTaking::Written);
         }},
    };
    const std::string original = ReadText(SettingsFile());
    for (const Mover& m : movers) {
        SCOPED_TRACE(m.who);
        WriteText(SettingsFile(), original);
        Open(2);
        ASSERT_STREQ(AP_INIState.SerialNum, "0000000001");
        app::ScopedMpProcedures procs(Counting());
        m.move();
        const std::size_t boxes = ui_.Shown().size();
        Start();
        EXPECT_EQ(ui_.Shown().size(), boxes) << "no box";
        EXPECT_EQ(SortedBurnt(), (std::vector<std::string>{"KST0000000100", "KST0000000101"}));
        EXPECT_EQ(Counter(), "0000000102");
        EXPECT_STREQ(AP_INIState.SerialNum, "0000000102");
        EXPECT_EQ(Shown(), "0000000102");
        // The close leaves the counter where START put it.
        CloseWindow();
        EXPECT_EQ(Counter(), "0000000102");
        ClearBurnt();
        window_test::ProcessState::Reset();
        fs::remove_all(station_ / "other");
        fs::remove_all(station_ / "log");
    }
}

// The page shows the number the file got meanwhile, while the operator stays at the window and when
// the operator comes back to it (a number written there without its leading zeros is shown padded, as
// a load shows it); a number the operator typed on the page since is kept, and is where the run starts
// while the file keeps the number it was typed over. Once the file has moved on, the typed number may
// be one another station burnt: START refuses it once and goes on from the file's number.
TEST_F(SerialCounter, ThePageFollowsTheFileAndATypedNumberIsUsedUntilTheFileMoves) {
    TMainForm& w = Open(2);
    app::ScopedMpProcedures procs(Counting());
    auto* edit = w.Control<QLineEdit>("SerialNumberEdit");
    const auto comeBack = [this] { ComeBack(); };
    comeBack();
    EXPECT_EQ(edit->text().toStdString(), "0000000001");

    // The operator stays at the window: the page follows within a few seconds.
    EditCounter("0000000100");
    EXPECT_TRUE(forms::PumpUntil([&] { return edit->text() == "0000000100"; }, 30'000)) << "the page follows";
    EXPECT_STREQ(AP_INIState.SerialNum, "0000000100");
    // The operator comes back from another window: the page follows at once.
    EditCounter("0000000150");
    comeBack();
    EXPECT_EQ(edit->text().toStdString(), "0000000150") << "the page follows the file";
    EXPECT_STREQ(AP_INIState.SerialNum, "0000000150");

    EditCounter("25");  // a hand edit without the leading zeros
    EXPECT_TRUE(forms::PumpUntil([&] { return edit->text() == "0000000025"; }, 30'000)) << "shown padded";

    edit->setText("0000000500");
    comeBack();
    EXPECT_EQ(edit->text().toStdString(), "0000000500") << "the typed number stays";
    Start();
    EXPECT_EQ(SortedBurnt(), (std::vector<std::string>{"KST0000000500", "KST0000000501"}));
    EXPECT_EQ(Counter(), "0000000502");
    EXPECT_EQ(Shown(), "0000000502");

    ClearBurnt();
    edit->setText("0000000600");
    EditCounter("0000000700");
    const std::size_t boxes = ui_.Shown().size();
    Start();
    EXPECT_TRUE(Burnt().empty());
    ASSERT_EQ(ui_.Shown().size(), boxes + 1);
    EXPECT_NE(ui_.Shown().back().text.find("moved from 0000000502 to 0000000700 since the number 0000000600 was typed"),
              std::string::npos)
        << ui_.Shown().back().text;
    EXPECT_EQ(Counter(), "0000000700");
    EXPECT_EQ(Shown(), "0000000700") << "the page shows the file's number";
    Start();
    EXPECT_EQ(SortedBurnt(), (std::vector<std::string>{"KST0000000700", "KST0000000701"}));
    EXPECT_EQ(Counter(), "0000000702");
}

// The page follows the counter only in a text the settings file's readers take: a lone carriage
// return that joins the counter's line to the next key's gives the page no number (nothing is taken
// for typed), START names the reason and uses none, and once the file is mended the page follows it.
TEST_F(SerialCounter, ThePageFollowsNoTextTheReadersRefuse) {
    const std::string good = ReadText(SettingsFile());
    const std::string lines = "SerialNum=0000000001\r\nSerialNumPrefix=KST\r\n";
    const std::size_t at = good.find(lines);
    ASSERT_NE(at, std::string::npos);
    std::string joined = good;
    joined.replace(at, lines.size(), "SerialNum=0000000600\rSerialNumPrefix=KST\r\n");
    std::string mended = good;
    mended.replace(at, lines.size(), "SerialNum=0000000600\r\nSerialNumPrefix=KST\r\n");

    Open(2);
    app::ScopedMpProcedures procs(Counting());
    WriteText(SettingsFile(), joined);
    ComeBack();
    EXPECT_EQ(Shown(), "0000000001") << "the page keeps its number";
    EXPECT_STREQ(AP_INIState.SerialNum, "0000000001");
    const std::size_t boxes = ui_.Shown().size();
    Start();
    EXPECT_TRUE(Burnt().empty());
    ASSERT_EQ(ui_.Shown().size(), boxes + 1);
    EXPECT_NE(ui_.Shown().back().text.find("carriage return that ends no line"), std::string::npos)
        << ui_.Shown().back().text;
    EXPECT_EQ(ReadText(SettingsFile()), joined) << "the file as it was";

    WriteText(SettingsFile(), mended);
    ComeBack();
    EXPECT_EQ(Shown(), "0000000600") << "the page follows the mended file";
    Start();
    EXPECT_EQ(SortedBurnt(), (std::vector<std::string>{"KST0000000600", "KST0000000601"}));
    EXPECT_EQ(Counter(), "0000000602");
}

// A number typed on the page below the counter the file holds (compared as numbers of the counter's
// base) may be one a run burnt already: START asks first. No leaves everything as it was, the typed
// number on the page; Yes starts from the typed number. A number above the counter is not asked
// about. The file moving while the question is up refuses the typed number as a move before does.
TEST_F(SerialCounter, ATypedNumberBelowTheFilesCounterIsAskedAbout) {
    struct AskingUi : forms::ScriptedUiPort {
        std::function<void()> whileAsked;
        bool AskYesNo(std::string_view title, std::string_view text) override {
            if (whileAsked) whileAsked();
            return ScriptedUiPort::AskYesNo(title, text);
        }
    };
    struct Case {
        const char* name;
        const char* mode;     // SNInputMode
        const char* counter;  // the file's counter as the window reads it
        const char* typed;
        int answer;             // -1: not asked; 0: No; 1: Yes
        const char* meanwhile;  // the counter another station writes while the question is up, or ""
        std::vector<std::string> burnt;
        const char* after;  // the file's counter after START
        const char* told;   // an error box after the question, or ""
    };
    const Case cases[] = {
        {"decimal, below, No", "1", "0000000870", "0000000800", 0, "", {}, "0000000870", ""},
        {"decimal, below, Yes",
         "1",
         "0000000870",
         "0000000800",
         1,
         "",
         {"KST0000000800", "KST0000000801"},
         "0000000870",  // the counter is not taken back
         ""},
        {"decimal, above",
         "1",
         "0000000870",
         "0000000900",
         -1,
         "",
         {"KST0000000900", "KST0000000901"},
         "0000000902",
         ""},
        {"hexadecimal, below though its text sorts after",
         "2",
         "0000000100",
         "00000000A0",
         1,
         "",
         {"KST00000000A0", "KST00000000A1"},
         "0000000100",
         ""},
        {"hexadecimal, above though its text sorts before",
         "2",
         "00000000A0",
         "0000000100",
         -1,
         "",
         {"KST0000000100", "KST0000000101"},
         "0000000102",
         ""},
        {"decimal, below, Yes, another station took numbers meanwhile",
         "1",
         "0000000870",
         "0000000800",
         1,
         "0000000880",
         {},
         "0000000880",
         "moved from 0000000870 to 0000000880 since the number 0000000800 was typed"},
    };
    const std::string original = ReadText(SettingsFile());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(SettingsFile(), original);
        ASSERT_TRUE(forms::IniFile(SettingsFile()).WriteString("DeviceSetting", "SNInputMode", c.mode));
        EditCounter(c.counter);
        AskingUi asking;
        const forms::ScopedUiPort scoped(asking);
        Open(2);
        app::ScopedMpProcedures procs(Counting());
        commands_ = 0;
        asking.whileAsked = [&] {
            if (*c.meanwhile == '\0') return;
            const settings::CounterResult taken = settings::AdvanceIniCounter(
                SettingsFile(), "DeviceSetting", "SerialNum", "", [&](const std::string&, std::string& next) {
                    next = c.meanwhile;
                    return true;
                });
            EXPECT_EQ(taken.taking, settings::CounterTaking::Written);
        };
        Window().Control<QLineEdit>("SerialNumberEdit")->setText(c.typed);
        if (c.answer >= 0) asking.AnswerYesNo(c.answer == 1);
        const std::string before = ReadText(SettingsFile());
        const std::size_t boxes = asking.Shown().size();
        Start();
        EXPECT_EQ(SortedBurnt(), c.burnt);
        EXPECT_EQ(Counter(), c.after);
        const std::vector<forms::ShownBox> shown = asking.Shown();
        const std::size_t asked = c.answer >= 0 ? 1 : 0;
        ASSERT_EQ(shown.size(), boxes + asked + (*c.told != '\0' ? 1 : 0));
        if (asked != 0) {
            const forms::ShownBox& question = shown[boxes];
            EXPECT_EQ(question.kind, forms::BoxKind::YesNo);
            EXPECT_EQ(question.title, "YES/NO");
            for (const std::string& named : {std::string(c.typed), std::string(c.counter), SettingsFile().string()}) {
                EXPECT_NE(question.text.find(named), std::string::npos) << named << " in " << question.text;
            }
        }
        if (*c.told != '\0') {
            EXPECT_NE(shown.back().text.find(c.told), std::string::npos) << shown.back().text;
        }
        if (c.answer == 0) {
            EXPECT_EQ(commands_, 0) << "no drive was touched";
            EXPECT_EQ(ReadText(SettingsFile()), before) << "the file as it was";
            EXPECT_EQ(Shown(), c.typed) << "the typed number stays";
            for (int d = 0; d < 2; ++d) EXPECT_FALSE(Window().m_hThread[d]) << d;
        }
        CloseWindow();
        ClearBurnt();
        window_test::ProcessState::Reset();
        fs::remove_all(station_ / "log");
    }
}

// The file's counter as the page pads it is the file's number, not one the operator typed: a START
// takes its numbers from the file as it is then, and no close puts an older number back over one
// another station's START wrote. A number the operator did type is not written over such a one
// either: the close says so.
TEST_F(SerialCounter, NoWriterPutsBackANumberAnotherStationMovedOn) {
    const auto otherStationTakes = [this](const std::string& to) {
        const settings::CounterResult taken = settings::AdvanceIniCounter(
            SettingsFile(), "DeviceSetting", "SerialNum", "", [&](const std::string&, std::string& next) {
                next = to;
                return true;
            });
        ASSERT_EQ(taken.taking, settings::CounterTaking::Written);
    };
    struct Case {
        const char* name;
        const char* inFile;  // the file's counter as the window reads it ("": no SerialNum line)
        std::function<void(TMainForm&)> act;
        std::vector<std::string> burnt;
        const char* after;  // the file's counter after the close
        const char* told;   // the text of each box shown, in order
    };
    const Case cases[] = {
        {"a number written unpadded, then START",
         "300",
         [this](TMainForm&) { Start(); },
         {"KST0000000309", "KST0000000310"},
         "0000000311",
         ""},
        {"a number written unpadded, then the close", "300", [](TMainForm&) {}, {}, "0000000309", ""},
        {"the prefix shortened on the page, then the close",
         "0000000300",
         [](TMainForm& w) { w.Control<QLineEdit>("SerialNumberPrefixLabeledEdit")->setText("KS"); },
         {},
         "0000000309",
         ""},
        {"a number typed on the page, then the close",
         "0000000300",
         [](TMainForm& w) { w.Control<QLineEdit>("SerialNumberEdit")->setText("0000000305"); },
         {},
         "0000000309",
         "0000000305, was not written to"},
        {"a number typed on the page, START refused, then the close",
         "0000000300",
         [this](TMainForm& w) {
             w.Control<QLineEdit>("SerialNumberEdit")->setText("0000000305");
             Start();
         },
         {},
         "0000000309",
         "since the number 0000000305 was typed"},
        {"a number typed on the page, START refused, then START again",
         "0000000300",
         [this](TMainForm& w) {
             w.Control<QLineEdit>("SerialNumberEdit")->setText("0000000305");
             Start();
             Start();
         },
         {"KST0000000309", "KST0000000310"},
         "0000000311",
         "since the number 0000000305 was typed"},
        // The page shows the records' own number; nothing was known of the file's counter.
        {"no counter in the file as the window read it, then the close", "", [](TMainForm&) {}, {}, "0000000309", ""},
        {"no counter in the file as the window read it, then START",
         "",
         [this](TMainForm&) { Start(); },
         {"KST0000000309", "KST0000000310"},
         "0000000311",
         ""},
        {"no counter in the file as the window read it, a number typed, then START",
         "",
         [this](TMainForm& w) {
             w.Control<QLineEdit>("SerialNumberEdit")->setText("0000000500");
             Start();
         },
         {},
         "0000000309",
         "moved from 0123456789 to 0000000309 since the number 0000000500 was typed"},
        {"no counter in the file as the window read it, a number typed, then the close",
         "",
         [](TMainForm& w) { w.Control<QLineEdit>("SerialNumberEdit")->setText("0000000500"); },
         {},
         "0000000309",
         "0000000500, was not written to"},
        {"no counter in the file as the window read it: the page follows the file's",
         "",
         [this](TMainForm&) {
             EXPECT_TRUE(forms::PumpUntil([&] { return Shown() == "0000000309"; }, 30'000)) << Shown();
             EXPECT_STREQ(AP_INIState.SerialNum, "0000000309");
         },
         {},
         "0000000309",
         ""},
    };
    const std::string original = ReadText(SettingsFile());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(SettingsFile(), original);
        EditCounter(c.inFile);
        TMainForm& w = Open(2);
        app::ScopedMpProcedures procs(Counting());
        otherStationTakes("0000000309");
        const std::size_t boxes = ui_.Shown().size();
        c.act(w);
        EXPECT_EQ(SortedBurnt(), c.burnt);
        CloseWindow();
        EXPECT_EQ(Counter(), c.after);
        const std::vector<forms::ShownBox> shown = ui_.Shown();
        ASSERT_EQ(shown.size(), boxes + (*c.told != '\0' ? 1 : 0));
        if (*c.told != '\0') {
            EXPECT_NE(shown.back().text.find(c.told), std::string::npos) << shown.back().text;
        }
        ClearBurnt();
        window_test::ProcessState::Reset();
        fs::remove_all(station_ / "log");
    }
}

// A write of the settings (the close, Set) does not put a number typed below the file's counter over
// it: the runs after it would burn numbers again without a word. It says so, and the page keeps the
// typed number for a START, which asks. A number typed above the counter is written as typed. A
// counter taken out of the file since it was read counts as the one it held then; a file the readers
// would read otherwise (a second counter line above the first) is not written, and the box says why.
TEST_F(SerialCounter, AWriteOfTheSettingsPutsNoTypedNumberBelowTheCounter) {
    const auto secondLineAbove = [this] {
        std::string text = ReadText(SettingsFile());
        const std::size_t at = text.find("\nSerialNum=");
        text.insert(at + 1, "SerialNum=0000000001\r\n");
        WriteText(SettingsFile(), text);
    };
    struct Case {
        const char* name;
        const char* typed;
        std::function<void()> meanwhile;  // a hand edit after the window read the file
        const char* after;                // the file's counter after the close ("": the file as it was)
        const char* told;                 // the box, or ""
    };
    const Case cases[] = {
        {"below", "0000000250", [] {}, "0000000300", "0000000250, was not written to"},
        {"above", "0000000400", [] {}, "0000000400", ""},
        {"below, the counter line taken out", "0000000250", [this] { EditCounter(""); }, "",
         "holds no serial number counter SerialNum now"},
        {"above, the counter line taken out", "0000000400", [this] { EditCounter(""); }, "",
         "holds no serial number counter SerialNum now"},
        {"below, a second counter line put above", "0000000250", secondLineAbove, "", "stands twice"},
    };
    const std::string original = ReadText(SettingsFile());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(SettingsFile(), original);
        EditCounter("0000000300");
        TMainForm& w = Open(2);
        ui_.Clear();
        w.Control<QLineEdit>("SerialNumberEdit")->setText(c.typed);
        c.meanwhile();
        const std::string edited = ReadText(SettingsFile());
        CloseWindow();
        if (*c.after == '\0') {
            EXPECT_EQ(ReadText(SettingsFile()), edited);
        } else {
            EXPECT_EQ(Counter(), c.after);
        }
        const std::vector<forms::ShownBox> shown = ui_.Shown();
        if (*c.told == '\0') {
            EXPECT_TRUE(shown.empty()) << shown.front().text;
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_NE(shown.back().text.find(c.told), std::string::npos) << shown.back().text;
        }
        window_test::ProcessState::Reset();
        fs::remove_all(station_ / "log");
    }

    // START over a counter taken out since the file was read, with a number typed below it: refused.
    WriteText(SettingsFile(), original);
    EditCounter("0000000300");
    TMainForm& w = Open(2);
    app::ScopedMpProcedures procs(Counting());
    w.Control<QLineEdit>("SerialNumberEdit")->setText("0000000250");
    EditCounter("");
    const std::size_t boxes = ui_.Shown().size();
    Start();
    EXPECT_TRUE(Burnt().empty());
    ASSERT_EQ(ui_.Shown().size(), boxes + 1);
    EXPECT_NE(ui_.Shown().back().text.find("holds no serial number counter SerialNum now: its line was taken out or "
                                           "emptied since it was read (it held 0000000300"),
              std::string::npos)
        << ui_.Shown().back().text;
}

// A counter line taken out or emptied by hand while the program runs: the page does not follow it, START
// takes no number from what the program last read (another station may have moved the counter after
// that), and the close puts nothing back. A file the program was started on without one goes on from
// the page's number (the other tables).
TEST_F(SerialCounter, ACounterTakenOutOfTheFileStartsNoRunAndIsPutBackByNoWrite) {
    const std::string original = ReadText(SettingsFile());
    for (const char* edit : {"taken out", "emptied"}) {
        SCOPED_TRACE(edit);
        WriteText(SettingsFile(), original);
        EditCounter("0000000300");
        TMainForm& w = Open(2);
        app::ScopedMpProcedures procs(Counting());
        if (std::string(edit) == "taken out") {
            EditCounter("");
        } else {
            std::string text = ReadText(SettingsFile());
            const std::size_t at = text.find("\nSerialNum=") + 11;
            text.erase(at, text.find('\r', at) - at);
            WriteText(SettingsFile(), text);
        }
        const std::string edited = ReadText(SettingsFile());
        ComeBack();  // the page looks at the file
        EXPECT_EQ(Shown(), "0000000300");
        const std::size_t boxes = ui_.Shown().size();
        Start();
        EXPECT_TRUE(Burnt().empty());
        ASSERT_EQ(ui_.Shown().size(), boxes + 1);
        EXPECT_NE(ui_.Shown().back().text.find("holds no serial number counter SerialNum now"), std::string::npos)
            << ui_.Shown().back().text;
        (void)w;
        CloseWindow();
        EXPECT_EQ(ReadText(SettingsFile()), edited);
        ClearBurnt();
        window_test::ProcessState::Reset();
        fs::remove_all(station_ / "log");
    }
}

// A file that is there but held no counter (or an empty one) when the program read it: START makes none
// up from the built-in value (every station started on such a file would burn the same numbers), nor
// takes a number the operator types (the counter's one writer writes only over a counter the file
// holds); once the counter is put into the file, the run goes on from it.
TEST_F(SerialCounter, AFileWithoutACounterAtStartTakesNoNumberUntilOneIsPutIntoIt) {
    const std::string original = ReadText(SettingsFile());
    for (const char* form : {"no line", "an empty value"}) {
        SCOPED_TRACE(form);
        WriteText(SettingsFile(), original);
        if (std::string(form) == "no line") {
            EditCounter("");
        } else {
            EmptyCounter();
        }
        TMainForm& w = Open(2);
        app::ScopedMpProcedures procs(Counting());
        const std::size_t boxes = ui_.Shown().size();
        Start();
        EXPECT_TRUE(Burnt().empty());
        ASSERT_EQ(ui_.Shown().size(), boxes + 1);
        EXPECT_NE(ui_.Shown().back().text.find("holds no serial number counter SerialNum: START does not make one up"),
                  std::string::npos)
            << ui_.Shown().back().text;
        w.Control<QLineEdit>("SerialNumberEdit")->setText("0000000700");
        ExpectStartRefusedWithoutACounter();
        // The counter put into the file: the typed number is not taken over it (it was typed over none);
        // the page shows the file's, and START goes on from it.
        ASSERT_TRUE(forms::IniFile(SettingsFile()).WriteString("DeviceSetting", "SerialNum", "0000000800"));
        Start();
        EXPECT_TRUE(Burnt().empty());
        EXPECT_NE(ui_.Shown().back().text.find("since the number 0000000700 was typed"), std::string::npos)
            << ui_.Shown().back().text;
        EXPECT_EQ(Shown(), "0000000800");
        Start();
        EXPECT_EQ(SortedBurnt(), (std::vector<std::string>{"KST0000000800", "KST0000000801"}));
        EXPECT_EQ(Counter(), "0000000802");
        CloseWindow();
        ClearBurnt();
        window_test::ProcessState::Reset();
        fs::remove_all(station_ / "log");
    }
}

// A counter emptied or taken out by hand, before the window read the file or while it is open: no
// writer of the settings (Set, "Load INI", the Auto MP window's close, the close) puts one back, from
// what the program last read or from the built-in value, and every START after each is refused. (The
// close on a termination signal is the same close: tests/program/close_test.cpp.)
TEST_F(SerialCounter, NoWriterPutsACounterBackIntoAFileThatHasNone) {
    const std::string original = ReadText(SettingsFile());
    struct Edit {
        const char* name;
        bool beforeRead;
        bool emptied;
    };
    const Edit edits[] = {{"emptied before the window read it", true, true},
                          {"taken out before the window read it", true, false},
                          {"emptied while the window is open", false, true},
                          {"taken out while the window is open", false, false}};
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        WriteText(SettingsFile(), original);
        const auto edit = [&] {
            if (e.emptied) {
                EmptyCounter();
            } else {
                EditCounter("");
            }
        };
        const auto counterLine = [&] {
            const std::string text = ReadText(SettingsFile());
            return e.emptied ? text.find("\nSerialNum=\r\n") != std::string::npos
                             : text.find("\nSerialNum=") == std::string::npos;
        };
        if (e.beforeRead) edit();
        TMainForm& w = Open(2);
        auto fixture = std::make_unique<TRuzeVEForm>(w, SettingsFile().string());
        app::ScopedMpProcedures procs(Counting());
        if (!e.beforeRead) edit();
        ASSERT_TRUE(counterLine());
        struct Writer {
            const char* what;
            std::function<void()> write;
        };
        const Writer writers[] = {
            {"Set", [&] { w.CalcIDEMAtoRatioButtonClick(w.Control<QObject>("CalcIDEMAtoRatioButton")); }},
            {"Load INI", [&] { LoadIni(SettingsFile()); }},
            {"the Auto MP window's close",
             [&] {
                 fixture->RuzeVeModeGroup->SetItemIndex(1 - fixture->RuzeVeModeGroup->ItemIndex());
                 ui_.AnswerYesNo(false);
                 fixture->show();
                 EXPECT_FALSE(fixture->close());
                 fixture->hide();
             }},
        };
        for (const Writer& writer : writers) {
            SCOPED_TRACE(writer.what);
            writer.write();
            EXPECT_TRUE(counterLine()) << ReadText(SettingsFile());
            ExpectStartRefusedWithoutACounter();
        }
        fixture.reset();
        CloseWindow();
        EXPECT_TRUE(counterLine()) << "the close\n" << ReadText(SettingsFile());
        window_test::ProcessState::Reset();
        Open(2);
        ExpectStartRefusedWithoutACounter();
        CloseWindow();
        EXPECT_TRUE(counterLine()) << "the close after START\n" << ReadText(SettingsFile());
        window_test::ProcessState::Reset();
        fs::remove_all(station_ / "log");
    }
}

// A number typed on the page and saved by the close goes into the file only over the counter the
// program last knew, and the next START goes on from it; over a counter that moved meanwhile, or none,
// it is not written and a box says so; a missing file is written whole with it.
TEST_F(SerialCounter, ANumberTypedAndSavedAtTheCloseIsWrittenOnlyOverTheCounterLastKnown) {
    struct Case {
        const char* name;
        std::function<void()> meanwhile;  // after the window read the file, before the close
        const char* counter;              // the file's counter after the close ("": none)
        const char* told;                 // the close's box, or ""
    };
    const Case cases[] = {
        {"the counter as last known", [] {}, "0000000400", ""},
        {"the counter moved by another station",
         [this] { ASSERT_TRUE(forms::IniFile(SettingsFile()).WriteString("DeviceSetting", "SerialNum", "0000000350")); },
         "0000000350", "0000000400, was not written to"},
        {"the counter taken out", [this] { EditCounter(""); }, "", "0000000400, was not written to"},
        {"the counter emptied", [this] { EmptyCounter(); }, "", "0000000400, was not written to"},
        {"the file removed", [this] { fs::remove(SettingsFile()); }, "0000000400", ""},
    };
    const std::string original = ReadText(SettingsFile());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(SettingsFile(), original);
        EditCounter("0000000300");
        TMainForm& w = Open(2);
        ui_.Clear();
        w.Control<QLineEdit>("SerialNumberEdit")->setText("0000000400");
        c.meanwhile();
        CloseWindow();
        EXPECT_EQ(Counter(), c.counter);
        const std::vector<forms::ShownBox> shown = ui_.Shown();
        if (*c.told == '\0') {
            EXPECT_TRUE(shown.empty()) << shown.front().text;
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_NE(shown[0].text.find(c.told), std::string::npos) << shown[0].text;
        }
        window_test::ProcessState::Reset();
        app::ScopedMpProcedures procs(Counting());
        Open(2);
        if (*c.counter == '\0') {
            ExpectStartRefusedWithoutACounter();
        } else {
            Start();
            const std::string first = c.counter;
            EXPECT_EQ(SortedBurnt().front(), "KST" + first);
        }
        CloseWindow();
        ClearBurnt();
        window_test::ProcessState::Reset();
        fs::remove_all(station_ / "log");
    }
}

// The settings file's lock held by another program past the bound of every wait for it: the close,
// START and the Auto MP window's close each write nothing and say so in a box naming the file, within
// the bound (the test's clock is virtual: the wait ends at once).
TEST_F(SerialCounter, ALockHeldElsewherePastItsBoundIsSaidInABoxByEveryWriter) {
    TMainForm& w = Open(2);
    auto fixture = std::make_unique<TRuzeVEForm>(w, SettingsFile().string());
    app::ScopedMpProcedures procs(Counting());
    const std::string before = ReadText(SettingsFile());
    platform::ProcessFileLock other(platform::FileLockName(SettingsFile()));
    ASSERT_EQ(other.try_take().result, platform::LockTaking::Taken);
    const std::string held = "another program or thread held the lock of " + SettingsFile().string() + " for more than 10 s";
    ui_.Clear();
    Start();
    EXPECT_TRUE(Burnt().empty());
    ASSERT_EQ(ui_.Shown().size(), 1u);
    EXPECT_NE(ui_.Shown()[0].text.find(held), std::string::npos) << ui_.Shown()[0].text;

    ui_.Clear();
    fixture->RuzeVeModeGroup->SetItemIndex(1 - fixture->RuzeVeModeGroup->ItemIndex());
    ui_.AnswerYesNo(false);
    fixture->show();
    EXPECT_FALSE(fixture->close());
    fixture->hide();
    ASSERT_GE(ui_.Shown().size(), 1u);
    EXPECT_EQ(ui_.Shown()[0].text, "The settings file cannot be written: " + SettingsFile().string() + ": " + held +
                                       ".\nNothing was written to it.\nThe fixture window's settings changed since "
                                       "it was last written are lost.");

    ui_.Clear();
    w.Control<QLineEdit>("SerialNumberEdit")->setText("0000000400");
    fixture.reset();
    CloseWindow();
    ASSERT_EQ(ui_.Shown().size(), 1u);
    EXPECT_EQ(ui_.Shown()[0].text, "The settings file cannot be written: " + SettingsFile().string() + ": " + held +
                                       ".\nNothing was written to it.\nThe settings changed since it was last "
                                       "written are lost.");
    EXPECT_EQ(ReadText(SettingsFile()), before) << "nothing written";
}

// A run whose numbers would take the counter past its last value is refused before any drive gets a
// command: one box naming SerialNum and its value, the file byte for byte as it was, no worker; the
// page shows the counter the file holds. A run that stays within it takes its numbers.
TEST_F(SerialCounter, ARunThatWouldWrapTheCounterRoundIsRefused) {
    struct Case {
        const char* name;
        const char* mode;  // SNInputMode
        const char* counter;
        std::vector<std::string> burnt;  // empty: refused
        const char* next;
    };
    const Case cases[] = {
        {"decimal, two numbers left", "1", "9999999997", {"KST9999999997", "KST9999999998"}, "9999999999"},
        {"decimal, one number short", "1", "9999999998", {}, "9999999998"},
        {"decimal, at its last value", "1", "9999999999", {}, "9999999999"},
        {"hexadecimal, two numbers left", "2", "FFFFFFFFFD", {"KSTFFFFFFFFFD", "KSTFFFFFFFFFE"}, "FFFFFFFFFF"},
        {"hexadecimal, one number short", "2", "FFFFFFFFFE", {}, "FFFFFFFFFE"},
    };
    const std::string original = ReadText(SettingsFile());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(SettingsFile(), original);
        ASSERT_TRUE(forms::IniFile(SettingsFile()).WriteString("DeviceSetting", "SNInputMode", c.mode));
        TMainForm& w = Open(2);
        app::ScopedMpProcedures procs(Counting());
        commands_ = 0;
        // The counter moved on in the file after the window read it (another program's runs).
        EditCounter(c.counter);
        const std::string before = ReadText(SettingsFile());
        const std::size_t boxes = ui_.Shown().size();
        Start();
        const std::vector<forms::ShownBox> shown = ui_.Shown();
        EXPECT_EQ(SortedBurnt(), c.burnt);
        EXPECT_EQ(Counter(), c.next);
        EXPECT_EQ(Shown(), c.next);
        EXPECT_STREQ(AP_INIState.SerialNum, c.next);
        if (c.burnt.empty()) {
            ASSERT_EQ(shown.size(), boxes + 1);
            EXPECT_EQ(shown.back().title, "Error");
            const std::string& text = shown.back().text;
            EXPECT_NE(text.find("SerialNum=" + std::string(c.counter) + " in " + SettingsFile().string()),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find("never wraps round"), std::string::npos) << text;
            EXPECT_EQ(commands_, 0) << "no drive was touched";
            EXPECT_EQ(ReadText(SettingsFile()), before) << "the file as it was";
            EXPECT_FALSE(fs::exists(w.m_MpLog.m_sLogFile) && fs::file_size(w.m_MpLog.m_sLogFile) != 0) << "no row";
            for (int d = 0; d < 2; ++d) EXPECT_FALSE(w.m_hThread[d]) << d;
            EXPECT_TRUE(w.ExecuteButton->isEnabled());
        } else {
            EXPECT_EQ(shown.size(), boxes) << "no box";
        }
        CloseWindow();
        ClearBurnt();
        window_test::ProcessState::Reset();
        fs::remove_all(station_ / "log");
    }
}

}  // namespace
}  // namespace mp_test
