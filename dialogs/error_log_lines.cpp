/*
 * Turns a failed item id, its sub-code and the item's detail buffer into display lines.
 * DecodeStepFailInfo switches on the item id and hands the buffer, wrapped in Detail so that reads
 * past its end give zero, to one decoder per item. Each decoder appends to one shared vector in
 * display order and keeps its format strings' own line endings. ErrorLogLinesForPort takes the id,
 * sub-code and buffer for a port from the global port records and item logs, takes the settings
 * from the current flash and INI state, and then decodes.
 */
#include "dialogs/error_log_lines.h"

#include <algorithm>
#include <cstring>

#include "app/run_state.h"
#include "dialogs/text_format.h"
#include "procedures/step_fail_info.h"
#include "settings/records.h"
#include "transport/port_instance.h"
#include "transport/trace.h"

namespace dialogs {

namespace {

// The detail buffer read byte by byte: bytes past its end read as zero.
class Detail {
  public:
    explicit Detail(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    // A read past the end returns 0 instead of failing, so an empty span (no buffer) decodes every
    // field as zero.
    std::uint8_t Byte(std::size_t at) const { return at < bytes_.size() ? bytes_[at] : 0; }
    // Little-endian: bytes 34 12 at `at` give 0x1234.
    std::uint16_t Le16(std::size_t at) const { return static_cast<std::uint16_t>(Byte(at) | Byte(at + 1) << 8); }
    // Two little-endian halves with the low half first: bytes 78 56 34 12 give 0x12345678.
    std::uint32_t Le32(std::size_t at) const { return Le16(at) | static_cast<std::uint32_t>(Le16(at + 2)) << 16; }
    // Big-endian, used for the Preformat required count: bytes 00 00 01 2C give 0x12C, which is
    // 300.
    std::uint32_t Be32(std::size_t at) const {
        return static_cast<std::uint32_t>(Byte(at)) << 24 | Byte(at + 1) << 16 | Byte(at + 2) << 8 | Byte(at + 3);
    }
    std::size_t Size() const { return bytes_.size(); }

  private:
    std::span<const std::uint8_t> bytes_;
};

using Lines = std::vector<std::string>;

// Prints the configured module and flash ID from the settings, then walks the fail records after
// the header. Each record's event byte chooses between an ID-mismatch line, which takes six ID
// bytes from the record's detail offset, and a module-setting line.
void FlashModule(const Detail& d, const ErrorLogSettings& s, Lines& out) {
    using namespace step_fail;
    out.push_back("Flash Module Test fail\r\n");
    out.push_back(Format("Target Module: %d Ch, %d Bank", s.channels, s.banks));
    const std::uint8_t* id = s.flashId;
    out.push_back(
        Format("Target Flash ID: %2.2X %2.2X %2.2X %2.2X %2.2X %2.2X\r\n", id[0], id[1], id[2], id[3], id[4], id[5]));
    // Only the slots that lie wholly inside the buffer (byte 0 can say 255).
    const std::size_t inside = d.Size() > kFmFirstRecord ? (d.Size() - kFmFirstRecord) / kFmRecordBytes : 0;
    // The count byte is capped by what fits, so a count of 255 with room for 3 records walks 3
    // records.
    const std::size_t slots = std::min<std::size_t>(d.Byte(kFmFailCount), inside);
    for (std::size_t k = 0; k < slots; ++k) {
        const std::size_t r = kFmFirstRecord + kFmRecordBytes * k;
        const std::uint8_t ch = d.Byte(r + kRecChannel), bank = d.Byte(r + kRecBank);
        switch (d.Byte(r + kRecEvent)) {
            case EID_FLASH_ID_SCAN_RESULT: {
                const std::size_t b = r + kRecDetail;
                out.push_back("Flash ID Result fail");
                out.push_back(Format(
                    "Scan Result -  ID: %2.2X %2.2X %2.2X %2.2X %2.2X %2.2X (Ch#%2.2X, Bank#%2.2X)\r\n", d.Byte(b),
                    d.Byte(b + 1), d.Byte(b + 2), d.Byte(b + 3), d.Byte(b + 4), d.Byte(b + 5), ch, bank));
                break;
            }
            case EID_FLASH_MODULE_SCAN_RESULT:
                out.push_back("Flash Module Setting fail");
                // A detail byte of 1 marks a setting/target mismatch, and the next byte picks
                // which side is shown as X (1 marks the setting). Any other value gives the plain
                // channel and bank line.
                if (d.Byte(r + kRecDetail) == 1) {
                    out.push_back(Format(d.Byte(r + kRecDetail + 1) == 1
                                             ? "Scan Result -  Ch:%2.2X, Bank:%2.2X, Setting(X), Target(O)\r\n"
                                             : "Scan Result -  Ch:%2.2X, Bank:%2.2X, Setting(O), Target(X)\r\n",
                                         ch, bank));
                } else {
                    out.push_back(Format("Scan Result -  Ch:%2.2X, Bank:%2.2X\r\n", ch, bank));
                }
                break;
            default:
                break;  // a command-failure marker or an empty slot
        }
    }
}

// Only sub-codes 64 to 69 have text, and any other sub-code gives no line. The text for 69 carries
// an embedded newline.
void FlashInterface(int subCode, Lines& out) {
    switch (subCode) {
        case 64:
            out.push_back("Flash Interface Test - Check control SRAM fail");
            break;
        case 65:
            out.push_back("Flash Interface Test - Check NAND reset fail");
            break;
        case 66:
            out.push_back("Flash Interface Test - Check block ECC(LDPC) fail");
            break;
        case 67:
            out.push_back("Flash Interface Test - Check data path fail");
            break;
        case 68:
            out.push_back("Flash Interface Test - Check NAND time fail");
            break;
        case 69:
            out.push_back("Flash Interface Test - Check NAND time fail\nOver threshold");
            break;
        default:
            break;
    }
}

void Preformat(const Detail& d, const ErrorLogSettings& s, Lines& out) {
    // Lines appear only when detail byte 1 is 3. Any other value, including the 0 read from a
    // missing buffer, gives no lines at all, not even the heading.
    if (d.Byte(1) != 3) return;
    out.push_back("Preformat fail\r\n");
    // With partial tables on, the detail holds the good-block counts. Otherwise it holds the
    // channel and bank (bytes 2 and 3) that went over the defect ratio.
    if (s.partialTables) {
        const std::uint32_t required = d.Be32(9);
        // Two little-endian halves with the high half first: bytes 5 to 8 of 01 00 20 00 give
        // 0x00010020, which is 65568.
        const std::uint32_t usable = static_cast<std::uint32_t>(d.Le16(5)) << 16 | d.Le16(7);
        out.push_back(Format("Minimun require good block: %d", static_cast<std::int32_t>(required)));
        // The shortfall is required minus usable: required 300 and usable 280 print as "280(-20)".
        out.push_back(Format("Usable good block: %d(-%d)", static_cast<std::int32_t>(usable),
                             static_cast<std::int32_t>(required - usable)));
    } else {
        out.push_back(Format("CH %d, Bank %d Over Defect Ratio!", d.Byte(2), d.Byte(3)));
    }
}

void Download(const Detail& d, const ErrorLogSettings& s, Lines& out) {
    using namespace step_fail;
    // The heading and the page dump always appear. Byte 0 picks the specific message, and byte 1
    // gives its channel or page kind.
    out.push_back("Download fail\r\n");
    const std::uint8_t code = d.Byte(0), detail = d.Byte(1);
    switch (code) {
        case kDlDefectHeader:
            out.push_back(Format("ch %d defect table compare fail\r\n", detail));
            break;
        case kDlEarlyHeader:
            out.push_back(Format("ch %d early table compare fail\r\n", detail));
            break;
        case kDlRemapHeader:
            out.push_back(Format("ch %d remap table compare fail\r\n", detail));
            break;
        case kDlLoaderBlock: {
            out.push_back("Download To Loader Block fail\r\n");
            static const char* const kPages[] = {
                "Write Info Page fail",     "Write LDPC Page fail", "Write Tables Page fail", "Write OPAL Page fail",
                "Write NAND MEM Page fail", "Write UEFI Page fail", "Write Code Page fail"};
            // A page kind outside kDlFirstPageKind to kDlLastPageKind adds no line. Inside that
            // range, the kind minus the first kind indexes kPages.
            if (detail >= kDlFirstPageKind && detail <= kDlLastPageKind)
                out.push_back(kPages[detail - kDlFirstPageKind]);
            break;
        }
        default:
            break;
    }
    // The page copy from byte 2, one line per 16 bytes; it ends with the last whole line that the
    // buffer holds when the page is longer than the buffer.
    const std::size_t page = static_cast<std::size_t>(s.pageSector) * 512;
    const std::size_t held = d.Size() > kDlPage ? d.Size() - kDlPage : 0;
    for (std::size_t off = 0; off < page && off + 16 <= held; off += 16) {
        const std::size_t b = kDlPage + off;
        out.push_back(
            Format("%04X : %02X, %02X, %02X, %02X, %02X, %02X, %02X, %02X, %02X, %02X, %02X, %02X, %02X, "
                   "%02X, %02X, %02X\n",
                   static_cast<unsigned>(off), d.Byte(b), d.Byte(b + 1), d.Byte(b + 2), d.Byte(b + 3), d.Byte(b + 4),
                   d.Byte(b + 5), d.Byte(b + 6), d.Byte(b + 7), d.Byte(b + 8), d.Byte(b + 9), d.Byte(b + 10),
                   d.Byte(b + 11), d.Byte(b + 12), d.Byte(b + 13), d.Byte(b + 14), d.Byte(b + 15)));
    }
}

void RwTest(const Detail& d, int subCode, Lines& out) {
    // Write, read and compare failures print the LBA as two little-endian words at bytes 4 and 8.
    // A compare failure then adds the offset at 20, the expected word at 12 and the received word
    // at 16, in that printed order.
    const auto lba = [&] {
        out.push_back(Format("LBA low: 0x%08X", d.Le32(4)));
        out.push_back(Format("LBA high: 0x%08X", d.Le32(8)));
    };
    switch (subCode) {
        case step_fail::kRwWrite:
            out.push_back("RW Test - Write data fail\n");
            lba();
            break;
        case step_fail::kRwRead:
            out.push_back("RW Test - Read data fail\n");
            lba();
            break;
        case step_fail::kRwCompare:
            out.push_back("RW Test - Data compare fail\n");
            lba();
            out.push_back(Format("LBA offset: 0x%08X", d.Le32(20)));
            out.push_back(Format("Expected Value: 0x%08X", d.Le32(12)));
            out.push_back(Format("Received Value: 0x%08X", d.Le32(16)));
            break;
        case step_fail::kRwJumpToSystem:
            out.push_back("RW Test - Jump to system fail");
            break;
        case step_fail::kRwFlush:
            out.push_back("RW Test - Flush fail\n");
            break;
        default:
            break;
    }
}

void CheckTables(const Detail& d, int subCode, Lines& out) {
    // Byte 0 names the page that is wrong. Sub-codes other than these two give no line.
    if (subCode == step_fail::kCtPageWrong) {
        out.push_back("Check Tables - Check tables fail\n");
        out.push_back(Format("Page 0x%02X is incorrect!\n", d.Byte(0)));
    } else if (subCode == step_fail::kCtJumpToSystem) {
        out.push_back("Check Tables - Jump to system fail");
    }
}

void SortingResult(const Detail& d, Lines& out) {
    out.push_back("Check Sorting result fail\r\n");
    // A byte 0 of 224 marks a found result, with the channel and bank in bytes 1 and 2. Any other
    // value, including a missing buffer, reports that no sorting result was found.
    if (d.Byte(0) == 224) {
        out.push_back(Format("Ch %d, Bank %d Check sorting result fail!\n", d.Byte(1), d.Byte(2)));
    } else {
        out.push_back("Can't find sorting result!\n");
    }
}

}  // namespace

ErrorLogSettings CurrentErrorLogSettings() {
    ErrorLogSettings s;
    s.channels = AP_FlashSet.ucChannel;
    s.banks = AP_FlashSet.ucBankNum;
    // Copies exactly sizeof s.flashId, which is six bytes, and any nonzero EnPartialTbl counts as
    // on.
    std::memcpy(s.flashId, AP_FlashSet.aFlashID, sizeof s.flashId);
    s.pageSector = AP_FlashSet.bPageSector;
    s.partialTables = AP_INIState.EnPartialTbl != 0;
    return s;
}

bool ErrorLogReadsItem(int item) {
    using namespace step_fail;
    // Bus and flash interface failures are absent from this list, because their lines come from
    // the item id and sub-code alone and need no buffer.
    return item == test_items::kFlashModule || item == test_items::kPreformat || item == test_items::kDownload ||
           item == test_items::kRWTest || item == test_items::kCheckTables || item == test_items::kSortingResultFail;
}

std::vector<std::string> DecodeStepFailInfo(int item, int subCode, std::span<const std::uint8_t> detail,
                                            const ErrorLogSettings& settings) {
    const Detail d(detail);
    Lines out;
    switch (item) {
        case test_items::kFlashModule:
            FlashModule(d, settings, out);
            break;
        case test_items::kBusInterface:
            out.push_back("Bus Interface Test fail\r\n");
            break;
        case test_items::kFlashInterface:
            FlashInterface(subCode, out);
            break;
        case test_items::kPreformat:
            Preformat(d, settings, out);
            break;
        case test_items::kDownload:
            Download(d, settings, out);
            break;
        case test_items::kRWTest:
            RwTest(d, subCode, out);
            break;
        case test_items::kCheckTables:
            CheckTables(d, subCode, out);
            break;
        case test_items::kSortingResultFail:
            SortingResult(d, out);
            break;
        default:
            break;
    }
    return out;
}

std::vector<std::string> ErrorLogLinesForPort(int port) {
    // The port must index both the USB port records and the port table; otherwise there are no
    // lines.
    if (port < 0 || port >= kUsbPortRecords || port >= kPortCount) return {};
    const int item = LoadField(g_PortDevInfo[port].iErrorCode);
    const int subCode = g_PortDevInfo[port].iSubCode;
    std::span<const std::uint8_t> detail;
    // The buffer is used only for an item that reads one, whose id is below the item-log row count
    // and whose log pointer is set. Otherwise the span stays empty and every decoder reads zeros.
    if (ErrorLogReadsItem(item) && item < kItemLogCount && g_pMPItemLog[port][item] != nullptr) {
        detail = {g_pMPItemLog[port][item], kItemLogBufSize};
    }
    // The raw dump skips byte 0 and takes at most 512 bytes after it, so a buffer of one byte or
    // none writes nothing.
    if (item == test_items::kPreformat && detail.size() > 1) {
        DumpRawFile("PF_ERR.raw", detail.data() + 1, std::min<std::size_t>(512, detail.size() - 1));
    }
    return DecodeStepFailInfo(item, subCode, detail, CurrentErrorLogSettings());
}

}  // namespace dialogs
