// MD5 digest of a file named by a real or VFS path, over the bytes the file layer reads.
#pragma once

#include <cstdint>

// 1 and the 16-byte digest; 0 (digest untouched) when the file cannot be opened or its reader fails, which is
// logged.
int VFS_file_md5(const char* path, std::uint8_t digest[16]);
