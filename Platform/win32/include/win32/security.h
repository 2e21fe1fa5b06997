// File security as far as POSIX holds it: an owner (a user), a group, and a DACL that stands for the permission
// bits. A DACL written as text takes only "allow" entries of file rights (FA, FR, FW, FX) for the owner (OW) or
// everyone (WD); a protected DACL is exactly its entries, an unprotected one adds what a new file of its folder
// inherits (0666 less the umask). Descriptors the stand-in hands out are freed with LocalFree; their SIDs and DACLs
// live inside them. Functions returning DWORD answer the error code; the BOOL ones set the last error.
#pragma once

#include "win32/errors.h"
#include "win32/threads.h"
#include "win32/types.h"

using PSID = void*;
struct ACL {
    BYTE AclRevision;
    BYTE Sbz1;
    WORD AclSize;
    WORD AceCount;
    WORD Sbz2;
};
using PACL = ACL*;
using PSECURITY_DESCRIPTOR = void*;
using SECURITY_INFORMATION = DWORD;

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};

enum SE_OBJECT_TYPE { SE_UNKNOWN_OBJECT_TYPE, SE_FILE_OBJECT };

inline constexpr SECURITY_INFORMATION OWNER_SECURITY_INFORMATION = 0x1;
inline constexpr SECURITY_INFORMATION GROUP_SECURITY_INFORMATION = 0x2;
inline constexpr SECURITY_INFORMATION DACL_SECURITY_INFORMATION = 0x4;
inline constexpr SECURITY_INFORMATION PROTECTED_DACL_SECURITY_INFORMATION = 0x80000000;
inline constexpr SECURITY_INFORMATION UNPROTECTED_DACL_SECURITY_INFORMATION = 0x20000000;
inline constexpr DWORD ACL_REVISION = 2;
inline constexpr DWORD SDDL_REVISION_1 = 1;

extern "C" {
// An empty DACL (no entries) in the caller's memory; 122 when `length` cannot hold the header.
WIN32STUB_API BOOL InitializeAcl(PACL acl, DWORD length, DWORD revision);
// A descriptor from its text ("D:" with the flag "P" and entries "(A;;FRFW;;;OW)"); anything else gives 87.
WIN32STUB_API BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR text, DWORD revision,
                                                                        PSECURITY_DESCRIPTOR* descriptor,
                                                                        ULONG* size);
// Owner, group and protected DACL (every permission bit) of the file a path names, links followed.
WIN32STUB_API DWORD GetNamedSecurityInfoW(LPCWSTR path, SE_OBJECT_TYPE type, SECURITY_INFORMATION information,
                                          PSID* owner, PSID* group, PACL* dacl, PACL* sacl,
                                          PSECURITY_DESCRIPTOR* descriptor);
// The same of the open file itself, whatever its path names by now; the handle needs READ_CONTROL (GENERIC_READ and
// GENERIC_ALL hold it), else 5.
WIN32STUB_API DWORD GetSecurityInfo(HANDLE file, SE_OBJECT_TYPE type, SECURITY_INFORMATION information, PSID* owner,
                                    PSID* group, PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor);
// Sets them on an open file through its handle: owner and group first (a change of either may clear the set-ID
// bits the DACL then restores). 5 when the process may not give the file that owner or group.
WIN32STUB_API DWORD SetSecurityInfo(HANDLE file, SE_OBJECT_TYPE type, SECURITY_INFORMATION information, PSID owner,
                                    PSID group, PACL dacl, PACL sacl);
}
