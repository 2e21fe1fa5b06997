/*
 * Checks the byte layout a Kivrel controller saves, and how loading reads it back, damaged input
 * included. Helpers build each chunk byte by byte the way the host frames it, so the expected data
 * is written out here rather than produced by the code under test. The bytes hold only the entry
 * count and each entry's argument and name. A loading controller starts with empty references, and
 * Load fills in none of the sub-controllers.
 */
#include <gmock/gmock.h>

#include <cstring>

#include "kivrel_fixture.h"

using namespace kivrel_test;

namespace {

using Bytes = std::vector<BYTE>;

Bytes int32(std::int32_t v) {
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);  // little-endian, as the host
    return b;
}

// Each UTF-16 unit is written low byte first, and two zero bytes end the string: u"Door" takes 10
// bytes.
Bytes utf16z(std::u16string_view text) {
    Bytes b;
    for (char16_t u : text) {
        b.push_back(BYTE(u & 0xff));
        b.push_back(BYTE(u >> 8));
    }
    b.insert(b.end(), {0, 0});
    return b;
}

// One chunk as the host frames it: a 2-byte id, a 4-byte payload length, the payload.
Bytes chunk(USHORT id, const Bytes& payload = {}) {
    // chunk(0x1010, int32(2)) gives 10 bytes: 10 10, then the length 04 00 00 00, then 02 00 00
    // 00.
    Bytes b = {BYTE(id & 0xff), BYTE(id >> 8)};
    const Bytes length = int32(std::int32_t(payload.size()));
    b.insert(b.end(), length.begin(), length.end());
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Entries compare by argument and name together; the printer makes mismatches readable in gtest
// output.
struct Entry {
    int argument;
    MSTR name;
    friend bool operator==(const Entry&, const Entry&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Entry& e) {
        return os << e.argument << " '" << hoststub::to_utf8(e.name) << "'";
    }
};

// Reads every entry in index order.
std::vector<Entry> entriesOf(Kivrel* c) {
    std::vector<Entry> all;
    for (int i = 0; i < c->GetControllerCount(); ++i)
        all.push_back({c->GetEntryArgument(i), c->GetEntryName(i)});
    return all;
}

using KivrelSaveLoadTest = KivrelTest;

TEST_F(KivrelSaveLoadTest, SavedBytesAreTheCountThenEachEntrysArgumentAndName) {
    // Every save starts with the entry count. Each entry then writes an argument chunk, followed
    // by its name zero-terminated, or by an empty 0x1040 chunk when the name is empty. A name of
    // Event is written as text, even on argument -1.
    const struct {
        const char* what;
        std::vector<Entry> entries;
        Bytes expected;
    } cases[] = {
        {"no entries", {}, chunk(0x1010, int32(0))},
        {"two entries",
         {{4, u"Door"}, {-1, u""}},
         join({chunk(0x1010, int32(2)), chunk(0x1050, int32(4)), chunk(0x1030, utf16z(u"Door")),
               chunk(0x1050, int32(-1)), chunk(0x1040)})},
        {"argument -1 named",
         {{-1, u"Event"}},
         join({chunk(0x1010, int32(1)), chunk(0x1050, int32(-1)), chunk(0x1030, utf16z(u"Event"))})},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // A fresh controller for each case; its static sub-controller does not appear in these
        // bytes.
        FloatKivrelControl* c = make();
        for (const Entry& e : test.entries) {
            const int i = c->AppendNewController();
            c->SetEntryArgument(i, e.argument);
            c->SetEntryName(i, e.name);
        }
        // ISave collects what Save writes so the bytes can be compared.
        ISave save;
        EXPECT_EQ(c->Save(&save), IO_OK);
        EXPECT_EQ(save.bytes(), test.expected);
    }
}

TEST_F(KivrelSaveLoadTest, LoadingRestoresEntriesWithoutActiveEntryOrStaticMode) {
    // Two entries, the second saved without a name, followed by a chunk id the loader does not
    // know and passes over.
    const Bytes data = join({chunk(0x1010, int32(2)), chunk(0x1050, int32(4)), chunk(0x1030, utf16z(u"Lid")),
                             chunk(0x1050, int32(9)), chunk(0x1040), chunk(0x7777, int32(1))});
    FloatKivrelControl* c = make(TRUE);
    // The controller is built for loading.
    EXPECT_EQ(c->GetReference(0), nullptr);  // loading: no default static sub-controller
    ILoad load(data);
    EXPECT_EQ(c->Load(&load), IO_OK);
    // The entry saved without a name gets Event.
    EXPECT_EQ(entriesOf(c), (std::vector<Entry>{{4, u"Lid"}, {9, u"Event"}}));
    EXPECT_EQ(c->GetActiveIndex(), -1);
    EXPECT_FALSE(c->IsStaticMode());
    // Three references: the two loaded entries plus the static one, which is still empty.
    EXPECT_EQ(c->NumRefs(), 3);
    // Load restores no sub-controllers, so their references stay null.
    EXPECT_EQ(c->GetController(0), nullptr);
}

TEST_F(KivrelSaveLoadTest, DamagedDataIsRefusedOrSkippedWithoutThrowing) {
    // fine is one complete entry {3, A}, which the truncation cases cut into or extend.
    const Bytes fine = join({chunk(0x1010, int32(1)), chunk(0x1050, int32(3)), chunk(0x1030, utf16z(u"A"))});
    // An error can still leave entries. An entry whose argument was read stays, and is named Event
    // when its name is unreadable or cut off. A bad count or a bad argument keeps no entry.
    const struct {
        const char* what;
        Bytes data;
        IOResult result;
        std::vector<Entry> entries;
    } cases[] = {
        {"empty data", {}, IO_OK, {}},
        {"negative count", join({chunk(0x1010, int32(-1)), chunk(0x1050, int32(3)), chunk(0x1040)}), IO_ERROR, {}},
        {"count beyond what the data holds", join({chunk(0x1010, int32(0x7fffffff)), chunk(0x1040)}), IO_ERROR, {}},
        {"count beyond the entries that follow it", join({chunk(0x1010, int32(3)), chunk(0x7777, Bytes(200))}),
         IO_ERROR, {}},
        {"count of two bytes", chunk(0x1010, Bytes{1, 0}), IO_ERROR, {}},
        {"argument of two bytes",
         join({chunk(0x1010, int32(1)), chunk(0x1050, Bytes{3, 0}), chunk(0x1030, utf16z(u"A"))}),
         IO_ERROR, {}},
        {"name of odd length", join({chunk(0x1010, int32(1)), chunk(0x1050, int32(3)), chunk(0x1030, Bytes{'A', 0, 0})}),
         IO_ERROR, {{3, u"Event"}}},
        {"truncated header", join({fine, Bytes{0x50, 0x10, 4}}), IO_ERROR, {{3, u"A"}}},
        {"truncated payload", Bytes(fine.begin(), fine.end() - 1), IO_ERROR, {{3, u"Event"}}},
        {"entries beyond the count",
         join({fine, chunk(0x1050, int32(9)), chunk(0x1030, utf16z(u"B")), chunk(0x1050, int32(9))}), IO_OK,
         {{3, u"A"}}},
        {"entries before any count", join({chunk(0x1050, int32(9)), chunk(0x1030, utf16z(u"B"))}), IO_OK, {}},
    };
    // Each case runs on a fresh loading controller; Load must return without throwing, and the
    // entries it kept are compared.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        FloatKivrelControl* c = make(TRUE);
        ILoad load(test.data);
        IOResult result = IO_OK;
        EXPECT_NO_THROW(result = c->Load(&load));
        EXPECT_EQ(result, test.result);
        EXPECT_EQ(entriesOf(c), test.entries);
    }
}

TEST_F(KivrelSaveLoadTest, ASmallerCountReleasesTheDroppedEntriesSubControllers) {
    // Loading over a controller that already has two entries.
    FloatKivrelControl* c = make();
    c->AppendNewController();
    c->AppendNewController();
    Control* dropped = c->GetController(1);
    Owner watcher(dropped);
    // With two entries, the static sub-controller is reference 2.
    Control* rest = static_cast<Control*>(c->GetReference(2));

    // The data asks for a single entry, on argument 6.
    const Bytes data = join({chunk(0x1010, int32(1)), chunk(0x1050, int32(6)), chunk(0x1040)});
    ILoad load(data);
    EXPECT_EQ(c->Load(&load), IO_OK);
    EXPECT_EQ(c->GetControllerCount(), 1);
    // Entry 0 keeps the sub-controller it already had.
    EXPECT_NE(c->GetController(0), nullptr);
    // The static sub-controller moves down to reference 1, just after the single entry.
    EXPECT_EQ(c->GetReference(1), rest);
    // The watcher is the only dependent the dropped controller has left, so the Kivrel has let go
    // of it.
    EXPECT_EQ(dropped->Dependents(), std::vector<ReferenceMaker*>{&watcher});
    EXPECT_EQ(c->GetActiveIndex(), -1);
}

}  // namespace
