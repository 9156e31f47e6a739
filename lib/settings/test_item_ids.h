// Ids of the items of the test-item table that the [TestItems] switches select and the MP worker runs
// (the table's row ids; an item's switch is `dwItemEnable[id]`), and the error codes of run-level
// failures. Every layer names an item id by these names.
#pragma once

namespace test_items {

enum Id : int {
    kFlashModule = 1,
    kBusInterface = 3,
    kFlashInterface = 4,
    kDramTest = 5,
    kEraseBlocks = 6,
    kPreformat = 7,
    kDownload = 8,
    kUpload = 9,
    kRWTest = 10,
    kCheckTables = 11,
    kSortConnection = 12,
    kCheckRdtFw = 13,
    kSetMaxLBA = 15,
    kCheckTemperature = 17,
    kModifyDeviceInfo = 34,
    // Error codes of run-level failures: rows of the same table past the test items.
    kGetLoaderBlock = 37,
    kTimeout = 38,
    kEraseCountFail = 66,
    kSmartFail = 73,
    kSortingResultFail = 89,
    kInheritSnFail = 92,
    kStop = 95,
};

}  // namespace test_items
