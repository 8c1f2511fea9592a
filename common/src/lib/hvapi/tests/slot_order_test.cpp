// The slot of each operation in the virtual table, as both sides of the bus
// and the console rely on it. Read from the member-function pointers of the
// Itanium C++ ABI (g++ and clang on Linux): a virtual member's pointer holds
// 1 + its byte offset in the table; the two destructors take slots 0 and 1.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "hvapi/station_api.h"
#include "hvapi/system_api.h"

namespace {

// The first of the pointer's two words is enough here; the second is the adjustment of the object
// pointer. With 8-byte pointers, slot 4 is stored as 1 + 4 * 8 = 33, and (33 - 1) / 8 gives 4
// again.
template <class Member>
size_t slot_of(Member member) {
    // The copy below reads exactly two words, so a compiler with another pointer layout must fail
    // here and not yield wrong slots.
    static_assert(sizeof(Member) == 2 * sizeof(ptrdiff_t));
    ptrdiff_t words[2];
    std::memcpy(words, &member, sizeof words);
    // 33 % 8 is 1, while the address of a non-virtual function is normally even and fails the
    // check. EXPECT is needed because ASSERT returns without a value, which a function returning
    // size_t cannot do.
    EXPECT_EQ(words[0] % sizeof(void*), 1u) << "not a virtual member";
    return static_cast<size_t>(words[0] - 1) / sizeof(void*);
}

// Takes the label from the member's own name, so a failure always names the function that was
// measured.
#define SLOT(Class, name, slot) \
    { #name, slot_of(&Class::name), slot }

struct SlotCase {
    const char* name;
    size_t actual;
    size_t expected;
};

TEST(ApiSlotOrder, StationApi) {
    using A = IHvStationApi;
    // Not every slot has a row, but the gaps are still guarded by what follows them: if a function
    // before slot 13 were dropped, Reserved13 would read 12 and fail, and so would the rows after
    // it.
    const SlotCase cases[] = {
        SLOT(A, Reserved2, 2),
        SLOT(A, Reserved3, 3),
        SLOT(A, GetKorrelStationFromPID, 4),
        SLOT(A, GetStationForDisplay, 5),
        SLOT(A, GetStationForTerminal, 6),
        SLOT(A, GetSessionList, 7),
        SLOT(A, GetStationList, 8),
        SLOT(A, StartSession, 9),
        SLOT(A, CloseSession, 10),
        SLOT(A, Reserved11, 11),
        SLOT(A, Reserved13, 13),
        SLOT(A, GetStationInformation, 14),
        SLOT(A, GetTerminalInformation, 15),
        SLOT(A, GetDeviceSN, 17),
        SLOT(A, GetDisplayModes, 18),
        SLOT(A, SetDisplayMode, 20),
        SLOT(A, SetResolution, 21),
        SLOT(A, GetCurrentResolution, 22),
        SLOT(A, SetDisplay90DegreesRightRotation, 24),
        SLOT(A, GetDisplay90DegreesRightRotation, 25),
        SLOT(A, SetAutoLogin, 26),
        SLOT(A, DisableAutoLogin, 27),
        SLOT(A, GetAutoLogin, 28),
        SLOT(A, SetOneProgramRunning, 29),
        SLOT(A, GetOneProgramRunning, 30),
        SLOT(A, GetInitialKeyboard, 31),
        SLOT(A, SetInitialKeyboard, 32),
        SLOT(A, IsConsoleAvailable, 33),
        SLOT(A, Reserved34, 34),
        SLOT(A, Reserved38, 38),
        SLOT(A, GetGlobalPropertyUINT32, 39),
        SLOT(A, SetGlobalPropertyUINT32, 40),
        SLOT(A, Reserved41, 41),
        SLOT(A, Reserved48, 48),
        SLOT(A, Reserved52, 52),
        SLOT(A, Reserved54, 54),
    };
    for (const SlotCase& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(ApiSlotOrder, SystemApi) {
    using A = IHvSystemApi;
    // Slots 2 to 14 and 28 to 38 are listed without a gap; Reserved28 pins the number of functions
    // between the two runs, though not their order.
    const SlotCase cases[] = {
        SLOT(A, GetTerminalList, 2),
        SLOT(A, GetKorrelAboutDetails, 3),
        SLOT(A, GetUpdateWizardAppFullPath, 4),
        SLOT(A, Reserved5, 5),
        SLOT(A, GetKRProductName, 6),
        SLOT(A, GetManagementConsoleFullPath, 7),
        SLOT(A, SetHostAutoLogin, 8),
        SLOT(A, DisableHostAutoLogin, 9),
        SLOT(A, GetHostAutoLogin, 10),
        SLOT(A, GetSystemProperty, 11),
        SLOT(A, SetSystemProperty, 12),
        SLOT(A, GetSystemInfo, 13),
        SLOT(A, Reserved14, 14),
        SLOT(A, Reserved28, 28),
        SLOT(A, SetRemoteConsolePassword, 29),
        SLOT(A, GetRemoteConsolePassword, 30),
        SLOT(A, GetPerformanceProfileData, 31),
        SLOT(A, AssignPerformanceProfile, 32),
        SLOT(A, SetPerformanceProfileField, 33),
        SLOT(A, Reserved34, 34),
        SLOT(A, Reserved35, 35),
        SLOT(A, ResetPerformanceProfile, 36),
        SLOT(A, AddPerformanceProfile, 37),
        SLOT(A, RemovePerformanceProfile, 38),
    };
    for (const SlotCase& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

}  // namespace
