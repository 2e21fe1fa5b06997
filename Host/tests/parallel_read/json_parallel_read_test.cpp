// A large scene file's "objects" items are read on several threads; the tree is the one the read in sequence,
// the parser of a whole text and the parser of record alone give, value for value, and a text the parallel read
// does not take is read in sequence with the same outcome.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "../json_tree_text.h"
#include "../scene_outcome.h"
#include "../test_folder.h"
#include "host.h"
#include "json_tree.h"
#include "scene_file.h"

using uvkhost::JsonTree;
using uvkhost::testing::scene_outcome;
using uvkhost::testing::tree_text;
using namespace std::string_literals;

namespace {

// Reads in sequence only.
const JsonTree::ParallelReading inSequence{SIZE_MAX, 1, 1};
// Small texts in many chunks.
const JsonTree::ParallelReading manyChunks{0, 4, 4};

// Holds a scene text in a file in its own test folder, so each read below goes through a real file
// descriptor instead of a string in memory.
class ScratchFile {
public:
    // path_ is built by folder_.write, which works only because folder_ is declared before path_
    // and so is constructed first; swapping the two fields would call write on a folder not yet
    // made.
    explicit ScratchFile(const std::string& text) : path_(folder_.write("scene.json", text)) {}

    // Opens a fresh descriptor for every read and closes it when the callable returns, so reads of
    // the same file never share a file offset and each one starts at byte 0.
    template <class Read>
    std::unique_ptr<JsonTree> read(Read read) const {
        const int fd = ::open(path_.c_str(), O_RDONLY);
        // A negative descriptor means open failed; the path goes into the message so the failing
        // case can be found.
        if (fd < 0)
            throw std::runtime_error("cannot open " + path_);
        std::unique_ptr<JsonTree> tree = read(fd);
        ::close(fd);
        return tree;
    }
    // Gives null when the parallel read does not take the text; the second test relies on that to
    // tell taken texts from the others.
    std::unique_ptr<JsonTree> in_parallel(const JsonTree::ParallelReading& how) const {
        return read([&](int fd) { return JsonTree::read_in_parallel(fd, how); });
    }
    // The read in sequence; under inSequence its tree is the reference that every other read of
    // the same text is compared with.
    std::unique_ptr<JsonTree> plain(const JsonTree::ParallelReading& how) const {
        return read([&](int fd) { return JsonTree::read_plain(fd, how); });
    }
    const std::string& path() const { return path_; }

private:
    const TestFolder folder_;
    const std::string path_;
};

// True only when the parser of record returns; a SceneFileError counts as a refusal, and any other
// exception goes on to the test and fails it.
bool record_takes(std::string_view text) {
    try {
        JsonTree::parse_of_record(text);
        return true;
    } catch (const uvkhost::SceneFileError&) {
        return false;
    }
}

// Chooses what goes between the list's items and between a mesh's fields: lines and crlf differ
// only in the line ending, while indented also breaks each item over several lines.
enum class Layout { lines, crlf, indented };

// A scene of `count` meshes with every kind of long list and a node for each; `item(i, text)` may change the
// text of mesh i.
template <class Item>
std::string scene_text(int count, Layout layout, Item item) {
    // The separator goes before each item, so every item starts on a line of its own; items all on
    // one line are a case the parallel read turns away.
    const std::string separator = layout == Layout::lines ? "\n" : layout == Layout::crlf ? "\r\n" : "\n  ";
    const std::string inner = layout == Layout::indented ? "\n    " : " ";
    std::string objects, nodes;
    // Mesh m gets the id "m<m>", 12 vertices, 10 faces and one map channel; with m = 2, vertex 1
    // is [3.25, 2, -1e-3].
    for (int m = 0; m < count; ++m) {
        const std::string id = "m" + std::to_string(m);
        std::string verts, faces, uvFaces;
        for (int v = 0; v < 12; ++v)
            verts += (v ? ", [" : "[") + std::to_string(v + m) + ".25, " + std::to_string(m) + ", -1e-3]";
        // Face f uses vertices 0, 1 and f + 2, so f = 9 reaches vertex 11, the last of the 12; the
        // material id cycles through 0, 1 and 2 with m.
        for (int f = 0; f < 10; ++f) {
            faces += std::string(f ? ", " : "") + R"({"verts": [0, 1, )" + std::to_string(f + 2) +
                     R"(], "smoothing": )" + std::to_string(f) + R"(, "materialId": )" + std::to_string(m % 3) + "}";
            uvFaces += f ? ", [0, 0, 0]" : "[0, 0, 0]";
        }
        std::string text = R"({"id": ")" + id + R"(", "type": "mesh",)" + inner + R"("verts": [)" + verts + "]," +
                           inner + R"("faces": [)" + faces + "]," + inner +
                           R"("maps": [{"channel": 1, "verts": [[0, 0, 0]], "faces": [)" + uvFaces + "]}]}";
        // Lets a caller swap one item's text after the default is built and before it is joined,
        // as broken() does for the middle mesh.
        item(m, text);
        // A comma goes before every item but the first, so the list stays well formed whatever
        // text item() left.
        objects += (m ? "," : "") + separator + text;
        // One node per mesh, named n<m> and pointing at its mesh by id, with an identity rotation
        // and a zero offset.
        nodes += (m ? ", " : "") + std::string(R"({"name": "n)") + std::to_string(m) + R"(", "object": ")" + id +
                 R"(", "transform": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [0, 0, 0]]})";
    }
    // The text opens with a line comment, so every reader under test must skip comments; "objects"
    // comes after "materials" and before "nodes".
    return "// generated\n{\"materials\": [{\"name\": \"Rock\"}],\n\"objects\": [" + objects + "\n],\n\"nodes\": [" +
           nodes + "]}\n";
}

std::string scene_text(int count, Layout layout = Layout::lines) {
    return scene_text(count, layout, [](int, std::string&) {});
}

// A node added at the end of a scene text's last list of nodes (not empty), with children nested to the nesting
// bound and a transform on the deepest one, whose rows pass the bound.
std::string with_deep_node(std::string text) {
    // The depth adds up like this: the root and the nodes list are levels 1 and 2, the 4998
    // node-and-children pairs bring it to 9998, the innermost node is 9999, its transform 10000
    // and each row 10001. That is one past the 10000 named in the expected fault text.
    std::string node;
    for (int level = 1; level < 4999; ++level)
        node += "{\"name\": \"n\", \"children\": [";
    node += "{\"name\": \"n\", \"transform\": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [0, 0, 0]]}";
    for (int level = 1; level < 4999; ++level)
        node += "]}";
    // The last "]}" closes both the nodes list and the root in each text this function gets, so
    // the new node lands after the list's last entry.
    return text.insert(text.rfind("]}"), ", " + node);
}

// Each text is read in sequence, parsed from memory and read in parallel under four settings;
// every parallel tree must equal the one read in sequence.
TEST(JsonParallelRead, GivesTheTreeOfTheReadInSequenceForEveryCountOfThreadsAndChunks) {
    const struct {
        Layout layout;
        int meshes;
    } texts[] = {{Layout::lines, 200}, {Layout::crlf, 30}, {Layout::indented, 60}, {Layout::lines, 1}};
    // All four settings share the zero first field of manyChunks, so even these small texts are
    // split; the other two fields go from 1 up to 16.
    const JsonTree::ParallelReading settings[] = {{0, 1, 1}, {0, 2, 3}, {0, 8, 8}, {0, 16, 16}};
    for (const auto& t : texts) {
        const std::string text = scene_text(t.meshes, t.layout);
        const ScratchFile file(text);
        const std::string expected = tree_text(file.plain(inSequence).get());
        // The reference must be a real tree; if both reads failed, equal texts would prove
        // nothing.
        ASSERT_NE(expected, "(no tree)");
        // The tree built straight from the string must match the file read too, so any difference
        // found below can only come from the parallel read.
        ASSERT_EQ(expected, tree_text(std::make_unique<JsonTree>(text).get()));
        for (const JsonTree::ParallelReading& how : settings) {
            const std::unique_ptr<JsonTree> tree = file.in_parallel(how);
            // Stops the test at the first refusal, since every text here has the form the parallel
            // read takes.
            ASSERT_TRUE(tree) << t.meshes << " meshes, " << how.threads << " threads";
            EXPECT_TRUE(tree_text(tree.get()) == expected) << t.meshes << " meshes, " << how.threads << " threads";
        }
    }
}

TEST(JsonParallelRead, TextsOfOtherFormsAreReadInSequenceWithTheSameOutcome) {
    // Two items, each after a line break and the second after a comma, which is the form the
    // parallel read splits on.
    const std::string two =
        "\n{\"id\": \"a\", \"verts\": [[1, 2, 3]]},\n{\"id\": \"b\", \"faces\": [{\"verts\": [0, 1, 2]}]}";
    std::string deep = "\n{\"id\": \"a\"},\n{\"id\": \"deep\", \"x\": ";
    // The root, the list and the item hold three levels; these arrays bring the text to the bound exactly.
    deep += std::string(uvkhost::max_json_depth - 3, '[') + std::string(uvkhost::max_json_depth - 3, ']') + "},";
    deep += "\n{\"id\": \"c\"}";
    // One extra '[' before the first '[' and one extra ']' before the first ']' keep the text
    // balanced but put it one level past the bound.
    std::string tooDeep = deep;
    tooDeep.insert(tooDeep.find('['), "[");
    tooDeep.insert(tooDeep.find(']'), "]");

    const struct {
        const char* name;
        std::string text;
        bool taken;  // by the parallel read
        bool valid;  // taken by the parser of record
    } cases[] = {
        {"two items", "{\"objects\": [" + two + "]}", true, true},
        {"a byte-order mark", "\xEF\xBB\xBF{\"objects\": [" + two + "]}", true, true},
        {"the list last in the file, spaces after it", "{\"nodes\": [],\n\"objects\": [" + two + "]}  \n", true, true},
        {"a second \"objects\" field after the list", "{\"objects\": [" + two + "],\n\"objects\": [" + two + "]}",
         true, true},
        {"\"objects\" mentioned in a text before the list",
         "{\"note\": \"\\\"objects\\\": [\", \"objects\": [" + two + "]}", true, true},
        {"nested as deep as allowed in an item", "{\"objects\": [" + deep + "]}", true, true},
        {"nested deeper than allowed in an item", "{\"objects\": [" + tooDeep + "]}", false, false},
        {"a cut inside a block comment", "{\"objects\": [\n{\"id\": \"a\"} /* ,\n{ */,\n{\"id\": \"b\"}]}", false,
         true},
        {"a cut inside a line comment", "{\"objects\": [\n{\"id\": \"a\"}, // and,\n{\"id\": \"b\"}]}", false, true},
        {"a cut inside an item", "{\"objects\": [\n{\"id\": \"a\", \"x\": [\n{\"y\": 1},\n{\"y\": 2}]},\n{}]}", false,
         true},
        {"\"objects\" first met deeper", "{\"meta\": {\"objects\": [" + two + "]}, \"objects\": [" + two + "]}",
         false, true},
        {"\"objects\" first met in a comment", "// \"objects\": [\n{\"objects\": [" + two + "]}", false, true},
        {"\"objects\" first met as a text", "{\"names\": [\"objects\"], \"objects\": [" + two + "]}", false, true},
        {"\"objects\" not a list", "{\"objects\": {\"a\": [" + two + "]}}", false, true},
        {"the root a list", "[{\"objects\": [" + two + "]}]", false, true},
        {"an empty list", "{\"objects\": [\n], \"nodes\": []}", false, true},
        {"items on one line", "{\"objects\": [{\"id\": \"a\"}, {\"id\": \"b\"}]}", false, true},
        {"items not objects", "{\"objects\": [\n1,\n{}]}", false, true},
        {"a fault in a middle item", "{\"objects\": [" + two + ",\n{\"id\": \"x\" \"y\"}," + two + "]}", false, false},
        {"a fault after the list", "{\"objects\": [" + two + "], \"nodes\": [}", false, false},
        {"the text ends in the list", "{\"objects\": [" + two, false, false},
        {"the text ends in the list's last item", "{\"objects\": [" + two + ",\n{\"id\": ", false, false},
        {"a NUL byte before the list", "{\"a\": \"\0\", \"objects\": ["s + two + "]}", false, false},
        {"a NUL byte in an item", "{\"objects\": [" + two + ",\n{\"id\": \"" + std::string(1, '\0') + "\"}]}",
         false, false},
        {"a NUL byte after the value", "{\"objects\": [" + two + "]}" + std::string(1, '\0'), false, false},
        {"a mesh list not of the plain form", "{\"objects\": [" + two + ",\n{\"verts\": [[\"0x1\", 0, 0]]}]}",
         false, true},
        {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF{\"objects\": [" + two + "]}", false, false},
        {"a lone surrogate in an item", "{\"objects\": [" + two + ",\n{\"id\": \"\\ud800\"}]}", false, false},
        {"a lone low surrogate in an item", "{\"objects\": [" + two + ",\n{\"id\": \"\\udc00\"}]}", false, false},
        {"invalid UTF-8 in an item", "{\"objects\": [" + two + ",\n{\"id\": \"\xF5\x80\x80\x80\"}]}", false, false},
        {"a transform nested too deep after the list", with_deep_node("{\"objects\": [" + two + "], \"nodes\": [{}]}"),
         false, false},
    };
    // For each case the loop checks three things: whether the parallel read takes the text,
    // whether every other reader reaches the outcome of the read in sequence, and whether the
    // parser of record accepts it.
    for (const auto& c : cases) {
        const ScratchFile file(c.text);
        const std::string expected = tree_text(file.plain(inSequence).get());
        // Only whether the text is taken is checked here; the tree itself is compared below
        // through the plain read under the same settings.
        EXPECT_EQ(file.in_parallel(manyChunks) != nullptr, c.taken) << c.name;
        if (c.taken) {
            // A text the parallel read takes must also give a tree when read in sequence.
            EXPECT_NE(expected, "(no tree)") << c.name;
        }
        // The plain read under manyChunks must give the same outcome as under inSequence, whether
        // a tree or none.
        EXPECT_TRUE(tree_text(file.plain(manyChunks).get()) == expected) << c.name;
        // Only one mark is stripped, so the case with two marks keeps one and the parser of record
        // refuses it.
        std::string_view text = c.text;
        if (text.starts_with("\xEF\xBB\xBF"))  // which the file reader skips
            text.remove_prefix(3);
        // The string readers are compared only when the file gave a tree; their faults are judged
        // by record_takes alone.
        if (expected != "(no tree)") {
            EXPECT_TRUE(tree_text(std::make_unique<JsonTree>(text).get()) == expected) << c.name;
            EXPECT_TRUE(tree_text(JsonTree::parse_of_record(text, true).get()) == expected) << c.name;
        }
        // valid can be true while taken is false: the parallel read turning a text away does not
        // make the text invalid.
        EXPECT_EQ(record_takes(text), c.valid) << c.name;
    }
}

// A 5000-mesh scene, valid or else broken in its middle item or after its list, must load from a
// file exactly as its text parses from memory.
TEST(JsonParallelRead, ALargeSceneFileLoadsAsItsTextDoes) {
    const int meshes = 5000;  // some 5 MiB, more than the usual least size of a parallel read
    // Replaces the text of mesh meshes / 2, which is 2500, so the faults below point at
    // $.objects[2500].
    const auto broken = [&](std::string middle) {
        return scene_text(meshes, Layout::lines, [&](int m, std::string& text) {
            if (m == meshes / 2)
                text = middle;
        });
    };
    // The deep node is appended after the 5000 mesh nodes n0 to n4999, so its index is 5000; 4998
    // steps through children lead to the node that holds the transform.
    std::string deepNodeFault = "fault: $.nodes[5000]";
    for (int level = 1; level < 4999; ++level)
        deepNodeFault += ".children[0]";
    deepNodeFault += ".transform[0]: nested deeper than 10000 levels";
    const struct {
        const char* name;
        std::string text;
        std::string fault;  // the start of the fault's text, or nothing
    } cases[] = {
        {"valid", scene_text(meshes), ""},
        {"a syntax fault in a middle item", broken("{\"id\": \"x\", \"verts\": [[0, 0 0]]}"),
         "fault: $: not valid JSON: "},
        {"a value fault in a middle item", broken("{\"id\": \"x\", \"type\": \"mesh\", \"verts\": [[0, 0, true]]}"),
         "fault: $.objects[2500].verts[0][2]:"},
        {"a lone surrogate in a middle item", broken("{\"id\": \"x\\ud800\", \"type\": \"mesh\"}"),
         "fault: $.objects[2500].id: an unpaired surrogate escape in the text"},
        {"a lone low surrogate in a middle item", broken("{\"id\": \"x\\udc00\", \"type\": \"mesh\"}"),
         "fault: $.objects[2500].id: an unpaired surrogate escape in the text"},
        {"invalid UTF-8 in a middle item", broken("{\"id\": \"x\xC0\xAF\", \"type\": \"mesh\"}"),
         "fault: $.objects[2500].id: invalid UTF-8 in the text"},
        {"a transform nested too deep after the list", with_deep_node(scene_text(meshes)), deepNodeFault},
    };
    for (const auto& c : cases) {
        // Each text must be larger than the usual minimum size, so the file is big enough for the
        // usual settings to read it in parallel.
        ASSERT_GT(c.text.size(), JsonTree::usual_parallel_reading().minimumSize) << c.name;
        const ScratchFile file(c.text);
        // scene_outcome turns a load into a text, whether it gives a scene or a fault, so the two
        // ways in can be compared as strings.
        const std::string fromFile =
            scene_outcome([&] { return uvkhost::read_scene_file(file.path(), hoststub::PluginManager()); });
        EXPECT_TRUE(fromFile == scene_outcome([&] { return uvkhost::parse_scene(c.text); })) << c.name;
        // A syntax fault is reported at $ and not at the item, while value, text and depth faults
        // carry the full path.
        if (!c.fault.empty())
            EXPECT_EQ(fromFile.substr(0, c.fault.size()), c.fault) << c.name;
        else
            EXPECT_EQ(std::count(fromFile.begin(), fromFile.end(), '\n'), meshes) << c.name;
    }
}

// The calling thread's processors set to the first `count` of those it may run on, while the object lives.
class AllowedProcessors {
public:
    // Saves the thread's current set of processors, then keeps the lowest-numbered allowed ones up
    // to count; when count is above the allowed number, all of them are kept. The constructor
    // throws if the set cannot be read or applied.
    explicit AllowedProcessors(std::size_t count) {
        if (::sched_getaffinity(0, sizeof before_, &before_) != 0)
            throw std::runtime_error("cannot read the processors");
        cpu_set_t set;
        CPU_ZERO(&set);
        // Walks processor numbers upward and stops once the new set holds count of them.
        for (int cpu = 0; cpu < CPU_SETSIZE && std::size_t(CPU_COUNT(&set)) < count; ++cpu)
            if (CPU_ISSET(cpu, &before_))
                CPU_SET(cpu, &set);
        if (::sched_setaffinity(0, sizeof set, &set) != 0)
            throw std::runtime_error("cannot set the processors");
    }
    // Puts the saved set back; a failure here is ignored.
    ~AllowedProcessors() { ::sched_setaffinity(0, sizeof before_, &before_); }
    // The object cannot be copied, so the saved set is restored only once.
    AllowedProcessors(const AllowedProcessors&) = delete;
    AllowedProcessors& operator=(const AllowedProcessors&) = delete;

private:
    cpu_set_t before_;
};

// The usual setting must use as many threads as there are processors the thread may run on, but no
// more than 8; 1, 3 and all allowed processors are tried.
TEST(JsonParallelRead, ThreadsAreAsManyAsTheProcessorsTheProgramMayRunOn) {
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const std::size_t all = std::size_t(CPU_COUNT(&allowed));
    for (const std::size_t count : {std::size_t(1), std::size_t(3), all}) {
        // A count above the allowed number, such as 3 on a machine that allows 2, cannot be set
        // and is skipped.
        if (count > all)
            continue;
        // The restriction lasts one pass of the loop and is undone before the next count is set.
        const AllowedProcessors restricted(count);
        EXPECT_EQ(JsonTree::usual_parallel_reading().threads, std::min<std::size_t>(count, 8)) << count;
    }
}

}  // namespace
