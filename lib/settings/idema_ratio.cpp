/*
 * Implements the two operator actions on the IDEMA capacity and a silent recheck of the stored
 * one. CalcIdemaToRatio ("Set") checks the typed value against the channel and CE counts and the
 * flash size, and ComputeSet derives the sector count, reserved ratio and block-unit budget.
 * StoreSet writes these only when OutsideOfSet finds every value inside its unsigned field.
 * RestoreDefaultRatio derives a whole capacity from the per-die size and writes it with fixed
 * ratios. CapacityFieldProblem reruns ComputeSet quietly and uses g_setAccepted, which only Set
 * updates, to explain a refusal.
 */
#include "settings/idema_ratio.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>

#include "settings/flash_list.h"
#include "settings/records.h"
#include "transport/tool_records.h"
#include "transport/trace.h"

namespace settings {

namespace {

using Ld = long double;

// Truncation toward zero through 64 bits, never undefined.
std::int64_t Trunc64(Ld value) {
    // NaN gives 0, and values beyond the int64 range saturate at its bounds, so an infinite
    // quotient never reaches an undefined conversion.
    if (std::isnan(value)) return 0;
    if (value >= static_cast<Ld>(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    if (value <= static_cast<Ld>(std::numeric_limits<std::int64_t>::min()))
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// A step rounded to single precision (a stored float or the argument of ceil or floor).
Ld Single(Ld value) {
    return static_cast<Ld>(static_cast<float>(value));
}

std::int64_t Ceil(Ld value) {
    // The argument is rounded to float before ceil, so a value within float precision of a whole
    // number lands on it: Ceil(2.0000001L) sees 2.0f and returns 2, not 3. Floor rounds the same
    // way, downward.
    return Trunc64(std::ceil(static_cast<float>(value)));
}

std::int64_t Floor(Ld value) {
    return Trunc64(std::floor(static_cast<float>(value)));
}

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// This is the float nearest to 0.932 widened to long double, so its float rounding error is
// carried into the long double products that use it.
constexpr Ld kSingle0932 = static_cast<Ld>(0.932f);

// The trace lines of a computation; a check before a run computes the same values without them.
class Lines {
  public:
    explicit Lines(bool on) : on_(on) {}
    void operator()(const char* format, ...) const __attribute__((format(printf, 2, 3)));

  private:
    bool on_;
};

void Lines::operator()(const char* format, ...) const {
    // A quiet instance returns before formatting, so the check path does no trace work; a line
    // longer than 1,023 characters is cut.
    if (!on_) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    TraceOut("%s", text);
}

// A computed value, the largest its unsigned field holds, and what the value is in the operator's
// words (the page's caption where the page shows it).
struct FieldValue {
    const char* what;
    std::int64_t value;
    std::int64_t max;
};

template <typename T>
FieldValue In(const char* what, std::int64_t value) {
    return {what, value, static_cast<std::int64_t>(std::numeric_limits<T>::max())};
}

// The refusal of a capacity one of whose computed values lies outside its field: cut or wrapped, it
// would reach the drive as another value (a ratio or a limit of 0, a need of block units below the
// capacity's). A value below 0 means the capacity asks more of the flash than it has.
std::string Outside(Ld capacity, std::initializer_list<FieldValue> values) {
    // Values are checked in the listed order and only the first one out of range is reported; an
    // empty string means every value fits. A negative value gets the "more than the flash holds"
    // text, and a too-large one gets the "at most" text with the field's limit.
    for (const FieldValue& v : values) {
        if (v.value >= 0 && v.value <= v.max) continue;
        char text[256];
        if (v.value < 0) {
            std::snprintf(text, sizeof text,
                          "Please input a correct IDEMA capacity(%.2f GB is more than the flash holds: %s would be "
                          "%lld)",
                          static_cast<double>(capacity), v.what, static_cast<long long>(v.value));
        } else {
            std::snprintf(text, sizeof text,
                          "Please input a correct IDEMA capacity(%.2f GB makes %s %lld, more than the drive takes: at "
                          "most %lld)",
                          static_cast<double>(capacity), v.what, static_cast<long long>(v.value),
                          static_cast<long long>(v.max));
        }
        return text;
    }
    return {};
}

// Pages per block used for a cell mode: one-bit mode divides by the bits of the cell type.
unsigned PagesForMode(unsigned pages) {
    // Example: with PureSLC on, 1,152 pages of flash type 2 give 384. A type not listed here, or
    // PureSLC off, keeps the full count.
    if (AP_INIState.PureSLC == 0) return pages;
    switch (AP_FlashSet.ucFlashType) {
        case 1:
            return pages / 2;
        case 2:
            return pages / 3;
        case 3:
            return pages / 4;
        default:
            return pages;
    }
}

// The capacity's 512-byte sector count, with its trace lines (`tenths` and the capacity as they
// will be stored).
std::uint64_t SectorsOf(Ld capacity, std::uint16_t tenths, float stored, const Lines& say) {
    // The sector count grows linearly with the capacity: 256 gives 256 x 1,953,504 + 21,168 =
    // 500,118,192. A negative product is clamped to 0 so it cannot wrap when stored unsigned.
    const std::int64_t count = Trunc64(capacity * 1953504 + 21168);
    const std::uint64_t sectors = count < 0 ? 0 : static_cast<std::uint64_t>(count);
    if (count < 0) say("######### - dwCapacitySector = %lld is negative, taken as 0\n", static_cast<long long>(count));
    say("AP_INIState.IDEMACapacity = %d(10),%3.2f(f)\n", tenths, static_cast<double>(stored));
    say("dwCapacitySector = %d(10)  %x(16)\n", static_cast<int>(static_cast<std::uint32_t>(sectors)),
        static_cast<unsigned>(sectors));
    say("High = %08x(16)  , LOW = %08x(16)\n", static_cast<std::uint32_t>(sectors >> 32),
        static_cast<std::uint32_t>(sectors));
    return sectors;
}

void StoreSectors(std::uint64_t sectors) {
    AP_INIState.CapacitySectorLow = static_cast<std::uint32_t>(sectors);
    AP_INIState.CapacitySectorHigh = static_cast<std::uint32_t>(sectors >> 32);
}

// The block-unit budget both operations share, from wDataBU on; every value as computed, before it
// is put into its field.
struct Budget {
    unsigned blockUnits = 0, sys = 0, fix = 0, vd = 0, merge = 0;
    std::int64_t dataBU = 0, parityBU = 0, superBU = 0, rollBU = 0, badBlock = 0, totalGood = 0, defect = 0;
};

// False (traced) when the RAID group size is 0 with RAID on.
bool SuperBlockUnits(Budget& b, const Lines& say) {
    const unsigned dies = AP_INIState.bDieNumCount;
    if (AP_INIState.EnVD != 0) {
        if (b.vd == 0) {
            say("######### - VDieRaidNum is 0 with EnVD set, nothing more is computed\n");
            return false;
        }
        // With RAID, dataBU 100, vd 4 and 8 dies give a parity of 25 and a super block count of
        // ceil(125 x 8 / 4) = 250. A vd of 0 has already returned false above, before either
        // division.
        b.parityBU = Ceil(static_cast<Ld>(b.dataBU) / b.vd);
        b.superBU = Ceil(static_cast<Ld>(b.dataBU + b.parityBU) * dies / b.vd);
    } else {
        b.parityBU = 0;
        b.superBU = b.dataBU;
    }
    say("wVDParitBU = %lld\n", static_cast<long long>(b.parityBU));
    say("wVDSuperBU = %lld\n", static_cast<long long>(b.superBU));
    // The two per-mille rates are summed and applied to the super block units: a roll rate of 20
    // and a last-bad rate of 10 on 250 units give ceil(7.5) = 8.
    b.rollBU =
        Ceil((static_cast<Ld>(AP_INIState.ucRollRate) / 1000 + static_cast<Ld>(AP_INIState.LastBadRation) / 1000) *
             b.superBU);
    say("wRollRateBU = %lld\n", static_cast<long long>(b.rollBU));
    return true;
}

// wBadBlock and dwTotalGoodBU.
void BadBlockBudget(Budget& b, bool traceFormula, const Lines& say) {
    const unsigned dies = AP_INIState.bDieNumCount;
    if (AP_INIState.EnVD != 0) {
        // The super, merge and roll units are multiplied by vd and divided by the die count before
        // they are subtracted, and both results are rounded up through float.
        const std::int64_t x = (b.superBU + b.merge + b.rollBU) * static_cast<std::int64_t>(b.vd);
        b.badBlock =
            Ceil(static_cast<Ld>(static_cast<std::int64_t>(b.blockUnits) - b.sys - b.fix) - static_cast<Ld>(x) / dies);
        b.totalGood = Ceil(static_cast<Ld>(x) / dies + (b.sys + b.fix));
        if (traceFormula) {
            say("######### - wBadBlock = ceil((float)(wBlockUnitNum - ucSYSBlockUnitNum - ucFixSLCBlockUnitNum) - "
                "(float)((float)((wVDSuperBU + ucMergeBUNUM + wRollRateBU) * ucVDNUM) / "
                "(float)(AP_INIState.bDieNumCount)))\n");
            say("######### - %lld = ceil((float)(%d - %d - %d)  - (float)((float)((%lld + %d + %lld) * %d) / "
                "(float)(%d)))\n",
                static_cast<long long>(b.badBlock), b.blockUnits, b.sys, b.fix, static_cast<long long>(b.superBU),
                b.merge, static_cast<long long>(b.rollBU), b.vd, dies);
        }
    } else {
        // Without RAID the arithmetic is exact in 64 bits, and the bad-block and total-good counts
        // always add up to the block units. Example: 1,000 units with sys 13, fix 10, merge 5,
        // super 250 and roll 8 give 714 and 286. A negative bad-block count means the capacity
        // needs more than the die has.
        b.badBlock = static_cast<std::int64_t>(b.blockUnits) - b.sys - b.fix - (b.merge + b.superBU + b.rollBU);
        b.totalGood = b.sys + b.fix + b.superBU + b.merge + b.rollBU;
        if (traceFormula) {
            say("######### - wBadBlock = wBlockUnitNum - ucSYSBlockUnitNum - ucFixSLCBlockUnitNum - (wVDSuperBU + "
                "ucMergeBUNUM + wRollRateBU)\n");
            say("######### - %lld = %d - %d - %d - (%lld + %d + %lld)\n", static_cast<long long>(b.badBlock),
                b.blockUnits, b.sys, b.fix, static_cast<long long>(b.superBU), b.merge,
                static_cast<long long>(b.rollBU));
        }
    }
}

void DefectRatio(Budget& b, const Lines& say) {
    b.defect = Floor(static_cast<Ld>(b.badBlock) * 1000 / b.blockUnits);
    say("wDefectRation = %lld\n", static_cast<long long>(b.defect));
}

Budget BudgetInputs(unsigned blockUnits, const Lines& say) {
    Budget b;
    b.blockUnits = blockUnits;
    b.sys = AP_INIState.wFW_BLKQnty & 0xFFu;
    b.fix = AP_INIState.FixSLC_BU & 0xFFu;
    b.vd = AP_INIState.VDieRaidNum;
    b.merge = AP_INIState.MergeBUNUM;
    say("ucVDNUM = %d ,ucMergeBUNUM = %d, uclastBadRation = %d\n", b.vd, b.merge, AP_INIState.LastBadRation);
    return b;
}

bool NoChannelsOrCes() {
    return AP_FlashSet.ucChannel == 0 || AP_FlashSet.ucBankNum == 0;
}

bool ZeroGeometry(const char* where, const Lines& say) {
    // Planes, dies per CE and the die count are all divisors in the later formulas, so any of them
    // at 0 stops the caller before ComputeSet or the restore formulas run.
    if (AP_FlashSet.ucPlanes != 0 && AP_FlashSet.ucDiePerCE != 0 && AP_INIState.bDieNumCount != 0) return false;
    say("######### - %s - ucPlanes %d, ucDiePerCE %d or bDieNumCount %d is 0, nothing more is computed\n", where,
        AP_FlashSet.ucPlanes, AP_FlashSet.ucDiePerCE, AP_INIState.bDieNumCount);
    return true;
}

// Step 4: the pages per block of the capacity limit.
unsigned LimitPages() {
    // Customers 2 and 3 always halve the pages, whatever PureSLC says; all others follow
    // PagesForMode.
    if (AP_FwSet.CustomerID == 2 || AP_FwSet.CustomerID == 3) return AP_FlashSet.wPages / 2u;
    return PagesForMode(AP_FlashSet.wPages);
}

// Steps 7 to 18 of "Set" for an accepted capacity, nothing written yet.
struct SetValues {
    float capacity = 0;
    std::uint64_t sectors = 0;
    std::int64_t ratio = 0;
    bool budget = false;  // steps 12 on were computed (not with RAID over groups of 0 dies)
    Budget b;
    unsigned fwNeed = 0;
    std::int64_t needData = 0, sortAllPerDrive = 0, sortMaxPerDie = 0;
};

SetValues ComputeSet(long double typed, const Lines& say) {
    const AP_FlashSet_t& f = AP_FlashSet;
    const unsigned dies = AP_INIState.bDieNumCount;
    const unsigned p1 = LimitPages();
    SetValues c;
    // 7. and 8.
    c.capacity = static_cast<float>(typed);
    // The sector count is taken from the typed long double, while the budget below uses the
    // capacity rounded to float. The tenths passed in are the stored IDEMACapacity, which this
    // path does not change, and they reach only the trace.
    c.sectors = SectorsOf(typed, AP_INIState.IDEMACapacity, c.capacity, say);
    // 9.
    const Ld resRatio = Single(100 - (static_cast<Ld>(c.sectors) * 100) /
                                         (static_cast<Ld>(dies) * p1 * f.bPageSector * (f.wBlocks / f.ucDiePerCE)));
    c.ratio = Trunc64(resRatio * 10);
    say("================ fResRatio=%f,\n", static_cast<double>(resRatio));
    say("================ iRatio=%lld,\n", static_cast<long long>(c.ratio));
    // 10.
    const Ld capacity = c.capacity;
    const unsigned pagesNum = PagesForMode(f.wPages);
    Budget& b = c.b;
    // Block units per die are the blocks divided by the planes, then by the dies per CE, each step
    // in integer arithmetic.
    b = BudgetInputs(static_cast<unsigned>((f.wBlocks / f.ucPlanes) / f.ucDiePerCE), say);
    say("IDEMACapacity = %3.2f\n", static_cast<double>(capacity));
    say("wBlocksNum = %d\n", f.wBlocks);
    say("wPagesNum = %d\n", pagesNum);
    say("wPageSizeNum = %d\n", f.wPageSize);
    say("ucDiePerCENum = %d\n", f.ucDiePerCE);
    say("ucPlanesNum = %d\n", f.ucPlanes);
    say("wBlockUnitNum = %d\n", b.blockUnits);
    say("ucChannelNum = %d\n", f.ucChannel);
    say("ucBankNum = %d\n", static_cast<std::uint8_t>(f.ucBankNum * f.ucDiePerCE));
    say("ucSYSBlockUnitNum = %d\n", b.sys);
    say("ucFixSLCBlockUnitNum = %d\n", b.fix);
    say("bDieNumCount = %d\n", dies);
    // 11.
    b.dataBU = Ceil(capacity * 1024 * 1024 / pagesNum / f.wPageSize / dies / f.ucPlanes * kSingle0932);
    say("wDataBU = %lld\n", static_cast<long long>(b.dataBU));
    // 12. to 16.
    if (!SuperBlockUnits(b, say)) return c;
    c.budget = true;
    BadBlockBudget(b, true, say);
    say("wBadBlock = %lld\n", static_cast<long long>(b.badBlock));
    say("dwTotalGoodBU = %lld, Total Good Block = %lld\n", static_cast<long long>(b.totalGood),
        static_cast<long long>(dies * b.totalGood * f.ucPlanes));
    DefectRatio(b, say);
    // 17. and 18.
    c.fwNeed = b.sys + b.fix;
    // fwNeed plus needData equals totalGood, so the per-drive figure is wBlocks / planes minus
    // totalGood, times dies and planes.
    c.needData = b.totalGood - c.fwNeed;
    c.sortAllPerDrive = (static_cast<std::int64_t>(f.wBlocks / f.ucPlanes) - c.fwNeed - c.needData) * dies * f.ucPlanes;
    c.sortMaxPerDie = b.badBlock * f.ucPlanes;
    return c;
}

// The first value "Set" would put into a field that cannot hold it, as the refusal's text.
std::string OutsideOfSet(const SetValues& c) {
    const Budget& b = c.b;
    if (!c.budget) {
        return Outside(c.capacity, {In<std::uint16_t>("the Reserved Ratio", c.ratio),
                                    In<std::uint16_t>("the data block units of each die", b.dataBU)});
    }
    // The per-drive limit is carried only with partial tables; without them it is 0 ("no limit").
    const std::int64_t perDrive = AP_INIState.EnPartialTbl != 0 ? c.sortAllPerDrive : 0;
    // The list order decides which problem the operator sees first. The two std::uint32_t values
    // may reach 4,294,967,295, and all the others 65,535.
    return Outside(c.capacity, {In<std::uint16_t>("the Reserved Ratio", c.ratio),
                                In<std::uint16_t>("the data block units of each die", b.dataBU),
                                In<std::uint16_t>("the RAID parity block units", b.parityBU),
                                In<std::uint16_t>("the RAID super block units", b.superBU),
                                In<std::uint16_t>("the roll-rate spare block units", b.rollBU),
                                In<std::uint16_t>("the block units each die keeps for bad blocks", b.badBlock),
                                In<std::uint32_t>("the good block units each die needs", b.totalGood),
                                In<std::uint16_t>("the Defect Ratio", b.defect),
                                In<std::uint32_t>("the block units the data needs", c.needData),
                                In<std::uint16_t>("the bad-block limit of a drive", perDrive),
                                In<std::uint16_t>("the bad-block limit of a die", c.sortMaxPerDie)});
}

// Every value checked: each fits its field.
void StoreSet(const SetValues& c) {
    AP_INIState.fIDEMACapacity = c.capacity;
    StoreSectors(c.sectors);
    AP_INIState.ResPercentage = static_cast<std::uint16_t>(c.ratio);
    AP_FwSet.wResRatio = AP_INIState.ResPercentage;
    // Without a budget, only the capacity, the sectors and the reserved ratio change; the firmware
    // needs, the defect ratio and every sort limit keep their earlier values.
    if (!c.budget) return;
    const Budget& b = c.b;
    AP_OtSet.wFwNeedBU = static_cast<std::uint16_t>(c.fwNeed);
    AP_OtSet.dwNeedDataBU = static_cast<std::uint32_t>(c.needData);
    AP_INIState.DefPercentage = static_cast<std::uint16_t>(b.defect);
    AP_RDTSet_t& r = AP_RDTSet;
    if (AP_INIState.EnPartialTbl != 0) {
        r.SortAllBadBlockPerDrive = static_cast<std::uint16_t>(c.sortAllPerDrive);
    } else {
        r.SortAllBadBlockPerDrive = 0;
        r.SortEraseFailPerDrive = 0;
        r.SortProgFailPerDrive = 0;
    }
    const auto bad = static_cast<std::uint16_t>(b.badBlock);
    // The same bad-block count becomes every per-plane sort and debug limit; OutsideOfSet has
    // already checked that it fits 16 bits.
    for (std::uint16_t* limit :
         {&r.SortMaxBadBlockPerPlane, &r.SortPgFailPerPlane, &r.SortEraseFailPerPlane, &r.SortMaxReadFailBlock,
          &r.DeBugReadPerPlane, &r.DeBugPgPerPlane, &r.DeBugErasePerPlane, &r.DeBugBBPerPlane}) {
        *limit = bad;
    }
    r.SortMaxBadBlockPerDie = static_cast<std::uint16_t>(c.sortMaxPerDie);
    r.DeBugBBPerDie = r.SortMaxBadBlockPerDie;
}

// The capacity "Set" last accepted; none before the first.
std::optional<float> g_setAccepted;

}  // namespace

std::string FlashBinType() {
    // This is at most the first four characters of FlashUniName, fewer when the name is shorter:
    // the same key ApplyBinType matches.
    return std::string(AP_INIState.FlashUniName, ::strnlen(AP_INIState.FlashUniName, 4));
}

IdemaOutcome CalcIdemaToRatio(const std::function<std::optional<long double>()>& typed) {
    IdemaOutcome out;
    const Lines say(true);
    const AP_FlashSet_t& f = AP_FlashSet;
    // 3.
    if (NoChannelsOrCes()) {
        out.message = "Please Check CH/CE number";
        return out;
    }
    // 4.
    const unsigned p1 = LimitPages();
    // 5.
    const std::optional<long double> v = typed();
    if (!v) {
        out.message = "Please input a IDEMA capacity";
        return out;
    }
    TraceOut("IDEMACapacityLabeledEdit->Text = %.2f\n", static_cast<double>(*v));
    if (*v == 0) {
        out.message = "Please input a correct IDEMA capacity(not equal to 0)";
        return out;
    }
    // A negative capacity (or one that is not a number) would give a sector count that wraps in the
    // drive's parameter page.
    if (!(*v > 0)) {
        out.message = "Please input a correct IDEMA capacity(greater than 0)";
        return out;
    }
    // 6. (fTotalSize truncated to 16 bits: a flash of more than 65,535 GB limits at 65,535.)
    const unsigned dies = AP_INIState.bDieNumCount;
    // Example: 8 dies, 2,048 blocks, 1,152 pages per block and a bPageSector of 32 give (8 x 2048
    // / 1024) x (1152 x 32 / 2048) = 16 x 18 = 288. The comparison below is strict, so exactly 288
    // is still accepted.
    const Ld total = Single((static_cast<Ld>(dies) * f.wBlocks / 1024) * (static_cast<Ld>(p1) * f.bPageSector / 2048));
    const std::int64_t whole = Trunc64(total);
    const int capacityG = whole < 0 ? 0 : static_cast<int>(std::min<std::int64_t>(whole, 65535));
    TraceOut("\nfTotalSize=%f, CapacityG=%d\n", static_cast<double>(total), capacityG);
    if (*v > capacityG) {
        char text[96];
        std::snprintf(text, sizeof text, "Please input a correct IDEMA capacity(less than or equal to %d)", capacityG);
        out.message = text;
        return out;
    }
    // This returns with an empty message and no capacity strings, so the caller sees neither a
    // refusal nor a result. The guard keeps ComputeSet from dividing by zero planes or zero dies
    // per CE.
    if (ZeroGeometry("CalcIDEMAtoRatioButtonClick", say)) return out;
    // 7. to 18., written only when every value fits its field.
    const SetValues c = ComputeSet(*v, say);
    out.message = OutsideOfSet(c);
    if (!out.message.empty()) {
        TraceOut("######### - %s\n", out.message.c_str());
        return out;
    }
    StoreSet(c);
    // The capacity is recorded only after the values are stored, so CapacityFieldProblem compares
    // later checks with the last capacity actually written.
    g_setAccepted = c.capacity;
    const Ld capacity = AP_INIState.fIDEMACapacity;
    out.capacity1024 = Format("%4.2f", static_cast<double>(capacity));
    // The second text is the capacity times 1,073,741,824 / 512 / 10^9 x 512, that is x
    // 1.073741824, so 256 shows as 274.88.
    out.capacity1000 = Format("%4.2f", static_cast<double>(capacity * 1073741824 / 512 / 1000000000 * 512));
    return out;
}

std::string CapacityFieldProblem() {
    const Lines quiet(false);
    const float capacity = AP_INIState.fIDEMACapacity;
    // With no channels or CEs, zero geometry, or a capacity that is not positive, there is nothing
    // to check and no problem is reported. The quiet Lines keeps the recomputation out of the
    // trace.
    if (NoChannelsOrCes() || ZeroGeometry("", quiet) || !(capacity > 0)) return {};
    std::string problem = OutsideOfSet(ComputeSet(capacity, quiet));
    // The flash-parameter refresh before the check puts the Para file's capacity into the records:
    // the operator is told where the refused capacity came from when it is not the one "Set" took.
    if (problem.empty() || static_cast<float>(AP_ParaSet.CAPACITY) != capacity || g_setAccepted == capacity) {
        return problem;
    }
    char note[160];
    std::snprintf(note, sizeof note, "\nThe %.2f GB is the CAPACITY of the Para file (section PARA_%u)",
                  static_cast<double>(capacity), static_cast<unsigned>(AP_INIState.bDieNumCount));
    problem += note;
    if (g_setAccepted) {
        std::snprintf(note, sizeof note, ", not the %.2f GB that Set accepted", static_cast<double>(*g_setAccepted));
        problem += note;
    }
    return problem + ".";
}

RestoreOutcome RestoreDefaultRatio() {
    RestoreOutcome out;
    const Lines say(true);
    const AP_FlashSet_t& f = AP_FlashSet;
    if (NoChannelsOrCes()) {
        out.message = "Please Check CH/CE number";
        return out;
    }
    TraceOut("FlashBINType = %s \n", FlashBinType().c_str());
    if (ZeroGeometry("RestoreDefaultRatioButtonClick", say)) return out;
    // 2. and 3.
    const unsigned pages = PagesForMode(f.wPages);
    const unsigned dies = AP_INIState.bDieNumCount;
    // Per-die size is the blocks per die times the pages times the page size, divided by 1,048,576
    // in 32-bit unsigned arithmetic. The quotient is whole, so the trace's %.2f always shows .00.
    const std::uint32_t perDie = static_cast<std::uint32_t>(f.wBlocks / f.ucDiePerCE) * pages * f.wPageSize / 1048576u;
    const std::uint32_t power = fn_GetMaxPower(perDie);
    TraceOut("######### - Capacity per die is %.2f\n", static_cast<double>(perDie));
    TraceOut("######### - fn_GetMaxPower - Capacity per die is %d\n", static_cast<int>(power));
    TraceOut("######### - AP_INIState.bDieNumCount is %d\n", dies);
    TraceOut("######### - AP_FlashSet.wBlocks is %d\n", f.wBlocks);
    TraceOut("######### - AP_FlashSet.wPages is %d\n", f.wPages);
    TraceOut("######### - AP_FlashSet.wPageSize is %d\n", f.wPageSize);
    TraceOut("######### - AP_INIState.fIDEMACapacity is %.2f\n",
             static_cast<double>(static_cast<Ld>(f.wBlocks / f.ucDiePerCE) * dies * pages * f.wPageSize / 1048576));
    // 4., written with 5. and 6. only when every value fits its field.
    const std::int64_t wholeGb = std::int64_t{power} * dies;
    if (std::string outside =
            Outside(static_cast<Ld>(wholeGb), {In<std::uint16_t>("the IDEMA capacity setting", wholeGb)});
        !outside.empty()) {
        out.message = outside;
        return out;
    }
    const auto tenths = static_cast<std::uint16_t>(wholeGb);
    const float capacity = static_cast<float>(tenths);
    const std::uint64_t sectors = SectorsOf(capacity, tenths, capacity, say);
    // 6.
    Budget b = BudgetInputs(static_cast<unsigned>(f.wBlocks / f.ucPlanes), say);
    say("IDEMACapacity = %3.2f ,wBlocksNum = %d ,wPagesNum = %d ,wPageSizeNum = %d ,ucDiePerCENum = %d ,ucPlanesNum = "
        "%d "
        ",wBlockUnitNum = %d ,ucChannelNum = %d ,ucBankNum = %d ,ucSYSBlockUnitNum = %d ,ucFixSLCBlockUnitNum = %d "
        ",bDieNumCount = %d\n",
        static_cast<double>(capacity), f.wBlocks, pages, f.wPageSize, f.ucDiePerCE, f.ucPlanes, b.blockUnits,
        f.ucChannel, f.ucBankNum, b.sys, b.fix, dies);
    b.dataBU = Ceil(static_cast<Ld>(capacity) * 1024 * 1024 * kSingle0932 / pages / f.wPageSize / dies / f.ucPlanes);
    say("wDataBU = %lld\n", static_cast<long long>(b.dataBU));
    // As in Set, a RAID group size of 0 skips the bad-block budget and its range check. The
    // capacity and the ratios are still written below, but DefPercentage keeps its old value.
    const bool budget = SuperBlockUnits(b, say);
    if (budget) {
        BadBlockBudget(b, false, say);
        say("wBadBlock = %lld\n", static_cast<long long>(b.badBlock));
        DefectRatio(b, say);
        out.message = Outside(capacity, {In<std::uint16_t>("the data block units of each die", b.dataBU),
                                         In<std::uint16_t>("the RAID parity block units", b.parityBU),
                                         In<std::uint16_t>("the RAID super block units", b.superBU),
                                         In<std::uint16_t>("the roll-rate spare block units", b.rollBU),
                                         In<std::uint16_t>("the block units each die keeps for bad blocks", b.badBlock),
                                         In<std::uint16_t>("the Defect Ratio", b.defect)});
        if (!out.message.empty()) {
            TraceOut("######### - %s\n", out.message.c_str());
            return out;
        }
    }
    AP_INIState.IDEMACapacity = tenths;
    char text[16];
    std::snprintf(text, sizeof text, "%.2d", AP_INIState.IDEMACapacity);
    out.editText = text;
    AP_INIState.fIDEMACapacity = capacity;
    StoreSectors(sectors);
    AP_INIState.ResPercentage = 68;
    AP_INIState.DiffRatioRange = 38;
    if (budget) AP_INIState.DefPercentage = static_cast<std::uint16_t>(b.defect);
    return out;
}

}  // namespace settings
