/*
 * Holds the serial-number rules for the MP worker. TakeSerialNumbers and SerialNumberBelow work on
 * counter text alone. The first walks a counter forward one value per drive with the library's
 * increment routines and refuses any run that would reach the all-nines or all-F value. The second
 * compares two counter texts as numbers. The other functions read the shared AP_INIState settings
 * together with the worker's per-thread copy: ComposeBurnedSerial builds the drive's number into a
 * 50-byte field, and CheckSerialLength, CheckMaxSerial and AppendMountTime each return 0 or their
 * fixed code and trace the reason.
 */
#include "app/mp_serial.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "settings/param_text.h"
#include "transport/trace.h"
#include "transport/usb_disks.h"

namespace app {

namespace {

// These are the codes handed back to the worker, which stores them as the drive's error code and
// its fail item.
constexpr int kCheckSnLength = 68;
constexpr int kCheckMaxSn = 93;
constexpr int kMountSnTime = 94;

// The text of a fixed field, never running past it.
std::string Field(const char* text, std::size_t size) {
    // strnlen stops at the first NUL or at `size`, whichever comes first. A field filled to its
    // end with no terminator therefore yields all `size` characters and never reads past the
    // field.
    return std::string(text, strnlen(text, size));
}

template <std::size_t N>
std::string Field(const char (&text)[N]) {
    // Passing N, the whole array size, lets the text use every byte of the field when it has no
    // terminator.
    return Field(text, N);
}

template <std::size_t N>
void Put(char (&target)[N], const std::string& text) {
    // Zeroing first leaves a NUL after the text and clears anything left over from a longer
    // earlier value. At most N-1 bytes are copied, so for the 50-byte burned field a 60-character
    // text keeps only its first 49.
    std::memset(target, 0, N);
    std::memcpy(target, text.data(), std::min(text.size(), N - 1));
}

bool DecimalValue(const std::string& text, std::int64_t& value) {
    if (text.empty()) return false;
    std::int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const int digit = c - '0';
        // The overflow is tested before the multiply: v*10+digit fits only while v <=
        // (INT64_MAX-digit)/10. A 19-digit text above 9223372036854775807 therefore fails instead
        // of wrapping. Empty text fails too, so an empty serial or maximum counts as not decimal.
        if (v > (INT64_MAX - digit) / 10) return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

// Upper-case hexadecimal digits only (as HexToU64 reads them); empty when `text` is not hexadecimal.
std::string HexDigits(const std::string& text) {
    std::string upper;
    for (char c : text) {
        // Any character that is not a hex digit returns empty. The caller's empty test therefore
        // covers both empty input and bad characters.
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return upper;
}

std::uint64_t HexValue(const std::string& digits) {
    return HexToU64(digits.c_str(), digits.size());
}

bool IsDigitOf(char c, bool hex) {
    return hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : (c >= '0' && c <= '9');
}

// The counter's last value has its largest digit in every place: the next increment wraps round.
bool AtLastValue(const std::string& number, bool hex) {
    // "999" is at its last value, but "0999" is not, because its '0' can still grow. In hex both
    // 'F' and 'f' count as the largest digit.
    return number.find_first_not_of(hex ? "Ff" : "9") == std::string::npos;
}

}  // namespace

SerialNumbers TakeSerialNumbers(std::string_view first, int mode, std::size_t count) {
    SerialNumbers taken;
    const bool hex = mode == 2;
    const char* base = hex ? "hexadecimal" : "decimal";
    std::string number(first);
    // Only modes 1 and 2 count. Any other mode is refused here, before the text is looked at.
    if (mode != 1 && mode != 2) {
        taken.problem = "it is not counted in this serial number input mode";
        return taken;
    }
    // The counter must be shorter than the settings field, so that it fits the zero-filled buffer
    // below together with its terminator. A counter of the field's full length is refused as not a
    // number.
    if (number.empty() || number.size() >= sizeof AP_INIState.SerialNum ||
        !std::all_of(number.begin(), number.end(), [hex](char c) { return IsDigitOf(c, hex); })) {
        taken.problem = std::string("it is not a ") + base + " number";
        return taken;
    }
    // This text is used only in the message, for example "9999" for a four-digit decimal counter.
    const std::string last(number.size(), hex ? 'F' : '9');
    for (std::size_t i = 0; i < count; ++i) {
        // The test runs before each number is taken, so the last value itself is never handed out.
        // Starting from "9997" with count 3, 9997 and 9998 are taken, the counter then reaches
        // 9999, and the whole run is refused with its numbers cleared. With count 2 the run passes
        // and `next` is 9999. With count 0 the loop is skipped and `next` equals `first`.
        if (AtLastValue(number, hex)) {
            taken.problem = "a run of " + std::to_string(count) + (count == 1 ? " drive" : " drives") +
                            " would take it past its last value " + last + ": it never wraps round to " +
                            std::string(number.size(), '0');
            taken.numbers.clear();
            return taken;
        }
        taken.numbers.push_back(number);
        // The increment routines work in place on a NUL-terminated buffer. A fresh zero-filled
        // copy sized like the settings field is made for each step.
        char text[sizeof AP_INIState.SerialNum] = {};
        std::memcpy(text, number.data(), number.size());
        if (hex) {
            IncHexString(text);
        } else {
            IncDecString(text);
        }
        // The assignment reads back up to the NUL, so `number` takes whatever length the increment
        // leaves.
        number = text;
    }
    taken.next = number;
    return taken;
}

bool SerialNumberBelow(std::string_view number, std::string_view counter, int mode) {
    const bool hex = mode == 2;
    const auto digits = [hex](std::string_view text) -> std::optional<std::string> {
        if (text.empty() || !std::all_of(text.begin(), text.end(), [hex](char c) { return IsDigitOf(c, hex); })) {
            return std::nullopt;
        }
        std::string upper;
        // find_first_not_of returns npos for an all-zero text. Capping it at the size makes substr
        // yield an empty string, so "000" compares as zero. Upper-casing makes "a1" equal to "A1".
        // For example, hex "00FF" against "100" becomes "FF" against "100": the shorter wins, so
        // the result is true.
        for (char c : text.substr(std::min(text.find_first_not_of('0'), text.size()))) {
            upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return upper;
    };
    const std::optional<std::string> a = digits(number), b = digits(counter);
    if (!a || !b) return false;
    // Without leading zeros the shorter is the smaller; of equal lengths, the digits decide ('0'-'9'
    // sort before 'A'-'F').
    return a->size() != b->size() ? a->size() < b->size() : *a < *b;
}

void ComposeBurnedSerial(int port, const AP_INIState_t& copy, char (&burned)[50]) {
    // The mode and the prefix and suffix come from the shared settings, while the number comes
    // from the thread's copy. Prefix "AB", number "0012" and no suffix give "AB0012".
    const std::uint8_t mode = AP_INIState.SNInputMode;
    if (mode <= 2) {
        const std::string prefix = Field(AP_INIState.SerialNumPrefix);
        const std::string number = Field(copy.SerialNum);
        const std::string suffix = Field(AP_INIState.SerialNumSuffix);
        Put(burned, prefix + number + suffix);
        if (!prefix.empty() && suffix.empty()) {
            TraceOut("######### - Prefix_### - pPortDevInfo->sBurnedSerialNum is %s\n", burned);
        } else if (!prefix.empty()) {
            TraceOut("######### - Prefix_###_Suffix - pPortDevInfo->sBurnedSerialNum is %s\n", burned);
        } else if (!suffix.empty()) {
            TraceOut("######### - ###_Suffix - pPortDevInfo->sBurnedSerialNum is %s\n", burned);
        } else {
            TraceOut("######### - ### - pPortDevInfo->sBurnedSerialNum is %s\n", burned);
        }
    } else if (mode == 3 && port >= 0 && port < 128) {
        const std::string barcode = Field(gJMGlobal.sBurnedSerialNum[port]);
        if (!barcode.empty()) {
            TraceOut("######### - gJMGlobal.sBurnedSerialNum[%d] is %s\n", port, barcode.c_str());
            Put(burned, barcode);
        }
    }
}

int CheckSerialLength(int port, const char* burned) {
    // The length is capped at the field's 50 bytes.
    const std::size_t length = strnlen(burned, 50);
    if (length > kDriveSerialChars) {
        TraceOut("######### - [%d]The serial number %s is longer than %d characters!\n", port, burned,
                 static_cast<int>(kDriveSerialChars));
        return kCheckSnLength;
    }
    // An empty number fails only in barcode mode. In the other modes an empty number passes this
    // check.
    if (length == 0 && AP_INIState.SNInputMode == 3) {
        TraceOut("######### - [%d]No serial number was scanned for the drive!\n", port);
        return kCheckSnLength;
    }
    return 0;
}

int CheckMaxSerial(const AP_INIState_t& copy) {
    const std::string serial = Field(copy.SerialNum);
    const std::string maximum = Field(AP_INIState.MaxSerialNum);
    TraceOut("######### - AP_INIState_Thread.SerialNum is %s\n", serial.c_str());
    if (AP_INIState.SNInputMode == 1) {
        TraceOut("######### - AP_INIState.MaxSerialNum is %s\n", maximum.c_str());
        std::int64_t s = 0, m = 0;
        // In decimal mode both texts must be plain decimal numbers that fit int64. They are then
        // compared as integers, so "0100" against "99" is over the maximum.
        if (!DecimalValue(serial, s) || !DecimalValue(maximum, m)) {
            TraceOut("######### - (Dec)AP_INIState.SerialNum or AP_INIState.MaxSerialNum is not a decimal number!\n");
            return kCheckMaxSn;
        }
        if (s > m) {
            TraceOut("######### - (Dec)AP_INIState.SerialNum is over AP_INIState.MaxSerialNum!\n");
            return kCheckMaxSn;
        }
        return 0;
    }
    if (AP_INIState.SNInputMode != 2) return 0;
    const std::string s = HexDigits(serial);
    const std::string m = HexDigits(maximum);
    if (s.empty() || m.empty()) {
        TraceOut("######### - (Hex)AP_INIState.SerialNum or AP_INIState.MaxSerialNum is not a hexadecimal number!\n");
        return kCheckMaxSn;
    }
    // A serial of up to 10 hex digits is compared whole as a 64-bit value. That requires the
    // maximum to have at most 16 significant digits: "000…0FFFF" passes, while 17 significant
    // digits fail.
    constexpr std::size_t kPart2 = 10;
    if (s.size() <= kPart2) {
        if (m.find_first_not_of('0') != std::string::npos && m.size() - m.find_first_not_of('0') > 16) {
            TraceOut("######### - (Hex)AP_INIState.MaxSerialNum does not fit 64 bits!\n");
            return kCheckMaxSn;
        }
        if (HexValue(s) > HexValue(m)) {
            TraceOut("######### - (Hex)AP_INIState.SerialNum is over AP_INIState.MaxSerialNum!\n");
            return kCheckMaxSn;
        }
        return 0;
    }
    // Longer serials are split into a high part (all but the last 10 digits) and a low part (the
    // last 10 digits). The high parts are compared first, and the low parts only when the high
    // parts are equal. For serial "1230000000005" against maximum "1240000000000", 0x123 < 0x124
    // passes whatever the low digits are.
    const auto split = [](const std::string& t) {
        const std::size_t cut = t.size() > kPart2 ? t.size() - kPart2 : 0;
        return std::pair{HexValue(t.substr(0, cut)), HexValue(t.substr(cut))};
    };
    const auto [s1, s2] = split(s);
    const auto [m1, m2] = split(m);
    if (s1 > m1) {
        TraceOut("######### - (Hex Part1)AP_INIState.SerialNum is over AP_INIState.MaxSerialNum!\n");
        return kCheckMaxSn;
    }
    if (s1 == m1 && s2 > m2) {
        TraceOut("######### - (Hex Part2)AP_INIState.SerialNum is over AP_INIState.MaxSerialNum!\n");
        return kCheckMaxSn;
    }
    return 0;
}

int AppendMountTime(const AP_INIState_t& copy, char (&burned)[50]) {
    const std::string serial = Field(burned);
    // The 13-character limit applies to the burned text before the append. The joined text is then
    // cut to 49 characters by Put.
    if (serial.size() > 13) {
        TraceOut("######### - Enable SN Mount Time - strlen(pPortDevInfo->sBurnedSerialNum) is over 13!\n");
        return kMountSnTime;
    }
    Put(burned, serial + Field(copy.SNTimeString));
    TraceOut("######### - Enable SN Mount Time - pPortDevInfo->sBurnedSerialNum is %s\n", burned);
    return 0;
}

}  // namespace app
