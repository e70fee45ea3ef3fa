/*
 * Implements the COM basics on the C heap, with a per-thread initialisation count and a shared
 * interface lookup. Global blocks and task blocks are laid out differently, so each must go back
 * to its own free function.
 */
#include "com.h"

#include <QString>
#include <cstdint>
#include <cstdlib>
#include <cstring>

const IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

bool operator==(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

HRESULT answerInterface(REFIID riid, void** ppv, std::initializer_list<InterfaceEntry> entries)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    for (const InterfaceEntry& entry : entries) {
        const bool first = &entry == entries.begin();
        // IID_IUnknown matches the first entry alone; an object must keep that entry the same
        // across calls, or comparing identities by pointer breaks.
        if (entry.pointer && (entry.iid == riid || (first && riid == IID_IUnknown))) {
            entry.pointer->AddRef();
            *ppv = entry.pointer;
            return S_OK;
        }
    }
    return E_NOINTERFACE;
}

namespace
{
thread_local int comInitCount = 0;
}

HRESULT CoInitialize(void*)
{
    // The first call answers S_OK and the second S_FALSE, which also passes SUCCEEDED and so needs
    // its own CoUninitialize.
    return comInitCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    if (comInitCount > 0)
        --comInitCount;
}

bool comInitializedOnThisThread()
{
    return comInitCount > 0;
}

void* CoTaskMemAlloc(SIZE_T cb)
{
    // malloc(0) may answer nullptr, which callers would take for memory shortage.
    return std::malloc(cb == 0 ? 1 : cb);
}

void CoTaskMemFree(void* pv)
{
    std::free(pv);
}

// A global block carries its size in a header just before the handed-out
// address, so GlobalSize answers the exact size asked for.
namespace
{
constexpr SIZE_T globalHeader = 16;
}

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes)
{
    // Without this check the sum below could wrap round to a tiny block.
    if (dwBytes > SIZE_MAX - globalHeader)
        return nullptr;
    void* raw = (uFlags & GMEM_ZEROINIT) ? std::calloc(1, globalHeader + dwBytes)
                                         : std::malloc(globalHeader + dwBytes);
    if (!raw)
        return nullptr;
    std::memcpy(raw, &dwBytes, sizeof dwBytes);
    // A request for 100 bytes takes 116, and the caller gets raw + 16.
    return static_cast<char*>(raw) + globalHeader;
}

SIZE_T GlobalSize(HGLOBAL hMem)
{
    if (!hMem)
        return 0;
    SIZE_T size;
    std::memcpy(&size, static_cast<char*>(hMem) - globalHeader, sizeof size);
    return size;
}

void* GlobalLock(HGLOBAL hMem)
{
    return hMem;
}

BOOL GlobalUnlock(HGLOBAL)
{
    return 0;
}

HGLOBAL GlobalFree(HGLOBAL hMem)
{
    // Only the address malloc or calloc gave can be freed, hence the step back over the header.
    if (hMem)
        std::free(static_cast<char*>(hMem) - globalHeader);
    return nullptr;
}

SIZE_T wideLength(LPCWSTR s)
{
    SIZE_T n = 0;
    if (s)
        while (s[n])
            ++n;
    return n;
}

LPWSTR coTaskStrDupUtf8(const char* utf8)
{
    const QString text = QString::fromUtf8(utf8 ? utf8 : "");
    // Counts UTF-16 units plus the terminator: "é" is two UTF-8 bytes but one unit, so chars is 2
    // and the block 4 bytes.
    const SIZE_T chars = static_cast<SIZE_T>(text.size()) + 1;
    auto* out = static_cast<LPWSTR>(CoTaskMemAlloc(chars * sizeof(WCHAR)));
    if (!out)
        return nullptr;
    std::memcpy(out, text.utf16(), (chars - 1) * sizeof(WCHAR));
    out[chars - 1] = 0;
    return out;
}
