// Address cracking: the input after its first byte is an address. The first
// byte picks the flags (ICU_DECODE, ICU_ESCAPE) and whether the address is
// passed by length or up to its terminating zero. It is cracked into buffers
// of the sizes the engine gives, into zero-length buffers, into a path buffer
// alone, and without decoding, and the answers are checked against each other:
// parts fit their buffers, a failure writes nothing, decoding never lengthens
// a part.
#include "fuzzsupport.h"
#include "internetcrack.h"
#include "lasterror.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>

namespace
{

constexpr char untouched = '\x5A';
constexpr DWORD untouchedLength = 0xC0FFEE;

// One part's buffer of exactly capacity + 1 bytes, so that a write past it is
// caught; nullptr when the part is not wanted.
struct PartBuffer {
    std::unique_ptr<char[]> bytes;
    DWORD capacity = 0;

    explicit PartBuffer(std::optional<DWORD> wanted)
    {
        if (!wanted)
            return;
        capacity = *wanted;
        bytes.reset(new char[capacity + 1]);
        std::fill(bytes.get(), bytes.get() + capacity + 1, untouched);
    }
};

struct Cracked {
    std::array<PartBuffer, 6> buffers;
    URL_COMPONENTSA parts{};
    BOOL ok = 0;
    DWORD error = ERROR_SUCCESS;

    std::array<DWORD*, 6> lengths()
    {
        return {&parts.dwSchemeLength,   &parts.dwHostNameLength, &parts.dwUserNameLength,
                &parts.dwPasswordLength, &parts.dwUrlPathLength,  &parts.dwExtraInfoLength};
    }
};

using Capacities = std::array<std::optional<DWORD>, 6>;

// The engine's buffers: scheme, host, user name, password, path, extra
// information.
constexpr Capacities engineCapacities = {32, 256, 128, 128, 2048, 2055};
constexpr Capacities zeroCapacities = {0, 0, 0, 0, 0, 0};
constexpr Capacities pathOnly = {std::nullopt, std::nullopt, std::nullopt,
                                 std::nullopt, 2048,         std::nullopt};

std::unique_ptr<Cracked> crack(const std::string& address, bool byLength, DWORD flags,
                               const Capacities& capacities)
{
    auto result = std::unique_ptr<Cracked>(new Cracked{
        {PartBuffer(capacities[0]), PartBuffer(capacities[1]), PartBuffer(capacities[2]),
         PartBuffer(capacities[3]), PartBuffer(capacities[4]), PartBuffer(capacities[5])}});
    URL_COMPONENTSA& parts = result->parts;
    parts.dwStructSize = sizeof parts;
    parts.nScheme = INTERNET_SCHEME_DEFAULT;
    parts.nPort = 7;
    char** pointers[] = {&parts.lpszScheme,   &parts.lpszHostName, &parts.lpszUserName,
                         &parts.lpszPassword, &parts.lpszUrlPath,  &parts.lpszExtraInfo};
    const std::array<DWORD*, 6> lengths = result->lengths();
    for (std::size_t i = 0; i < 6; ++i) {
        *pointers[i] = result->buffers[i].bytes.get();
        *lengths[i] = *pointers[i] ? result->buffers[i].capacity : untouchedLength;
    }
    SetLastError(ERROR_SUCCESS);
    result->ok = InternetCrackUrlA(
        address.c_str(), byLength ? static_cast<DWORD>(address.size()) : 0, flags, &parts);
    result->error = GetLastError();

    for (std::size_t i = 0; i < 6; ++i) {
        const PartBuffer& buffer = result->buffers[i];
        if (!buffer.bytes) {
            FUZZ_CHECK(*lengths[i] == untouchedLength);
            continue;
        }
        // Copied with its zero when it fits; nothing written otherwise.
        const DWORD length = *lengths[i];
        FUZZ_CHECK(result->ok ? length <= buffer.capacity : length == buffer.capacity);
        const DWORD written = result->ok ? length + 1 : 0;
        if (result->ok)
            FUZZ_CHECK(buffer.bytes[length] == '\0');
        for (DWORD j = written; j <= buffer.capacity; ++j)
            FUZZ_CHECK(buffer.bytes[j] == untouched);
    }
    if (result->ok) {
        FUZZ_CHECK(result->error == ERROR_SUCCESS);
        FUZZ_CHECK(parts.nScheme == INTERNET_SCHEME_UNKNOWN ||
                   parts.nScheme == INTERNET_SCHEME_FTP || parts.nScheme == INTERNET_SCHEME_HTTP ||
                   parts.nScheme == INTERNET_SCHEME_HTTPS || parts.nScheme == INTERNET_SCHEME_FILE);
    } else {
        FUZZ_CHECK(result->error == ERROR_INSUFFICIENT_BUFFER ||
                   result->error == ERROR_INTERNET_UNRECOGNIZED_SCHEME ||
                   result->error == ERROR_INTERNET_INVALID_URL ||
                   result->error == ERROR_NOT_ENOUGH_MEMORY);
        FUZZ_CHECK(parts.nScheme == INTERNET_SCHEME_DEFAULT && parts.nPort == 7);
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t choice = data[0];
    const DWORD flags = ((choice & 1) ? ICU_DECODE : 0) | ((choice & 2) ? ICU_ESCAPE : 0);
    const bool byLength = (choice & 4) != 0;
    const std::string address(reinterpret_cast<const char*>(data) + 1, size - 1);

    const std::unique_ptr<Cracked> asked = crack(address, byLength, flags, engineCapacities);
    const std::unique_ptr<Cracked> plain = crack(address, byLength, 0, engineCapacities);

    // Lengths asked with zero-length buffers: only an address without any
    // part fits them, and a failure that is not about the buffers is the same.
    const std::unique_ptr<Cracked> zero = crack(address, byLength, flags, zeroCapacities);
    if (zero->ok)
        FUZZ_CHECK(asked->ok);
    if (!asked->ok && asked->error != ERROR_INSUFFICIENT_BUFFER)
        FUZZ_CHECK(!zero->ok && zero->error == asked->error);

    // Parts that are not wanted cannot make the split fail.
    const std::unique_ptr<Cracked> path = crack(address, byLength, flags, pathOnly);
    if (asked->ok) {
        FUZZ_CHECK(path->ok);
        FUZZ_CHECK(path->parts.dwUrlPathLength == asked->parts.dwUrlPathLength);
    }

    // Decoding only ever shortens a part; scheme and port do not depend on it.
    if (asked->ok && plain->ok) {
        const std::array<DWORD*, 6> decoded = asked->lengths();
        const std::array<DWORD*, 6> written = plain->lengths();
        for (std::size_t i = 0; i < 6; ++i)
            FUZZ_CHECK(*decoded[i] <= *written[i]);
        FUZZ_CHECK(asked->parts.nScheme == plain->parts.nScheme);
        FUZZ_CHECK(asked->parts.nPort == plain->parts.nPort);
    }
    if (!plain->ok && plain->error != ERROR_INSUFFICIENT_BUFFER)
        FUZZ_CHECK(!asked->ok && asked->error == plain->error);
    return 0;
}
