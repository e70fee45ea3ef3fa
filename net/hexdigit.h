// The value of one hexadecimal digit, for the parsers of addresses, headers
// and settings files.
#pragma once

namespace korva::platform
{

// 0..15 for '0'-'9', 'a'-'f' and 'A'-'F' (a char, a char16_t or a code point);
// -1 for anything else.
constexpr int hexDigitValue(char32_t c)
{
    if (c >= U'0' && c <= U'9')
        return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f')
        return static_cast<int>(c - U'a') + 10;
    if (c >= U'A' && c <= U'F')
        return static_cast<int>(c - U'A') + 10;
    return -1;
}

} // namespace korva::platform
