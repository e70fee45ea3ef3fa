// Splitting an address into its parts (scheme, host, port, user name,
// password, path, extra information), built on libcurl's URL parser.
#pragma once

#include "com.h"

#include <cstdint>

using INTERNET_PORT = std::uint16_t;

// The kind of scheme an address names.
enum INTERNET_SCHEME : std::int32_t {
    INTERNET_SCHEME_UNKNOWN = -1,
    INTERNET_SCHEME_DEFAULT = 0,
    INTERNET_SCHEME_FTP = 1,
    INTERNET_SCHEME_HTTP = 3,
    INTERNET_SCHEME_HTTPS = 4,
    INTERNET_SCHEME_FILE = 5,
};

// Escape sequences (%xx) in the parts come back as the characters they stand
// for. Either flag asks for it.
constexpr DWORD ICU_DECODE = 0x10000000;
constexpr DWORD ICU_ESCAPE = 0x80000000;

// The parts of an address. For each text part the caller gives a buffer and,
// in its length field, the number of characters (bytes) the buffer takes, not
// counting the terminating zero, for which the buffer has one more byte. A part
// whose buffer pointer is nullptr is not wanted; its length field is left
// alone.
struct URL_COMPONENTSA {
    DWORD dwStructSize;
    char* lpszScheme;
    DWORD dwSchemeLength;
    INTERNET_SCHEME nScheme;
    char* lpszHostName;
    DWORD dwHostNameLength;
    INTERNET_PORT nPort;
    char* lpszUserName;
    DWORD dwUserNameLength;
    char* lpszPassword;
    DWORD dwPasswordLength;
    char* lpszUrlPath;
    DWORD dwUrlPathLength;
    // Query and fragment together, beginning with '?' or '#'; empty when the
    // address has neither.
    char* lpszExtraInfo;
    DWORD dwExtraInfoLength;
};

// Splits the UTF-8 address lpszUrl, of dwUrlLength bytes (0: up to its
// terminating zero), into lpUrlComponents.
//
// On success answers nonzero: every wanted part is copied zero-terminated into
// its buffer and its length field set to the part's length in bytes; nScheme
// and nPort are set (nPort is the scheme's default port when the address names
// none, 0 for a scheme without one). An address without a path gives an empty
// path. With ICU_DECODE or ICU_ESCAPE in dwFlags, valid %xx sequences in the
// host, user name, password, path and extra information are decoded to the
// bytes they stand for; malformed ones stay as written.
//
// On failure answers 0, sets the thread's last error and leaves every buffer
// and field as it was:
//  - ERROR_INSUFFICIENT_BUFFER: a wanted part is longer than its buffer;
//  - ERROR_INTERNET_UNRECOGNIZED_SCHEME: the address names no scheme;
//  - ERROR_INTERNET_INVALID_URL: the address does not parse;
//  - ERROR_INVALID_PARAMETER: lpszUrl or lpUrlComponents is nullptr, or
//    dwStructSize is 0.
BOOL InternetCrackUrlA(const char* lpszUrl, DWORD dwUrlLength, DWORD dwFlags,
                       URL_COMPONENTSA* lpUrlComponents);
