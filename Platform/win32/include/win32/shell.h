// Shell: ShellExecuteW (recorded, never runs anything: see win32/testing/shell.h) and the file operation object
// that deletes items to the recycle bin, here the user's trash folder in the freedesktop layout
// (<data home>/Trash/files and .../info).
#pragma once

#include "win32/com.h"
#include "win32/types.h"

inline constexpr INT SW_HIDE = 0;
inline constexpr INT SW_SHOWNORMAL = 1;
inline constexpr INT SW_SHOW = 5;

inline constexpr DWORD FOF_SILENT = 0x0004;
inline constexpr DWORD FOF_NOCONFIRMATION = 0x0010;
inline constexpr DWORD FOF_ALLOWUNDO = 0x0040;
inline constexpr DWORD FOF_NOCONFIRMMKDIR = 0x0200;
inline constexpr DWORD FOF_NOERRORUI = 0x0400;

struct IShellItem : IUnknown {};

struct IFileOperation : IUnknown {
    virtual HRESULT SetOperationFlags(DWORD flags) = 0;
    // Queues the deletion; the sink is not supported and must be null.
    virtual HRESULT DeleteItem(IShellItem* item, IUnknown* sink) = 0;
    // Runs the queued operations in order and stops at the first failure. Deleting needs FOF_ALLOWUNDO (only the
    // trash is supported; E_NOTIMPL otherwise); an item open without FILE_SHARE_DELETE or on another file system
    // than the trash fails.
    virtual HRESULT PerformOperations() = 0;
    virtual HRESULT GetAnyOperationsAborted(BOOL* aborted) = 0;
};

extern "C" {
WIN32STUB_API extern const CLSID CLSID_FileOperation;
WIN32STUB_API extern const IID IID_IFileOperation;
WIN32STUB_API extern const IID IID_IShellItem;

// Returns a value above 32 on success (or what the test set); the call is recorded.
WIN32STUB_API HINSTANCE ShellExecuteW(HWND window, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters,
                                      LPCWSTR directory, INT show);
// An item for an existing file or folder; a missing one gives HRESULT_FROM_WIN32 of the lookup error.
WIN32STUB_API HRESULT SHCreateItemFromParsingName(LPCWSTR path, void* bindContext, REFIID iid, void** item);
}
