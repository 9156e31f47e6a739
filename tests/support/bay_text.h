// Editing a bay description (a bay.ini text) for a test: lines added to one drive's section.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace test_support {

// `bay` (a bay.ini text) with `lines` (each ending in "\n") added at the top of the section `[Drive<n>]`;
// a bay without that section fails the test that asks and comes back unchanged.
inline std::string WithDriveLines(std::string bay, int drive, const std::string& lines) {
    const std::string section = "[Drive" + std::to_string(drive) + "]\n";
    const std::size_t at = bay.find(section);
    if (at == std::string::npos) {
        ADD_FAILURE() << "the bay has no " << section;
        return bay;
    }
    bay.insert(at + section.size(), lines);
    return bay;
}

}  // namespace test_support
