// libFuzzer target for the flash list: LoadFlashIniText over arbitrary texts (one parse, vendors,
// part lines and their tokens), then FindFlashIndex of the first part's name and
// QV_UpdateGlobalParameter over the first and the last record the file gave (the flash parameters
// derived from a record's fields, whatever numbers the file holds).
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/flash_list_file.h"
#include "forms/ini_text.h"
#include "fuzz_support.h"
#include "settings/flash_list.h"
#include "settings/flash_param.h"
#include "settings/records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Quiet();
    const std::string_view text = fuzz::Text(data, size);
    int vendors = 0, records = 0;
    LoadFlashIniText(forms::IniText::Parse(text), &vendors, &records);
    FindFlashIndex(g_FlashRecord[0].FlashUniName);
    if (records > 0) {
        ResetSettingsRecords();
        QV_UpdateGlobalParameter(0, AP_INIState);
        QV_UpdateGlobalParameter(static_cast<std::uint16_t>(records - 1), AP_INIState);
    }
    return 0;
}
