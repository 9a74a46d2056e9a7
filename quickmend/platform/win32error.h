#pragma once
// Win32 error numbers that the platform layer reports, and the one translation of an errno value
// into them. Each layer maps only its own special cases before falling back to Win32FromErrno.

namespace HLX {

constexpr long ERROR_SUCCESS = 0;
constexpr long ERROR_FILE_NOT_FOUND = 2;
constexpr long ERROR_PATH_NOT_FOUND = 3;
constexpr long ERROR_ACCESS_DENIED = 5;
constexpr long ERROR_INVALID_HANDLE = 6;
constexpr long ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr long ERROR_INVALID_DATA = 13;
constexpr long ERROR_WRITE_FAULT = 29;
constexpr long ERROR_READ_FAULT = 30;
constexpr long ERROR_GEN_FAILURE = 31;
constexpr long ERROR_FILE_EXISTS = 80;
constexpr long ERROR_INVALID_PARAMETER = 87;
constexpr long ERROR_BROKEN_PIPE = 109;
constexpr long ERROR_DISK_FULL = 112;
constexpr long ERROR_INSUFFICIENT_BUFFER = 122;
constexpr long ERROR_INVALID_NAME = 123;
constexpr long ERROR_DIR_NOT_EMPTY = 145;
constexpr long ERROR_BAD_PATHNAME = 161;
constexpr long ERROR_ALREADY_EXISTS = 183;
constexpr long ERROR_BAD_EXE_FORMAT = 193;
constexpr long ERROR_FILENAME_EXCED_RANGE = 206;
constexpr long ERROR_PIPE_NOT_CONNECTED = 233;
constexpr long ERROR_MORE_DATA = 234;
constexpr long ERROR_DIRECTORY = 267;
constexpr long ERROR_BADDB = 1009;
constexpr long ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr long ERROR_NO_ASSOCIATION = 1155;
constexpr long ERROR_CANCELLED = 1223;
constexpr long ERROR_ACCESS_DISABLED_BY_POLICY = 1260;

// The Win32 meaning of an errno value: 0 is ERROR_SUCCESS, a value without a meaning of its own
// becomes unknown.
long Win32FromErrno(int err, long unknown = ERROR_GEN_FAILURE);

} // namespace HLX
