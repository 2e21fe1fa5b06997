// The drive table: which letters exist, their kind and volume label (see win32/testing/files.h to change it).
#pragma once

#include "win32/types.h"

inline constexpr UINT DRIVE_UNKNOWN = 0;
inline constexpr UINT DRIVE_NO_ROOT_DIR = 1;
inline constexpr UINT DRIVE_REMOVABLE = 2;
inline constexpr UINT DRIVE_FIXED = 3;
inline constexpr UINT DRIVE_REMOTE = 4;
inline constexpr UINT DRIVE_CDROM = 5;
inline constexpr UINT DRIVE_RAMDISK = 6;

extern "C" {
// Bit 0 is A:.
WIN32STUB_API DWORD GetLogicalDrives();
// root: "X:\" (or null for the current drive).
WIN32STUB_API UINT GetDriveTypeW(LPCWSTR root);
// Fails with ERROR_PATH_NOT_FOUND for a drive that does not exist and 122 when the label does not fit.
WIN32STUB_API BOOL GetVolumeInformationW(LPCWSTR root, LPWSTR volumeName, DWORD volumeNameSize, DWORD* serialNumber,
                                         DWORD* maximumComponentLength, DWORD* fileSystemFlags, LPWSTR fileSystemName,
                                         DWORD fileSystemNameSize);
}
