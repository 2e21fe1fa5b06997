#include <gtest/gtest.h>

#include <cstring>

#include "file_test_support.h"
#include "win32/testing/files.h"

using win32stub::testing::TempDrive;

TEST(FileMapping, ViewShowsTheFileAndOutlivesItsHandles) {
    TempDrive drive;
    std::string content(70000, 'q');
    content[69999] = 'z';
    HANDLE file = open_file(drive.write("big.bin", content), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    CloseHandle(file);
    const void* view = MapViewOfFileEx(mapping, FILE_MAP_READ, 0, 0, 0, nullptr);
    ASSERT_NE(view, nullptr);
    CloseHandle(mapping);
    EXPECT_EQ(std::memcmp(view, content.data(), content.size()), 0);
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_FALSE(UnmapViewOfFile(view));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(FileMapping, RefusesEmptyFilesWritableProtectionAndInjectedFaults) {
    TempDrive drive;
    HANDLE empty = open_file(drive.write("empty", ""), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_EQ(CreateFileMappingW(empty, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
    CloseHandle(empty);

    HANDLE file = open_file(drive.write("ten", "0123456789"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_EQ(CreateFileMappingW(file, nullptr, 0x04 /* read-write */, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 11, nullptr), nullptr);
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    win32stub::testing::fail_next_map_view(ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(MapViewOfFileEx(mapping, FILE_MAP_READ, 0, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    const void* view = MapViewOfFileEx(mapping, FILE_MAP_READ, 0, 0, 0, nullptr);
    ASSERT_NE(view, nullptr) << "the fault is for one call";
    EXPECT_EQ(std::memcmp(view, "0123456789", 10), 0);
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    CloseHandle(file);
}
