/*
 * Turns the chosen flash-list record, the settings and the Para values into the global flash
 * parameters. QV_UpdateGlobalParameter copies the identity texts into AP_FwSet, pads the serial
 * number and copies the record's geometry into AP_FlashSet. It then derives the row shifts,
 * timings, per-type shifts and feature flags, and finally sizes the firmware block units. Each
 * helper reads fields an earlier step wrote, so their order inside QV_UpdateGlobalParameter
 * matters. FittedSerialNumber applies the same padding rule without changing the settings, and the
 * two lookups map physical channel and CE numbers to logical indexes.
 */
#include "settings/flash_param.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "settings/flash_record.h"
#include "settings/records.h"
#include "settings/section_table.h"
#include "transport/trace.h"

namespace {

// Copies a text field into a fixed field, cut to the destination and always terminated.
template <std::size_t D, std::size_t S>
std::size_t CopyText(char (&destination)[D], const char (&source)[S]) {
    // Only the characters before the source's terminator are copied, or all S when it has none.
    // Anything past D - 1 is dropped so the terminator always fits: with D 8, a 10-character
    // source copies 7 characters. Callers compare the returned count with the source length to
    // tell whether the text was cut.
    std::size_t n = ::strnlen(source, S);
    if (n > D - 1) n = D - 1;
    std::memmove(destination, source, n);
    destination[n] = '\0';
    return n;
}

// Number of halvings that bring x down to 1 (0 for 0 and 1).
std::uint8_t Lg(std::uint32_t x) {
    // Floor of log2: Lg(6) halves 6 to 3 to 1 and returns 2, and Lg(8) returns 3.
    std::uint8_t n = 0;
    while (x > 1) {
        x >>= 1;
        ++n;
    }
    return n;
}

// Lg, plus one when x is not a power of two.
std::uint8_t Clg(std::uint32_t x) {
    // x & (x - 1) clears the lowest set bit, so it is nonzero just when x has two or more bits
    // set. Clg(6) is 2 + 1 = 3, Clg(8) stays 3, and Clg(0) is 0 because 0 & 0xFFFFFFFF is 0.
    return static_cast<std::uint8_t>(Lg(x) + ((x & (x - 1)) != 0 ? 1 : 0));
}

// Whether a part of the serial number the settings file has is longer than its field holds: then it
// is not what the file says, and nothing is fitted to it (START refuses the cut value).
bool PartCutOnRead(const AP_INIState_t& s) {
    for (const void* part : {static_cast<const void*>(s.SerialNumPrefix), static_cast<const void*>(s.SerialNum),
                             static_cast<const void*>(s.SerialNumSuffix), static_cast<const void*>(&s.SNLength)}) {
        if (settings::sections::ValueCutOnRead(part)) return true;
    }
    return false;
}

// `number` with leading zeros so that `prefix` + it + `suffix` characters make `length`: nothing where
// it is already longer, or the padded number would pass `room` characters. A serial number is never
// cut, since dropping its leading digits would hand out numbers again.
std::optional<std::string> PaddedSerialNumber(std::size_t prefix, std::string_view number, std::size_t suffix,
                                              std::size_t length, std::size_t room) {
    // The second test only runs when prefix plus suffix is at most length, since otherwise the
    // first test has already failed, so the subtraction cannot wrap. Example: prefix 2, number
    // "123", suffix 1, length 10 and room 15 give the seven characters "0000123".
    if (prefix + number.size() + suffix > length || length - prefix - suffix > room) return std::nullopt;
    return std::string(length - prefix - number.size() - suffix, '0').append(number);
}

std::size_t SerialRoom(const AP_INIState_t& s) {
    return sizeof s.SerialNum - 1;
}

// Pads SerialNum as PaddedSerialNumber does; one that cannot be padded stays as it is (START refuses it).
void FitSerialNumber(AP_INIState_t& s) {
    const std::size_t p = ::strnlen(s.SerialNumPrefix, sizeof s.SerialNumPrefix);
    const std::size_t n = ::strnlen(s.SerialNum, SerialRoom(s));
    const std::size_t x = ::strnlen(s.SerialNumSuffix, sizeof s.SerialNumSuffix);
    const std::size_t length = s.SNLength;
    // A number that already makes SNLength exactly is left alone, even when one of its parts was
    // cut on read.
    if (p + n + x == length) return;
    if (PartCutOnRead(s)) {
        TraceOut(
            "######### - SerialNum %.*s is not fitted: the settings file has a serial-number part its field cannot "
            "hold",
            static_cast<int>(n), s.SerialNum);
        return;
    }
    const auto padded = PaddedSerialNumber(p, std::string_view(s.SerialNum, n), x, length, SerialRoom(s));
    if (!padded) {
        TraceOut("######### - SerialNum %.*s can't fit SNLength %d (prefix %d, suffix %d characters)",
                 static_cast<int>(n), s.SerialNum, static_cast<int>(length), static_cast<int>(p), static_cast<int>(x));
        return;
    }
    std::memcpy(s.SerialNum, padded->c_str(), padded->size() + 1);
}

}  // namespace

std::string FittedSerialNumber(const AP_INIState_t& settings, std::string_view number) {
    // A mode above 2, a number longer than SerialNum can hold, or a cut part all return the number
    // untouched, as FitSerialNumber would leave it.
    if (settings.SNInputMode > 2 || number.size() > SerialRoom(settings) || PartCutOnRead(settings)) {
        return std::string(number);
    }
    const std::size_t p = ::strnlen(settings.SerialNumPrefix, sizeof settings.SerialNumPrefix);
    const std::size_t x = ::strnlen(settings.SerialNumSuffix, sizeof settings.SerialNumSuffix);
    return PaddedSerialNumber(p, number, x, settings.SNLength, SerialRoom(settings)).value_or(std::string(number));
}

namespace {

void CopyRecord(const FlashRecord_t& r, AP_INIState_t& s) {
    // CopyText's count falls short of the record's own length only when the name was cut, and that
    // case is traced.
    if (CopyText(s.FlashUniName, r.FlashUniName) < ::strnlen(r.FlashUniName, sizeof r.FlashUniName)) {
        TraceOut("######### - FlashUniName %.32s is cut to %d characters", r.FlashUniName,
                 static_cast<int>(sizeof s.FlashUniName - 1));
    }
    AP_FlashSet_t& f = AP_FlashSet;
    f.ucFlashVendor = r.ucFlashVendor;
    f.ucFlashType = r.ucFlashType;
    f.wBlocks = r.wBlocks;
    f.wPages = r.wPages;
    f.wPageSize = r.wPageSize;
    f.bPageSector = static_cast<std::uint8_t>(2 * (r.wPageSize & 0xFF));
    f.ucDiePerCE = r.ucDiePerCE;
    f.ucCE = r.ucCE;
    f.ucPlanes = r.ucPlanes;
    // Zero planes or zero dies per CE would divide by zero, so the die unit is set to 0 and the
    // other fields keep the record's values. Example: 2,048 blocks, 4 planes and 2 dies per CE
    // give a die unit of 256.
    if (r.ucPlanes == 0 || r.ucDiePerCE == 0) {
        TraceOut("######### - Flash record has %d planes and %d dies per CE!", r.ucPlanes, r.ucDiePerCE);
        f.wDieUnit = 0;
    } else {
        f.wDieUnit = static_cast<std::uint16_t>(r.wBlocks / r.ucPlanes / r.ucDiePerCE);
    }
    // Extend blocks count only when the settings enable them; otherwise the field is 0 whatever
    // the record says.
    f.wExtendBlocks = s.EnExtendBlock == 0 ? 0 : r.wExtendBlocks;
    f.wLunBlockOffset = r.wLunBlockOffset;
    f.ucLdpcMode = r.ucLdpcMode;
    std::memcpy(f.aFlashID, r.aFlashID, sizeof f.aFlashID);
    f.ucFlashInterface = r.ucFlashInterface;
    f.bNandMem = r.bNandMem;
    // The channel and bank counts come from the settings' MP values, not from the record.
    // QV_UpdateGlobalParameter may still force the bank count to 1 afterwards.
    f.ucChannel = s.MPChannel;
    f.ucBankNum = s.MPBank;
    f.dwFlashOption = r.dwFlashOption;
    CopyText(f.sFlashFullName, r.sFlashFullName);
}

void SetCellVariant(AP_INIState_t& s) {
    const std::size_t n = ::strnlen(AP_FlashSet.sFlashFullName, sizeof AP_FlashSet.sFlashFullName);
    const char last = n > 0 ? AP_FlashSet.sFlashFullName[n - 1] : '\0';
    s.bIsETLC = last == 'e' ? 1 : 0;
    s.bIsITLC = last == 'i' ? 1 : 0;
    if (s.bIsETLC) TraceOut("Is - eTLC");
    if (s.bIsITLC) TraceOut("Is - iTLC");
}

void SetRowShifts() {
    AP_FlashSet_t& f = AP_FlashSet;
    f.bRowPlaneShift = Lg(f.ucPlanes);
    const std::uint32_t blocksPerDie = f.ucDiePerCE == 0 ? 0U : f.wBlocks / f.ucDiePerCE;
    const std::uint8_t blockBits = Clg(blocksPerDie);
    // Example: 4 planes give a plane shift of 2, and 2,048 blocks over 2 dies per CE give 1,024
    // blocks per die, Clg 10, so a block shift of 8. The guard keeps the unsigned subtraction from
    // wrapping when there are fewer block bits than plane bits.
    if (blockBits < f.bRowPlaneShift) {
        TraceOut("######### - %d blocks per die is below %d planes!", static_cast<int>(blocksPerDie), f.ucPlanes);
        f.bRowBlockShift = 0;
    } else {
        f.bRowBlockShift = static_cast<std::uint8_t>(blockBits - f.bRowPlaneShift);
    }
    // The page shift is set only for flash type 2 with vendor 0, 4, 2 or 5; every other case keeps
    // the value AP_FlashSet already had. Example: 1,152 pages give Clg 11 for vendors 0 and 4, and
    // Clg(384) = 9 for vendors 2 and 5.
    if (f.ucFlashType == 2) {
        if (f.ucFlashVendor == 0 || f.ucFlashVendor == 4) f.bRowPageShift = Clg(f.wPages);
        if (f.ucFlashVendor == 2 || f.ucFlashVendor == 5) f.bRowPageShift = Clg(f.wPages / 3U);
    }
}

// [FlashSetting] DefaultTiming and BestTiming by the flash interface.
void SelectTiming(AP_INIState_t& s) {
    // Interface 2 leaves both timings as the settings file had them; interfaces not listed fall
    // back to 0.
    switch (AP_FlashSet.ucFlashInterface) {
        case 1:
        case 6:
            s.DefaultTiming = 3;
            s.BestTiming = 3;
            break;
        case 2:
            break;
        case 3:
        case 5:
            s.DefaultTiming = 0;
            s.BestTiming = 1;
            break;
        case 7:
            s.DefaultTiming = 1;
            s.BestTiming = 1;
            break;
        case 8:
            s.DefaultTiming = 0;
            s.BestTiming = 2;
            break;
        case 9:
            s.DefaultTiming = 0;
            s.BestTiming = 3;
            break;
        case 10:
            s.DefaultTiming = 2;
            s.BestTiming = 2;
            break;
        default:
            s.DefaultTiming = 0;
            s.BestTiming = 0;
            break;
    }
}

void TraceGeometry(const AP_INIState_t& s) {
    const AP_FlashSet_t& f = AP_FlashSet;
    TraceOut("######### - AP_INIState.FlashUniName is %s", s.FlashUniName);
    const struct {
        const char* name;
        unsigned value;
    } lines[] = {
        {"ucFlashVendor", f.ucFlashVendor},
        {"ucFlashType", f.ucFlashType},
        {"wBlocks", f.wBlocks},
        {"wPages", f.wPages},
        {"wPageSize", f.wPageSize},
        {"bPageSector", f.bPageSector},
        {"wSpareByte", f.wSpareByte},
        {"ucDiePerCE", f.ucDiePerCE},
        {"ucCE", f.ucCE},
        {"ucPlanes", f.ucPlanes},
        {"wDieUnit", f.wDieUnit},
        {"ucLdpcMode", f.ucLdpcMode},
        {"ucChannel", f.ucChannel},
        {"ucBankNum", f.ucBankNum},
    };
    for (const auto& line : lines)
        TraceOut("######### - AP_FlashSet.%s is %d", line.name, static_cast<int>(line.value));
    TraceOut("######### - AP_FlashSet.sFlashFullName is %s", f.sFlashFullName);
    TraceOut("######### - AP_FlashSet.bRowBlockShift is %d", f.bRowBlockShift);
    TraceOut("######### - AP_FlashSet.bRowPageShift is %d", f.bRowPageShift);
    TraceOut("######### - AP_FlashSet.bRowPlaneShift is %d", f.bRowPlaneShift);
}

void FillFeatureSet(const AP_INIState_t& s) {
    AP_FwFeatureSet_t& x = AP_FwFeatureSet;
    x.RemapEnable = s.RemapEnable;
    x.PureSLC = s.PureSLC;
    x.EnPowerLossDetect = s.EnPowerLossDetect;
    x.EnPowerLossProtect = s.EnPowerLossProtect;
    x.EnWriteProtectAbort = s.EnWriteProtectAbort;
    x.EnWriteProtectGPIO = s.EnWriteProtectGPIO;
    x.EnQuickErase = s.EnQuickErase;
    x.DisableUartOutput = s.DisableUartOutput;
    x.EnPowerState0 = s.EnPowerState0;
    x.EnPowerState1 = s.EnPowerState1;
    x.EnPowerState2 = s.EnPowerState2;
    x.EnPowerState3 = s.EnPowerState3;
    x.EnPowerState4 = s.EnPowerState4;
    x.ASPM_Mode = s.ASPM_Mode;
    x.EnASPM_L1_1 = s.EnASPM_L1_1;
    x.EnASPM_L1_2 = s.EnASPM_L1_2;
    x.SecurityMode = s.SecurityMode;
    x.EnAES = s.EnAES;
    x.EnIEEE = s.EnIEEE;
    x.EnSM4 = s.EnSM4;
}

// Shifts of the known flash types; -1 leaves the value as it was.
struct BinTypeShifts {
    const char* type;
    int qbt, lun, page, block, stpu;
};
// Entries are matched on the first four characters of FlashUniName, and -1 keeps a field's earlier
// value. So BIC2 sets only the QBT quantity and the LUN shift, and B0KB and L06B leave the QBT
// quantity as it was.
constexpr BinTypeShifts kBinTypes[] = {
    {"BIC2", 3, 2, -1, -1, -1}, {"BIC3", 3, 2, 10, 11, 6}, {"B16A", 3, 1, 12, 9, 6},
    {"B17A", 3, 2, 12, 9, 7},   {"B27A", 2, 2, 13, 8, 7},  {"B27B", 2, 2, 12, 9, 7},
    {"B0KB", -1, 1, 11, 9, 7},  {"L06B", -1, 1, 10, 9, 7}, {"BIC4", 3, 2, 11, 11, 6},
};

void ApplyBinType(AP_INIState_t& s) {
    char binType[5] = {};
    // At most four characters go into a zeroed five-byte buffer, so binType is always terminated.
    // A shorter name is compared as it is and matches no four-letter entry.
    std::memcpy(binType, s.FlashUniName, ::strnlen(s.FlashUniName, 4));
    TraceOut("FlashBINType = %s", binType);
    for (const BinTypeShifts& t : kBinTypes) {
        if (std::strcmp(binType, t.type) != 0) continue;
        auto set = [](std::uint8_t& field, int value) {
            if (value >= 0) field = static_cast<std::uint8_t>(value);
        };
        set(s.QBT_Qnty, t.qbt);
        set(AP_FlashSet.bRowLunShift, t.lun);
        set(AP_FlashSet.bPageShift, t.page);
        set(AP_FlashSet.bBlockShift, t.block);
        set(AP_FlashSet.bStpuShift, t.stpu);
        // Only the first matching entry applies; a name with no entry changes nothing.
        break;
    }
}

void TakeParaValues(AP_INIState_t& s) {
    const AP_ParaSet_t& p = AP_ParaSet;
    s.wHSPDCapacity = p.HSPD_CAPACITY;
    s.dwDynamicCacheOnce = p.DCO;
    // DMT_BU, TABLE_BU and the two throttle values keep only their low byte.
    s.DMT_Qnty = static_cast<std::uint8_t>(p.DMT_BU & 0xFF);
    s.TBLBlkQnty = static_cast<std::uint8_t>(p.TABLE_BU & 0xFF);
    s.FixSLC_BU = p.FIX_SLC_BU;
    s.EnVD = p.EN_VD;
    s.VDieRaidNum = p.VD_NUM;
    s.MergeBUNUM = p.MERGE_BU;
    s.ucRollRate = p.ROLL_RATE;
    s.LastBadRation = p.LAST_BAD_RATION;
    s.Read_Disturb = p.READ_DISTURB;
    s.Read_Disturb_Head = p.READ_DISTURB_HEAD;
    s.throttle_max_dies = static_cast<std::uint8_t>(p.THROTTLE_MAX & 0xFF);
    s.throttle_min_dies = static_cast<std::uint8_t>(p.THROTTLE_MIN & 0xFF);
    s.fIDEMACapacity = static_cast<float>(p.CAPACITY);
    TraceOut("######## - AP_INIState.wHSPDCapacity is %d", s.wHSPDCapacity);
    TraceOut("######## - AP_INIState.dwDynamicCacheOnce is %d", static_cast<int>(s.dwDynamicCacheOnce));
}

}  // namespace

void QV_UpdateGlobalParameter(std::uint16_t dwFlashIdx, AP_INIState_t& settings) {
    TraceOut("######### - QV_UpdateGlobalParameter dwFlashIdx is %d", dwFlashIdx);
    // The index is checked before anything is written, so a bad index leaves the settings and the
    // globals exactly as they were.
    if (dwFlashIdx >= kFlashRecordMax) {
        TraceOut("######### - Flash index %d is outside the flash list!", dwFlashIdx);
        return;
    }
    const FlashRecord_t& record = g_FlashRecord[dwFlashIdx];
    AP_FlashSet_t& f = AP_FlashSet;

    CopyText(AP_FwSet.FirmwareVer, settings.FirmwareVer);
    CopyText(AP_FwSet.ModelNum, settings.ModelNum);
    CopyText(AP_FwSet.OUI, settings.OUI);
    CopyText(AP_FwSet.EUI64, settings.EUI64);

    if (settings.SNInputMode <= 2) FitSerialNumber(settings);

    CopyRecord(record, settings);
    SetCellVariant(settings);
    f.wSpareByte = record.wSpareByte;
    f.ucPageMapType = record.ucPageMapType;
    // These steps run after CopyRecord because the shifts read the planes, blocks, dies, pages,
    // type and vendor it has just written, and SelectTiming reads the copied interface.
    SetRowShifts();
    SelectTiming(settings);
    // This overrides the MP bank count that CopyRecord set, so it must come after it.
    if (settings.TestMode != 0) f.ucBankNum = 1;
    TraceGeometry(settings);

    for (std::uint16_t k = 0; k < sizeof f.wPageMap / sizeof f.wPageMap[0]; ++k) f.wPageMap[k] = k;

    AP_FwSet.wDefRatio = settings.DefPercentage;
    AP_FwSet.wResRatio = settings.ResPercentage;
    FillFeatureSet(settings);

    // ApplyBinType sets QBT_Qnty, and TakeParaValues sets DMT_Qnty and TBLBlkQnty; both must run
    // before the block-unit sum below reads them.
    ApplyBinType(settings);
    if (settings.EnDRAMless != 0) settings.VirtRemapThreshold = 8192;
    TraceOut("######### - AP_FlashSet.bRowLunShift is %d", f.bRowLunShift);
    TraceOut("######### - AP_FlashSet.bPageShift is %d", f.bPageShift);
    TraceOut("######### - AP_FlashSet.bBlockShift is %d", f.bBlockShift);
    TraceOut("######### - AP_FlashSet.bStpuShift is %d", f.bStpuShift);

    TakeParaValues(settings);

    // 4 / planes is integer division: 1 plane gives 4, 2 give 2, 3 give 1 and more than 4 give 0,
    // while zero planes give 0 instead of dividing. Example: 2 planes, DMT 2, QBT 3 and table 4
    // make 2 + 2 + 3 + 4 + 2 = 13.
    const unsigned systemUnits = f.ucPlanes == 0 ? 0U : 4U / f.ucPlanes;
    settings.wFW_BLKQnty =
        static_cast<std::uint16_t>(systemUnits + settings.DMT_Qnty + settings.QBT_Qnty + settings.TBLBlkQnty + 2U);
    TraceOut("######### - AP_INIState.wFW_BLKQnty is %d", settings.wFW_BLKQnty);
}

bool GetLogicalChannel(std::uint8_t& channel) {
    const AP_INIState_t& s = AP_INIState;
    const std::size_t limit = sizeof s.MPFwChannelSet;
    // Only the first MaxPhyChannel entries are searched, capped at the array's size. With
    // duplicate entries the lowest index wins, and on a miss channel is left untouched.
    const std::size_t count = s.MaxPhyChannel < limit ? s.MaxPhyChannel : limit;
    for (std::size_t i = 0; i < count; ++i) {
        if (s.MPFwChannelSet[i] == channel) {
            channel = static_cast<std::uint8_t>(i);
            return true;
        }
    }
    return false;
}

bool GetLogicalCE(std::uint8_t& ce) {
    const AP_INIState_t& s = AP_INIState;
    const std::size_t limit = sizeof s.MPFwBankSet;
    // The CE table covers every die of every bank, so MaxPhyBank x ucDiePerCE entries are
    // searched, capped at the array's size; 4 banks of 2 dies search 8 entries.
    const std::size_t wanted = static_cast<std::size_t>(s.MaxPhyBank) * AP_FlashSet.ucDiePerCE;
    const std::size_t count = wanted < limit ? wanted : limit;
    for (std::size_t i = 0; i < count; ++i) {
        if (s.MPFwBankSet[i] == ce) {
            ce = static_cast<std::uint8_t>(i);
            return true;
        }
    }
    return false;
}
