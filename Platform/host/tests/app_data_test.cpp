/*
 * Checks the app-data chunks an Animatable stores under a key of class ID, super class ID and sub
 * ID: a lookup needs all three parts to match, adding copies the bytes and replaces a chunk with
 * the same key, a zero-length chunk keeps no data pointer, and removing or clearing touches only
 * the object it is called on.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "host.h"

namespace {

const Class_ID owner(0x6354239d, 0x4ddd9351);

std::string bytes_of(const AppDataChunk* chunk) {
    return chunk ? std::string(static_cast<const char*>(chunk->data), chunk->length) : "<none>";
}

TEST(AppData, ChunkIsFoundOnlyByItsFullKey) {
    Animatable object;
    object.AddAppDataChunk(owner, UTILITY_CLASS_ID, 11, 4, "abcd");

    // Each half of the class ID alone, another super class, or a neighbouring sub ID must all
    // miss.
    const struct {
        Class_ID cid;
        SClass_ID sid;
        DWORD sub;
        bool found;
    } cases[] = {
        {owner, UTILITY_CLASS_ID, 11, true},
        {Class_ID(0x6354239d, 0), UTILITY_CLASS_ID, 11, false},
        {Class_ID(0, 0x4ddd9351), UTILITY_CLASS_ID, 11, false},
        {owner, GUP_CLASS_ID, 11, false},
        {owner, UTILITY_CLASS_ID, 10, false},
    };
    for (const auto& c : cases) {
        AppDataChunk* chunk = object.GetAppDataChunk(c.cid, c.sid, c.sub);
        EXPECT_EQ(chunk != nullptr, c.found) << c.cid.PartA() << "," << c.cid.PartB() << " " << c.sid << " " << c.sub;
        if (chunk) {
            EXPECT_EQ(chunk->classID, owner);
            EXPECT_EQ(chunk->superClassID, UTILITY_CLASS_ID);
            EXPECT_EQ(chunk->subID, 11u);
            EXPECT_EQ(bytes_of(chunk), "abcd");
        }
    }
}

TEST(AppData, BytesAreCopiedAndReplacedByKey) {
    Animatable object;
    char source[] = "first";
    object.AddAppDataChunk(owner, UTILITY_CLASS_ID, 0, 5, source);
    object.AddAppDataChunk(owner, UTILITY_CLASS_ID, 1, 3, "one");
    // Overwriting the source after adding shows the chunk holds its own copy.
    std::memcpy(source, "XXXXX", 5);
    EXPECT_EQ(bytes_of(object.GetAppDataChunk(owner, UTILITY_CLASS_ID, 0)), "first");

    // Adding under an existing key replaces its bytes and length, leaving the sibling at sub ID 1
    // untouched.
    object.AddAppDataChunk(owner, UTILITY_CLASS_ID, 0, 7, "another");
    EXPECT_EQ(bytes_of(object.GetAppDataChunk(owner, UTILITY_CLASS_ID, 0)), "another");
    EXPECT_EQ(bytes_of(object.GetAppDataChunk(owner, UTILITY_CLASS_ID, 1)), "one");
}

TEST(AppData, EmptyChunkHasNoBytes) {
    Animatable object;
    object.AddAppDataChunk(owner, UTILITY_CLASS_ID, 0, 0, "ignored");
    AppDataChunk* chunk = object.GetAppDataChunk(owner, UTILITY_CLASS_ID, 0);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->length, 0u);
    EXPECT_EQ(chunk->data, nullptr);
}

TEST(AppData, RemoveAndClearLeaveOtherObjectsAlone) {
    Animatable a, b;
    a.AddAppDataChunk(owner, UTILITY_CLASS_ID, 0, 1, "a");
    a.AddAppDataChunk(owner, UTILITY_CLASS_ID, 1, 1, "a");
    b.AddAppDataChunk(owner, UTILITY_CLASS_ID, 0, 1, "b");

    EXPECT_TRUE(a.RemoveAppDataChunk(owner, UTILITY_CLASS_ID, 0));
    // A second remove of the same key reports false.
    EXPECT_FALSE(a.RemoveAppDataChunk(owner, UTILITY_CLASS_ID, 0));
    EXPECT_EQ(a.GetAppDataChunk(owner, UTILITY_CLASS_ID, 0), nullptr);
    EXPECT_NE(a.GetAppDataChunk(owner, UTILITY_CLASS_ID, 1), nullptr);

    a.ClearAllAppData();
    EXPECT_EQ(a.GetAppDataChunk(owner, UTILITY_CLASS_ID, 1), nullptr);
    EXPECT_EQ(bytes_of(b.GetAppDataChunk(owner, UTILITY_CLASS_ID, 0)), "b");
}

}  // namespace
