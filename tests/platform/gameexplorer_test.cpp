// The COM stand-ins: no game services on this system, apartments, GUIDs.
#include "platform/gameexplorer.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace HLX;

namespace {

TEST(GameExplorerLayer, TheSystemHasNoGameServices)
{
    std::unique_ptr<IGameExplorer2> explorer2;
    std::unique_ptr<IGameExplorer> explorer;
    std::unique_ptr<IWbemServices> wbem;
    // Each factory call reports the class as not registered.
    EXPECT_EQ(REGDB_E_CLASSNOTREG, ComGetFactory()->CreateGameExplorer2(&explorer2));
    EXPECT_EQ(REGDB_E_CLASSNOTREG, ComGetFactory()->CreateGameExplorer(&explorer));
    EXPECT_EQ(REGDB_E_CLASSNOTREG, ComGetFactory()->ConnectWbem(L"\\\\.\\root", &wbem));
    // No object is handed back on any of the failed calls.
    EXPECT_FALSE(explorer2 || explorer || wbem);
    // Pins the constant to its numeric HRESULT value.
    EXPECT_EQ(static_cast<HRESULT>(0x80040154u), REGDB_E_CLASSNOTREG);
}

TEST(GameExplorerLayer, ApartmentsNestPerThread)
{
    EXPECT_EQ(S_OK, ComInitialize());
    // A nested call on the same thread returns S_FALSE and deepens the count.
    EXPECT_EQ(S_FALSE, ComInitialize());
    EXPECT_EQ(2, ComApartmentDepth());
    ComUninitialize();
    ComUninitialize();
    // A third call beyond the two initializations leaves the depth at 0, not below it.
    ComUninitialize();
    EXPECT_EQ(0, ComApartmentDepth());
}

TEST(GameExplorerLayer, CreatedGuidsAreRandomVersionFour)
{
    std::set<uint32_t> seen;
    for (int i = 0; i < 8; i++) {
        GUID guid;
        ASSERT_EQ(S_OK, ComCreateGuid(&guid));
        // The high nibble of Data3 is 4, and the top two bits of Data4[0] are 10.
        EXPECT_EQ(0x4000, guid.Data3 & 0xF000);
        EXPECT_EQ(0x80, guid.Data4[0] & 0xC0);
        seen.insert(guid.Data1);
    }
    // More than four distinct Data1 values among eight GUIDs is a loose check that they are
    // random, not fixed.
    EXPECT_GT(seen.size(), 4u);
}

} // namespace
