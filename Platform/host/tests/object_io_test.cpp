/*
 * Tests saving and loading of object graphs through the plug-in manager. create_object builds
 * plug-in and host classes from a super class and a class id. save_object and load_object
 * round-trip a controller with shared parts and custom attributes, while create_and_load and
 * restore_references run the same two steps one object at a time. write and sum_data build files
 * by hand so a test can damage any chunk, and every damaged graph must come back as IO_ERROR with
 * no root. The fixture loads the graph plug-in once for the whole suite, so each test frees its
 * objects before the suite unloads it.
 */
#include "host/object_io.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host.h"
#include "host/key_control.h"
#include "host/plugin_manager.h"
#include "host/prs_control.h"

using namespace hoststub;

namespace {

// Class ids the loaded graph plug-in must answer: a float controller made of parts, and a custom
// attribute named Note.
const Class_ID sumClass(0x6a110001, 0x1);
const Class_ID noteClass(0x6a110002, 0x2);

// Samples a float controller at time t. v starts at 0, and the interval the call narrows is thrown
// away.
float value_at(Control* c, TimeValue t) {
    float v = 0;
    Interval valid = FOREVER;
    c->GetValue(t, &v, valid, CTRL_ABSOLUTE);
    return v;
}

// One saved object as the loader reads it, written by hand so that tests can damage any part.
struct SavedObject {
    SClass_ID sid;
    Class_ID cid;
    // The plug-in's own bytes, written unchanged into the 0x4012 chunk.
    std::vector<BYTE> data;
    // Positions in the written object list, four bytes each, so 1 names the second object; the
    // cases below show a negative or too large value makes the file damaged.
    std::vector<std::int32_t> refs{};
    std::vector<std::int32_t> attribs{};
    // Only when true is the 0x4014 chunk written, so an object can be saved with no attribute
    // chunk at all.
    bool withAttribs = false;
};

// Lays each object out as one 0x4010 chunk. Inside it go 0x4011 with the super class and both
// class id words, 0x4012 with the data, 0x4013 with the reference indices and, if asked, 0x4014
// with the attribute indices. The tests expect the first object back as the root.
std::vector<BYTE> write(const std::vector<SavedObject>& objects) {
    ISave save;
    // Byte count each Write reports; no test reads it.
    ULONG n = 0;
    for (const SavedObject& o : objects) {
        save.BeginChunk(0x4010);
        save.BeginChunk(0x4011);
        const ULONG words[3] = {o.sid, o.cid.PartA(), o.cid.PartB()};
        save.Write(words, sizeof words, &n);
        save.EndChunk();
        save.BeginChunk(0x4012);
        save.Write(o.data.data(), ULONG(o.data.size()), &n);
        save.EndChunk();
        save.BeginChunk(0x4013);
        // Four bytes per index, so refs {1, 2} writes eight bytes.
        save.Write(o.refs.data(), ULONG(o.refs.size() * 4), &n);
        save.EndChunk();
        if (o.withAttribs) {
            save.BeginChunk(0x4014);
            save.Write(o.attribs.data(), ULONG(o.attribs.size() * 4), &n);
            save.EndChunk();
        }
        save.EndChunk();
    }
    return save.bytes();
}

// The plug-in's own data for a sum controller of `count` parts.
std::vector<BYTE> sum_data(std::int32_t count) {
    // One 0x10 chunk holding the part count as a four-byte integer. A sum loaded from sum_data(3)
    // has three reference slots, and counts such as -1 or 65 make its Load fail.
    ISave save;
    ULONG n = 0;
    save.BeginChunk(0x10);
    save.Write(&count, 4, &n);
    save.EndChunk();
    return save.bytes();
}

class ObjectFiles : public ::testing::Test {
protected:
    // Loaded once per suite, not per test. The manager is a function-local static, so it is built
    // on this first call and lives across all tests.
    static void SetUpTestSuite() { plugins().load(KX_GRAPH_PLUGIN); }
    static void TearDownTestSuite() { plugins().unload_all(); }
    static PluginManager& plugins() {
        static PluginManager manager;
        return manager;
    }
};

TEST_F(ObjectFiles, PluginObjectsAreCreatedByClassThroughTheirDescriptor) {
    ReferenceTarget* fresh = plugins().create_object(CTRL_FLOAT_CLASS_ID, sumClass);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->ClassID(), sumClass);
    EXPECT_EQ(fresh->NumRefs(), 1);  // not loading: a default part
    // TRUE creates the sum as for loading, with no slots until its Load reads a count.
    ReferenceTarget* loading = plugins().create_object(CTRL_FLOAT_CLASS_ID, sumClass, TRUE);
    EXPECT_EQ(loading->NumRefs(), 0);
    ReferenceTarget* note = plugins().create_object(CUST_ATTRIB_CLASS_ID, noteClass);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(MSTR(static_cast<CustAttrib*>(note)->GetName()), u"Note");
    // The host's own classes come from the same call.
    ReferenceTarget* own = plugins().create_object(CTRL_FLOAT_CLASS_ID, LINEAR_FLOAT_CLASS_ID);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->ClassID(), LINEAR_FLOAT_CLASS_ID);
    // Wrong super class, unknown class, or a super class that is no reference target.
    EXPECT_EQ(plugins().create_object(CTRL_POINT3_CLASS_ID, sumClass), nullptr);
    EXPECT_EQ(plugins().create_object(CTRL_FLOAT_CLASS_ID, Class_ID(1, 2)), nullptr);
    EXPECT_EQ(plugins().create_object(UTILITY_CLASS_ID, sumClass), nullptr);
    // Freed inside the test, before TearDownTestSuite unloads the plug-in that made them.
    for (ReferenceTarget* o : {fresh, loading, note, own})
        o->DeleteThis();
}

TEST_F(ObjectFiles, AGraphOfPluginAndHostObjectsRoundTrips) {
    // A sum of a keyed float, an on/off controller and the keyed float again, with two attributes (one slot empty).
    auto* sum = static_cast<Control*>(plugins().create_object(CTRL_FLOAT_CLASS_ID, sumClass, TRUE));
    auto* keyed = new LinearFloatControl;
    keyed->SetKey(0, 1);
    keyed->SetKey(4800, 3);
    auto* onOff = new OnOffControl;
    onOff->SetKey(100, 0);
    // The sum was created for loading and has no slots, so its count must come from Load of
    // sum_data(3) before slots 0 to 2 can be filled.
    const std::vector<BYTE> threeParts = sum_data(3);
    ILoad three(threeParts);
    ASSERT_EQ(sum->Load(&three), IO_OK);
    sum->ReplaceReference(0, keyed);
    sum->ReplaceReference(1, onOff);
    // Slot 2 gets the same object as slot 0, so the file has to store it once and name it twice.
    sum->ReplaceReference(2, keyed);
    sum->AllocCustAttribContainer();
    // A null attribute keeps an empty slot, checked at index 0 after loading.
    sum->GetCustAttribContainer()->AppendCustAttrib(nullptr);
    sum->GetCustAttribContainer()->AppendCustAttrib(
        static_cast<CustAttrib*>(plugins().create_object(CUST_ATTRIB_CLASS_ID, noteClass)));

    const std::vector<BYTE> bytes = save_object(sum);
    const LoadedObject loaded = load_object(bytes, plugins());
    ASSERT_EQ(loaded.result, IO_OK);
    auto* copy = static_cast<Control*>(loaded.root);
    ASSERT_EQ(copy->NumRefs(), 3);
    EXPECT_EQ(copy->GetReference(0), copy->GetReference(2));  // still shared
    // The copy holds a new object, not the original keyed controller.
    EXPECT_NE(copy->GetReference(0), keyed);
    EXPECT_EQ(copy->GetReference(1)->ClassID(), ONOFF_CONTROL_CLASS_ID);
    // Times before the first key, on each key, between keys and after the last.
    for (TimeValue t : {-10, 0, 50, 2400, 4800, 9000})
        EXPECT_FLOAT_EQ(value_at(copy, t), value_at(sum, t)) << t;
    ICustAttribContainer* attribs = copy->GetCustAttribContainer();
    ASSERT_NE(attribs, nullptr);
    ASSERT_EQ(attribs->GetNumCustAttribs(), 2);
    EXPECT_EQ(attribs->GetCustAttrib(0), nullptr);
    ASSERT_NE(attribs->GetCustAttrib(1), nullptr);
    EXPECT_EQ(attribs->GetCustAttrib(1)->ClassID(), noteClass);
    // Saving the copy gives the same bytes.
    EXPECT_EQ(save_object(copy), bytes);
    copy->DeleteThis();
    sum->DeleteThis();
}

TEST_F(ObjectFiles, HostTransformControllersRoundTrip) {
    auto* prs = new PRSControl;
    static_cast<LinearPositionControl*>(prs->GetPositionController())->SetKey(10, Point3(1, 2, 3));
    // Quat(0, 0, 0.6, 0.8) has length 1, since 0.36 + 0.64 = 1.
    static_cast<LinearRotationControl*>(prs->GetRotationController())->SetKey(10, Quat(0, 0, 0.6f, 0.8f));
    const LoadedObject loaded = load_object(save_object(prs), plugins());
    ASSERT_EQ(loaded.result, IO_OK);
    Matrix3 a, b;
    Interval valid = FOREVER;
    prs->GetValue(10, &a, valid, CTRL_ABSOLUTE);
    static_cast<Control*>(loaded.root)->GetValue(10, &b, valid, CTRL_ABSOLUTE);
    // The whole transform at time 10 must match exactly, not within a tolerance.
    EXPECT_EQ(a, b);
    loaded.root->DeleteThis();
    prs->DeleteThis();
}

TEST_F(ObjectFiles, ReferencesTheRootNoLongerHasAreDropped) {
    // Saved with two parts, but its data says one: the second part is left unreferenced and deleted.
    const std::vector<BYTE> bytes =
        write({{CTRL_FLOAT_CLASS_ID, sumClass, sum_data(1), {1, 2}},
               {CTRL_FLOAT_CLASS_ID, LINEAR_FLOAT_CLASS_ID, {}, {}},
               {CTRL_FLOAT_CLASS_ID, LINEAR_FLOAT_CLASS_ID, {}, {}}});
    const LoadedObject loaded = load_object(bytes, plugins());
    ASSERT_EQ(loaded.result, IO_OK);
    // sum_data(1) gives the root one slot, so only object 1 is attached and object 2 is left with
    // no referrer.
    EXPECT_EQ(loaded.root->NumRefs(), 1);
    EXPECT_NE(loaded.root->GetReference(0), nullptr);
    loaded.root->DeleteThis();  // LeakSanitizer sees whether the dropped part was freed
}

// The two steps on their own, as a reader of another scene format takes them.
TEST_F(ObjectFiles, OneObjectIsLoadedThenGivenItsReferences) {
    const std::vector<BYTE> two = sum_data(2);
    // Creates for loading and runs Load on the plug-in data alone, without the object chunks that
    // write adds and without references.
    ReferenceTarget* sum = create_and_load(CTRL_FLOAT_CLASS_ID, sumClass, two.data(), two.size(), plugins());
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->NumRefs(), 2);  // what its data made it, before any reference
    Control* part = NewDefaultFloatController();
    float three = 3;
    // With 3 at time 0 in slot 0 and slot 1 empty, the sum reads 3, which shows the part was
    // attached.
    part->SetValue(0, &three);
    Control* ignored = NewDefaultFloatController();
    ReferenceTarget* note = plugins().create_object(CUST_ATTRIB_CLASS_ID, noteClass);
    // Slot 1 stays empty; a third reference is beyond what the object has and is not made.
    restore_references(sum, {part, nullptr, ignored}, {nullptr, static_cast<CustAttrib*>(note)});
    EXPECT_EQ(sum->GetReference(0), part);
    EXPECT_EQ(sum->GetReference(1), nullptr);
    // A reference past the object's slots is not linked, so the test still owns this controller
    // and deletes it below.
    EXPECT_TRUE(ignored->Dependents().empty());
    EXPECT_EQ(value_at(static_cast<Control*>(sum), 0), 3);
    ASSERT_NE(sum->GetCustAttribContainer(), nullptr);
    // The null first attribute still counts as a slot.
    EXPECT_EQ(sum->GetCustAttribContainer()->GetNumCustAttribs(), 2);
    EXPECT_EQ(sum->GetCustAttribContainer()->GetCustAttrib(1), note);
    ignored->DeleteThis();
    sum->DeleteThis();

    // An unknown class, or data its Load refuses: nothing comes back and nothing is left alive.
    EXPECT_EQ(create_and_load(CTRL_FLOAT_CLASS_ID, Class_ID(1, 2), two.data(), two.size(), plugins()), nullptr);
    // 65 parts is a count the sum's Load refuses, and create_and_load then returns null.
    const std::vector<BYTE> tooMany = sum_data(65);
    EXPECT_EQ(create_and_load(CTRL_FLOAT_CLASS_ID, sumClass, tooMany.data(), tooMany.size(), plugins()), nullptr);
}

TEST_F(ObjectFiles, DamagedGraphsAreRefusedWhole) {
    // A valid object with no data and no references, so each case fails only on the part it
    // damages.
    const SavedObject part{CTRL_FLOAT_CLASS_ID, LINEAR_FLOAT_CLASS_ID, {}, {}};
    struct Case {
        const char* name;
        std::vector<SavedObject> objects;
    };
    // Each case damages one thing. "negative index" adds a second object so only the sign is
    // wrong, and "reference its slot refuses" puts a point3 controller into a float sum's second
    // slot.
    const Case cases[] = {
        {"no objects", {}},
        {"unknown class", {{CTRL_FLOAT_CLASS_ID, Class_ID(9, 9), {}, {}}}},
        {"not a reference target class", {{UTILITY_CLASS_ID, sumClass, {}, {}}}},
        {"index beyond the objects", {{CTRL_FLOAT_CLASS_ID, sumClass, sum_data(1), {1}}}},
        {"negative index", {{CTRL_FLOAT_CLASS_ID, sumClass, sum_data(1), {-2}}, part}},
        {"cycle", {{CTRL_FLOAT_CLASS_ID, sumClass, sum_data(1), {1}}, {CTRL_FLOAT_CLASS_ID, sumClass, sum_data(1), {0}}}},
        {"self reference", {{CTRL_FLOAT_CLASS_ID, sumClass, sum_data(1), {0}}}},
        {"object data its class refuses", {{CTRL_FLOAT_CLASS_ID, sumClass, sum_data(-1), {}}}},
        {"damaged object data", {{CTRL_FLOAT_CLASS_ID, sumClass, {0x10, 0, 9, 0, 0, 0, 1}, {}}}},
        {"attribute that is no custom attribute",
         {{CTRL_FLOAT_CLASS_ID, sumClass, sum_data(0), {}, {1}, true}, part}},
        {"reference its slot refuses",
         {{CTRL_FLOAT_CLASS_ID, sumClass, sum_data(2), {1, 2}}, part,
          {CTRL_POINT3_CLASS_ID, BEZIER_POINT3_CLASS_ID, {}, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is written and loaded from scratch, and SCOPED_TRACE names the case in any
        // failure.
        const LoadedObject loaded = load_object(write(c.objects), plugins());
        EXPECT_EQ(loaded.result, IO_ERROR);
        // Refusal is whole: no partial root comes back.
        EXPECT_EQ(loaded.root, nullptr);
    }

    // Every cut of a good file, and an index list of odd length, is refused too.
    auto* sum = static_cast<Control*>(plugins().create_object(CTRL_FLOAT_CLASS_ID, sumClass));
    // The attribute gives the good file a 0x4014 chunk, so some cuts fall inside it too.
    sum->AllocCustAttribContainer();
    sum->GetCustAttribContainer()->AppendCustAttrib(
        static_cast<CustAttrib*>(plugins().create_object(CUST_ATTRIB_CLASS_ID, noteClass)));
    const std::vector<BYTE> good = save_object(sum);
    // Deleted before the loop, since only its bytes are needed.
    sum->DeleteThis();
    // Every strict prefix, from empty up to one byte short.
    for (std::size_t size = 0; size < good.size(); ++size) {
        const std::vector<BYTE> cut(good.begin(), good.begin() + size);
        const LoadedObject loaded = load_object(cut, plugins());
        EXPECT_EQ(loaded.result, IO_ERROR) << "cut at " << size;
        EXPECT_EQ(loaded.root, nullptr);
    }
    // A file whose 0x4013 chunk holds three bytes, not a multiple of four, and which has no 0x4012
    // chunk.
    ISave odd;
    ULONG n = 0;
    odd.BeginChunk(0x4010);
    odd.BeginChunk(0x4011);
    const ULONG words[3] = {CTRL_FLOAT_CLASS_ID, sumClass.PartA(), sumClass.PartB()};
    odd.Write(words, sizeof words, &n);
    odd.EndChunk();
    odd.BeginChunk(0x4013);
    odd.Write("\xff\xff\xff", 3, &n);
    odd.EndChunk();
    odd.EndChunk();
    EXPECT_EQ(load_object(odd.bytes(), plugins()).result, IO_ERROR);
}

}  // namespace
