#include "platform/gameexplorer.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace HLX {

namespace {

class SystemComFactory : public ComFactory {
public:
    HRESULT CreateGameExplorer2(std::unique_ptr<IGameExplorer2>* out) override
    {
        // out is emptied so the caller holds no leftover object after the failure.
        out->reset();
        return REGDB_E_CLASSNOTREG;
    }
    HRESULT CreateGameExplorer(std::unique_ptr<IGameExplorer>* out) override
    {
        out->reset();
        return REGDB_E_CLASSNOTREG;
    }
    HRESULT ConnectWbem(const wchar_t*, std::unique_ptr<IWbemServices>* out) override
    {
        out->reset();
        return REGDB_E_CLASSNOTREG;
    }
};

SystemComFactory g_system;
ComFactory* g_factory = &g_system;
// Being thread_local, the count is kept per thread, as COM apartments are.
thread_local int t_apartmentDepth = 0;

} // namespace

ComFactory* ComGetFactory() { return g_factory; }

// Null falls back to the system factory, so g_factory is never null.
void ComSetFactory(ComFactory* factory) { g_factory = factory ? factory : &g_system; }

// The first call sees 0 and returns S_OK (depth becomes 1); later calls return S_FALSE.
HRESULT ComInitialize() { return t_apartmentDepth++ == 0 ? S_OK : S_FALSE; }

void ComUninitialize()
{
    // An extra uninitialise leaves the count at zero instead of going negative.
    if (t_apartmentDepth > 0)
        t_apartmentDepth--;
}

int ComApartmentDepth() { return t_apartmentDepth; }

HRESULT ComCreateGuid(GUID* guid)
{
    if (!guid)
        return E_INVALIDARG;
    unsigned char bytes[16];
    size_t got = 0;
    // getrandom may return fewer bytes or be cut short by a signal, so the loop reads until all 16
    // are in. Any other failure, or a read of zero bytes, gives E_FAIL.
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return E_FAIL;
        got += static_cast<size_t>(n);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // variant 1
    // The fields take their bytes most significant first: bytes 12 34 56 78 give Data1 0x12345678.
    guid->Data1 = (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
                  (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
    guid->Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    guid->Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(guid->Data4, bytes + 8, 8);
    return S_OK;
}

} // namespace HLX
