// The serial numbers a run takes from the counter: one per drive, counted on in the mode's base, the
// counter never wrapping round past its last value (all nines, all F's, of its length), and a counter
// that is not a number of the mode refused.
#include "app/mp_serial.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    int mode;  // SNInputMode: 1 decimal, 2 hexadecimal
    const char* first;
    std::size_t count;
    std::vector<std::string> numbers;  // empty: refused
    const char* next;                  // the counter after the run, or a text the refusal holds
};

TEST(TakeSerialNumbers, OneNumberPerDriveAndNeverAWrapRound) {
    const Case cases[] = {
        {"decimal carry", 1, "0000000009", 2, {"0000000009", "0000000010"}, "0000000011"},
        {"decimal up to the last value", 1, "9999999997", 2, {"9999999997", "9999999998"}, "9999999999"},
        {"decimal past the last value", 1, "9999999998", 2, {}, "past its last value 9999999999"},
        {"decimal at the last value", 1, "9999999999", 1, {}, "wraps round to 0000000000"},
        {"decimal of another length", 1, "99995", 9, {}, "past its last value 99999"},
        {"hexadecimal carry", 2, "00000000AF", 2, {"00000000AF", "00000000B0"}, "00000000B1"},
        {"hexadecimal up to the last value", 2, "FFFFFFFFFD", 2, {"FFFFFFFFFD", "FFFFFFFFFE"}, "FFFFFFFFFF"},
        {"hexadecimal past the last value", 2, "FFFFFFFFFE", 2, {}, "past its last value FFFFFFFFFF"},
        {"lower-case hexadecimal at the last value", 2, "fffffffffF", 1, {}, "past its last value FFFFFFFFFF"},
        {"not decimal", 1, "00000000AB", 1, {}, "not a decimal number"},
        {"not hexadecimal", 2, "00000000G1", 1, {}, "not a hexadecimal number"},
        {"empty", 1, "", 1, {}, "not a decimal number"},
        {"blank after the digits", 1, "0000000001 ", 1, {}, "not a decimal number"},
        {"longer than the record", 1, "0000000000000000000001", 1, {}, "not a decimal number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const app::SerialNumbers taken = app::TakeSerialNumbers(c.first, c.mode, c.count);
        EXPECT_EQ(taken.numbers, c.numbers);
        if (!c.numbers.empty()) {
            EXPECT_EQ(taken.next, c.next);
            EXPECT_EQ(taken.problem, "");
        } else {
            EXPECT_NE(taken.problem.find(c.next), std::string::npos) << taken.problem;
        }
    }
}

}  // namespace
