// The calling thread's last error number: the detail a platform call leaves
// behind when it answers failure without a result code of its own.
#pragma once

#include "com.h"

// Error numbers set by the platform calls of this layer.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;

// The result code that wraps a system error number (0x80070000 | error).
constexpr HRESULT hresultFromSystemError(DWORD error)
{
    return hresultFromBits(0x80070000u | error);
}

// The last error number set on the calling thread; ERROR_SUCCESS before any.
// Each thread has its own; a call that succeeds leaves it as it was.
DWORD GetLastError();

// Sets the calling thread's last error number.
void SetLastError(DWORD errorCode);
