/*
 * Turns the text of bay.ini into a BayConfig and refuses it, with one message, at the first fault
 * found. Sections are sorted by name prefix, letter case ignored: RootHub, Hub, Drive and Fixture
 * each have their own reader, and the rest are kept as they are. Reader records only the first
 * failure and returns false, so each step can return at once. After all sections are read,
 * CheckTopology places every hub, drive and board on a port of an existing hub, and each fixture
 * slot must name a known drive. LoadBayConfig reads the file and stamps the bay folder on each
 * drive.
 */
#include "emu/bay_config.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <map>
#include <sstream>

#include "emu/drive_programs.h"
#include "emu/nvme_drive_parts.h"

namespace emu {

namespace {

// The largest port count of a hub and the largest port number in an Id.
constexpr unsigned kMaxPorts = 31;
constexpr std::size_t kMaxTiers = 6;  // ports in an id: the root port and five hubs below it

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// "0x1F" gives 31 and "12" gives 12. A sign, trailing text, an empty string, a bare "0x" or a
// value too big for 64 bits gives nullopt, since from_chars must use the whole text without
// overflow.
std::optional<std::uint64_t> ParseNumber(std::string_view s) {
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

class Reader {
  public:
    explicit Reader(std::string* error) : error_(error) {}

    bool Fail(const std::string& message) {
        // Only the first message is kept, so later failures while unwinding do not overwrite the
        // cause. The result is always false, so callers can return it directly.
        if (error_ != nullptr && error_->empty()) *error_ = message;
        return false;
    }

    template <typename T>
    bool Number(const IniSection& s, std::string_view key, T& out, std::uint64_t min, std::uint64_t max) {
        const auto text = s.Get(key);
        // A missing key leaves out at its default and succeeds.
        if (!text) return true;
        const auto v = ParseNumber(*text);
        // The range is checked on the 64-bit value before the cast. E.g. Ports=0x20 under a limit
        // of 31 fails with "[RootHub1] Ports=0x20 is not a number from 1 to 31".
        if (!v || *v < min || *v > max) {
            return Fail("[" + s.name + "] " + std::string(key) + "=" + *text + " is not a number from " +
                        std::to_string(min) + " to " + std::to_string(max));
        }
        out = static_cast<T>(*v);
        return true;
    }

    bool Flag(const IniSection& s, std::string_view key, bool& out) {
        // Seeding v from out keeps the default when the key is missing; only 0 and 1 pass.
        unsigned v = out ? 1 : 0;
        if (!Number(s, key, v, 0, 1)) return false;
        out = v != 0;
        return true;
    }

  private:
    std::string* error_;
};

bool ReadDrive(const IniSection& s, Reader& r, DriveConfig& d) {
    d.name = s.name;
    d.section = s;
    d.id = s.GetOr("Id", "");
    const std::string bridge = s.GetOr("Bridge", "jmicron");
    if (EqualNoCase(bridge, "jmicron")) {
        d.bridge = BridgeKind::JMicron;
    } else if (EqualNoCase(bridge, "asmedia")) {
        d.bridge = BridgeKind::ASMedia;
    } else if (EqualNoCase(bridge, "unknown")) {
        d.bridge = BridgeKind::Unknown;
    } else {
        return r.Fail("[" + s.name + "] Bridge=" + bridge + " is not jmicron, asmedia or unknown");
    }
    switch (d.bridge) {
        case BridgeKind::JMicron:
            d.chip = s.GetOr("Chip", "0583");
            d.vendor = s.GetOr("Vendor", "JMicron");
            d.product = s.GetOr("Product", "Tech");
            d.usbVendor = 0x152D;
            // The chip text is read as hex for the USB product id: Chip=0583 gives 0x583. A chip
            // that is empty or not hex falls back to the bridge's default id.
            d.usbProduct = ParseNumber("0x" + d.chip).value_or(0x0583) & 0xFFFF;
            break;
        case BridgeKind::ASMedia:
            d.chip = s.GetOr("Chip", "2362");
            d.vendor = s.GetOr("Vendor", "ASMedia");
            d.product = s.GetOr("Product", "ASM" + d.chip + " NVMe");
            d.usbVendor = 0x174C;
            d.usbProduct = ParseNumber("0x" + d.chip).value_or(0x2362) & 0xFFFF;
            break;
        case BridgeKind::Unknown:
            // An Unknown bridge sets no USB vendor or product, so those come only from the
            // DriveConfig defaults or the UsbVendor and UsbProduct keys below.
            d.chip = s.GetOr("Chip", "");
            d.vendor = s.GetOr("Vendor", "Generic");
            d.product = s.GetOr("Product", "Mass Storage");
            break;
    }
    // The length is checked after the chip has served as a product id, so a 5-character chip is
    // refused here anyway.
    if (d.chip.size() > 4) return r.Fail("[" + s.name + "] Chip=" + d.chip + " is longer than 4 characters");
    d.revision = s.GetOr("Revision", "0100");
    d.sectors = 1000215216;  // 512 GB
    std::uint64_t megabytes = 0;
    if (!r.Number(s, "CapacityMB", megabytes, 1, std::uint64_t{1} << 32)) return false;
    // Each megabyte is counted as 2048 sectors whatever BlockLength says: CapacityMB=1024 gives
    // 2097152. Sectors is read next, so it wins when both keys are given.
    if (megabytes != 0) d.sectors = megabytes * 2048;
    if (!r.Number(s, "Sectors", d.sectors, 0, std::uint64_t{1} << 48)) return false;
    if (!r.Number(s, "BlockLength", d.blockLength, 1, 1U << 20)) return false;
    // Read after the bridge defaults, so these keys override the ids derived from Bridge and Chip.
    if (!r.Number(s, "UsbVendor", d.usbVendor, 0, 0xFFFF) || !r.Number(s, "UsbProduct", d.usbProduct, 0, 0xFFFF)) {
        return false;
    }
    if (!r.Flag(s, "Plugged", d.plugged)) return false;
    const std::string fault = s.GetOr("Fault", "none");
    if (EqualNoCase(fault, "none")) {
        d.fault = DriveFault::None;
    } else if (EqualNoCase(fault, "noanswer")) {
        d.fault = DriveFault::NoAnswer;
    } else if (EqualNoCase(fault, "fail")) {
        d.fault = DriveFault::Fail;
    } else if (EqualNoCase(fault, "unplugged")) {
        // Fault=unplugged only clears plugged, even after Plugged=1, and leaves the fault at its
        // default.
        d.plugged = false;
    } else {
        return r.Fail("[" + s.name + "] Fault=" + fault + " is not none, noanswer, fail or unplugged");
    }
    std::string why;
    // Both setups write their reason into why, which becomes the bay's one error message.
    if (!ReadControllerSetup(d, &why) || !ReadProgramSetup(d, &why)) return r.Fail(why);
    return true;
}

// "120", "120.5", "120.00" mA -> hundredths of a mA, saturating; nullopt when not a number.
std::optional<std::uint32_t> ParseCentiMa(std::string_view text) {
    // "120.5" gives 12050 and "120.567" gives 12056, since digits past the second decimal place
    // are dropped. "." alone fails, ".5" gives 50, and "5." gives 500. The whole part stops
    // growing at 2^30 and the final value saturates at UINT32_MAX.
    std::uint64_t whole = 0, hundredths = 0;
    std::size_t i = 0;
    bool digits = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, digits = true) {
        whole = std::min<std::uint64_t>(whole * 10 + static_cast<unsigned>(text[i] - '0'), 1u << 30);
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (int place = 0; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++place) {
            digits = true;
            if (place < 2) hundredths += static_cast<unsigned>(text[i] - '0') * (place == 0 ? 10u : 1u);
        }
    }
    if (!digits || i != text.size()) return std::nullopt;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(whole * 100 + hundredths, UINT32_MAX));
}

bool ReadBoard(const IniSection& s, Reader& r, BoardConfig& b) {
    b.name = s.name;
    b.id = s.GetOr("Id", "");
    if (!r.Number(s, "VendorId", b.vendorId, 0, 0xFFFF) || !r.Number(s, "ProductId", b.productId, 0, 0xFFFF) ||
        !r.Flag(s, "Plugged", b.plugged)) {
        return false;
    }
    const std::string fault = s.GetOr("Fault", "none");
    // "noanswer" and "badecho" each set one flag; "none" changes nothing; any other value is
    // refused.
    if (EqualNoCase(fault, "noanswer")) {
        b.answers = false;
    } else if (EqualNoCase(fault, "badecho")) {
        b.badEcho = true;
    } else if (!EqualNoCase(fault, "none")) {
        return r.Fail("[" + s.name + "] Fault=" + fault + " is not none, noanswer or badecho");
    }
    for (int n = 0; n < kBoardSlots; ++n) {
        // Keys count slots from 1 (Slot1, Current1) while the arrays count from 0.
        const std::string index = std::to_string(n + 1);
        b.slotDrive[n] = s.GetOr("Slot" + index, "");
        if (auto text = s.Get("Current" + index)) {
            auto value = ParseCentiMa(*text);
            if (!value) return r.Fail("[" + s.name + "] Current" + index + "=" + *text + " is not a current in mA");
            b.currentCentiMa[n] = *value;
        }
    }
    for (auto [key, mask] : {std::pair{"NoLink", &b.noLink}, std::pair{"LateLink", &b.lateLink},
                             std::pair{"PoweredAtStart", &b.poweredAtStart}}) {
        const std::string text = s.GetOr(key, "");
        // An absent key reads as empty text, which parses to an empty mask.
        auto slots = ParseSlotList(text);
        if (!slots) return r.Fail("[" + s.name + "] " + key + "=" + text + " is not a list of slots 1 to 8");
        *mask = *slots;
    }
    return true;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Every device sits on an existing port of an existing hub, one device per port.
bool CheckTopology(const BayConfig& bay, Reader& r) {
    // Each bus may carry only one root hub; the map keeps its port count for the port check below.
    std::map<unsigned, unsigned> rootPorts;
    for (const RootHubConfig& root : bay.roots) {
        if (!rootPorts.emplace(root.bus, root.ports).second) {
            return r.Fail("bus " + std::to_string(root.bus) + " has two root hubs");
        }
    }
    std::map<std::string, unsigned> hubPorts;  // hub id -> ports
    // Hub ids are collected before any device is placed, so a hub may appear in the file after the
    // devices below it.
    for (const HubConfig& hub : bay.hubs) hubPorts[Lower(hub.id)] = hub.ports;
    std::map<std::string, std::string> taken;  // id -> section
    std::map<std::string, bool> names;
    auto place = [&](const std::string& section, const std::string& id) {
        // Section names must be unique across root hubs, hubs, drives and boards with case
        // ignored; other sections are not included.
        if (!names.emplace(Lower(section), true).second) return r.Fail("two sections named [" + section + "]");
        const auto p = ParseUsbPlace(id);
        if (!p) return r.Fail("[" + section + "] Id=" + id + " is not of the form <bus>-<port>[.<port>...]");
        if (p->ports.size() > kMaxTiers) return r.Fail("[" + section + "] Id=" + id + " is deeper than USB allows");
        unsigned parentPorts = 0;
        if (p->ports.size() == 1) {
            const auto it = rootPorts.find(p->bus);
            if (it == rootPorts.end()) return r.Fail("[" + section + "] Id=" + id + ": no root hub on that bus");
            parentPorts = it->second;
        } else {
            // The parent is the Id up to its last dot: "2-1.4" needs a hub whose Id is "2-1",
            // while "2-1" sits on bus 2's root hub.
            const std::string parent = Lower(id.substr(0, id.rfind('.')));
            const auto it = hubPorts.find(parent);
            if (it == hubPorts.end()) return r.Fail("[" + section + "] Id=" + id + ": no hub at " + parent);
            parentPorts = it->second;
        }
        if (p->ports.back() < 1 || p->ports.back() > parentPorts) {
            return r.Fail("[" + section + "] Id=" + id + ": the hub has no such port");
        }
        // Two devices may not share an Id; the message names the section that took it first.
        if (!taken.emplace(Lower(id), section).second) {
            return r.Fail("[" + section + "] Id=" + id + " is taken by [" + taken[Lower(id)] + "]");
        }
        return true;
    };
    for (const RootHubConfig& root : bay.roots) {
        if (!names.emplace(Lower(root.name), true).second) return r.Fail("two sections named [" + root.name + "]");
    }
    for (const HubConfig& hub : bay.hubs) {
        if (!place(hub.name, hub.id)) return false;
    }
    for (const DriveConfig& d : bay.drives) {
        if (!place(d.name, d.id)) return false;
    }
    for (const BoardConfig& b : bay.boards) {
        if (!place(b.name, b.id)) return false;
    }
    return true;
}

}  // namespace

// Each digit 1 to 8 sets bit digit-1, commas and spaces are skipped, and repeats change nothing:
// "1, 3" gives 0x05. An empty text gives 0; any other character, '0' or '9' included, gives
// nullopt.
std::optional<std::uint8_t> ParseSlotList(std::string_view text) {
    std::uint8_t mask = 0;
    for (char c : text) {
        if (c >= '1' && c <= '8') {
            mask = static_cast<std::uint8_t>(mask | (1u << (c - '1')));
        } else if (c != ',' && c != ' ') {
            return std::nullopt;
        }
    }
    return mask;
}

// "2-1.4" gives bus 2 with ports {1, 4}. The bus must be 1 to 127 and each port 1 to kMaxPorts. An
// empty piece, as in "2-1..4" or a trailing dot, fails.
std::optional<UsbPlace> ParseUsbPlace(std::string_view id) {
    UsbPlace place;
    const auto dash = id.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view busText = id.substr(0, dash);
    // Digits are required first so the hex form ParseNumber would accept is refused in an Id.
    if (busText.empty() ||
        !std::all_of(busText.begin(), busText.end(), [](char c) { return std::isdigit((unsigned char)c); })) {
        return std::nullopt;
    }
    const auto bus = ParseNumber(busText);
    if (!bus || *bus == 0 || *bus > 127) return std::nullopt;
    place.bus = static_cast<unsigned>(*bus);
    std::string_view rest = id.substr(dash + 1);
    while (true) {
        const auto dot = rest.find('.');
        const std::string_view piece = rest.substr(0, dot);
        if (piece.empty() ||
            !std::all_of(piece.begin(), piece.end(), [](char c) { return std::isdigit((unsigned char)c); })) {
            return std::nullopt;
        }
        const auto port = ParseNumber(piece);
        if (!port || *port == 0 || *port > kMaxPorts) return std::nullopt;
        place.ports.push_back(static_cast<unsigned>(*port));
        if (dot == std::string_view::npos) break;
        rest = rest.substr(dot + 1);
    }
    return place;
}

std::optional<BayConfig> ParseBayConfig(std::string_view text, std::string* error) {
    // Cleared so that Reader::Fail, which writes only into an empty error, records this parse's
    // first fault.
    if (error != nullptr) error->clear();
    Reader r(error);
    const IniFile ini = ParseIni(text);
    if (!ini.badLines.empty()) {
        // Only the first unreadable line is reported.
        r.Fail("line " + std::to_string(ini.badLines.front()) + " is neither a section nor a key");
        return std::nullopt;
    }
    BayConfig bay;
    for (const IniSection& s : ini.sections) {
        if (StartsWithNoCase(s.name, "RootHub")) {
            RootHubConfig root;
            root.name = s.name;
            if (!r.Number(s, "Bus", root.bus, 1, 127) || !r.Number(s, "Ports", root.ports, 1, kMaxPorts)) {
                return std::nullopt;
            }
            const std::string speed = s.GetOr("Speed", "usb3");
            if (EqualNoCase(speed, "usb3")) {
                root.kind = platform::HubKind::RootUsb3;
            } else if (EqualNoCase(speed, "usb2")) {
                root.kind = platform::HubKind::RootUsb2;
            } else if (EqualNoCase(speed, "usb1")) {
                // usb1 maps to RootOther; a missing Speed means usb3.
                root.kind = platform::HubKind::RootOther;
            } else {
                r.Fail("[" + s.name + "] Speed=" + speed + " is not usb1, usb2 or usb3");
                return std::nullopt;
            }
            bay.roots.push_back(root);
        } else if (StartsWithNoCase(s.name, "Hub")) {
            HubConfig hub;
            hub.name = s.name;
            hub.id = s.GetOr("Id", "");
            if (!r.Number(s, "Ports", hub.ports, 1, kMaxPorts)) return std::nullopt;
            // Only Fault=nodeinfo matters for a hub; any other value, even one that is not a known
            // fault, means no fault.
            hub.failNodeInfo = EqualNoCase(s.GetOr("Fault", "none"), "nodeinfo");
            bay.hubs.push_back(hub);
        } else if (StartsWithNoCase(s.name, "Drive")) {
            DriveConfig d;
            if (!ReadDrive(s, r, d)) return std::nullopt;
            bay.drives.push_back(std::move(d));
        } else if (StartsWithNoCase(s.name, "Fixture")) {
            BoardConfig b;
            if (!ReadBoard(s, r, b)) return std::nullopt;
            bay.boards.push_back(b);
        } else {
            bay.others.push_back(s);
        }
    }
    if (!CheckTopology(bay, r)) return std::nullopt;
    for (const BoardConfig& b : bay.boards) {
        for (int n = 0; n < kBoardSlots; ++n) {
            if (b.slotDrive[n].empty()) continue;
            const bool known = std::any_of(bay.drives.begin(), bay.drives.end(),
                                           [&](const DriveConfig& d) { return EqualNoCase(d.name, b.slotDrive[n]); });
            if (!known) {
                r.Fail("[" + b.name + "] Slot" + std::to_string(n + 1) + "=" + b.slotDrive[n] +
                       " is no drive of the bay");
                return std::nullopt;
            }
        }
    }
    return bay;
}

std::optional<BayConfig> LoadBayConfig(const std::filesystem::path& folder, std::string* error) {
    // Read in binary mode so the text reaches ParseIni byte for byte.
    std::ifstream in(folder / "bay.ini", std::ios::binary);
    if (!in) {
        if (error != nullptr) *error = (folder / "bay.ini").string() + " cannot be read";
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto config = ParseBayConfig(text.str(), error);
    if (config) {
        // The folder is stamped on each drive only when the whole configuration parsed.
        for (DriveConfig& d : config->drives) d.bayFolder = folder;
    }
    return config;
}

}  // namespace emu
