// A parallel read takes a mesh list straight from its text when it is written in the plain way; any other text
// is left to the parser's events. Either way the tree is the one the read in sequence and the parser of record
// give, and a list the events refuse is refused.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "../json_tree_text.h"
#include "../test_folder.h"
#include "json_bulk.h"
#include "json_tree.h"

using uvkhost::BulkKind;
using uvkhost::BulkReader;
using uvkhost::JsonTree;
using uvkhost::testing::tree_text;

namespace {

// A refused text gives a null tree rather than an exception, which the test below compares against
// the case's "taken". Only a failed open throws.
std::unique_ptr<JsonTree> read_file(const std::string& path, bool inParallel) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path);
    // The parallel read and the read in sequence take different option triples; the test only
    // needs both reads to give the same tree.
    std::unique_ptr<JsonTree> tree = inParallel ? JsonTree::read_in_parallel(fd, {0, 2, 2})
                                                : JsonTree::read_plain(fd, {SIZE_MAX, 1, 1});
    ::close(fd);
    return tree;
}

// A list in mesh items, between two items of the plain form.
std::string scene_with(BulkKind kind, const std::string& list) {
    // The kind chooses the place of the list: a mesh's verts, its faces, or the faces of its first
    // map. The list sits between two plain items, so a read must resume correctly after it.
    const std::string mesh = kind == BulkKind::points       ? R"({"id": "m", "verts": )" + list + "}"
                             : kind == BulkKind::mesh_faces ? R"({"id": "m", "faces": )" + list + "}"
                                                            : R"({"id": "m", "maps": [{"faces": )" + list + "}]}";
    const std::string plain = R"({"id": "p", "verts": [[1, 2, 3]], "faces": [{"verts": [0, 0, 0]}]})";
    return "{\"objects\": [\n" + plain + ",\n" + mesh + ",\n" + plain + "]}";
}

// read_whole must consume exactly the plain forms and nothing else. The sequence read, the
// parallel read and, for taken lists, parse_of_record must all give one tree. A leading zero in an
// exponent (1e038), too many digits or a comment leaves a list to the events. A value beyond
// float, a wrong count or a wrong type is refused by every read.
TEST(MeshListText, ReadWholeOrLeftToTheEventsWithTheTreeOfTheReadInSequence) {
    const struct {
        BulkKind kind;
        std::string list;
        // The fast read must consume exactly the list's text.
        bool readWhole;  // straight from the text
        // This is false when the read in sequence gives no tree, and then the parallel read must
        // give none either.
        bool taken;      // by the fast read at all
    } cases[] = {
        {BulkKind::points, "[]", true, true},
        {BulkKind::points, "[ \n ]", true, true},
        {BulkKind::points, "[[1, 2, 3]]", true, true},
        {BulkKind::points, "[\n\t[-0, 1e5 ,\r\n-2.5E-3 ] , [0.1,0.2,0.3] ]", true, true},
        {BulkKind::points, "[[1e+38, -3.4028234e38, 1E-3]]", true, true},
        {BulkKind::points, "[[1e-99, 0.000001e-0005, 7]]", true, true},
        {BulkKind::points, "[[1234567890123456789, 0, 0]]", true, true},
        // Left to the events, which take them.
        {BulkKind::points, "[[12345678901234567890123, 0, 0]]", false, true},
        {BulkKind::points, "[[1e038, 0, 0]]", false, true},
        {BulkKind::points, "[[1, /* x */ 2, 3]]", false, true},
        {BulkKind::points, "[[1, 2, 3] // the end\n]", false, true},
        // Refused either way.
        {BulkKind::points, "[[3.5e38, 0, 0]]", false, false},
        {BulkKind::points, "[[1e99, 0, 0]]", false, false},
        {BulkKind::points, "[[1e400, 0, 0]]", false, false},
        {BulkKind::points, "[[1e-400, 0, 0]]", false, false},
        {BulkKind::points, "[[1, 2]]", false, false},
        {BulkKind::points, "[[1, 2, 3, 4]]", false, false},
        {BulkKind::points, "[[1, 2, \"3\"]]", false, false},
        {BulkKind::points, "[[1, 2, 3], null]", false, false},
        {BulkKind::points, "[1, 2, 3]", false, false},
        // Faults of the syntax, which the parser of record names.
        {BulkKind::points, "[[0123, 0, 0]]", false, false},
        {BulkKind::points, "[[1., 0, 0]]", false, false},
        {BulkKind::points, "[[1e, 0, 0]]", false, false},
        {BulkKind::points, "[[-, 0, 0]]", false, false},
        {BulkKind::points, "[[+1, 0, 0]]", false, false},
        {BulkKind::points, "[[1 2, 0]]", false, false},
        {BulkKind::points, "[[1, 2, 3],]", false, false},
        {BulkKind::points, "[[1, 2, 3]", false, false},

        {BulkKind::mesh_faces, "[{\"verts\": [0, 1, 2]}]", true, true},
        {BulkKind::mesh_faces,
         "[{\"materialId\": 65535, \"verts\": [4294967295, 0, -0], \"smoothing\": 4294967295},"
         " {\"smoothing\": 0, \"verts\": [3, 4, 5]}]",
         true, true},
        {BulkKind::mesh_faces, "[{\"\\u0076erts\": [0, 1, 2]}]", false, true},
        {BulkKind::mesh_faces, "[{\"verts\": [0, 1, 2], \"materialId\": 65536}]", false, false},
        {BulkKind::mesh_faces, "[{\"verts\": [0, 1, 4294967296]}]", false, false},
        {BulkKind::mesh_faces, "[{\"verts\": [0, 1, 2], \"smoothing\": -1}]", false, false},
        {BulkKind::mesh_faces, "[{\"verts\": [0, 1.0, 2]}]", false, false},
        {BulkKind::mesh_faces, "[{\"verts\": [0, 1, 2], \"verts\": [0, 1, 2]}]", false, false},
        {BulkKind::mesh_faces, "[{\"verts\": [0, 1, 2], \"smooth\": 1}]", false, false},
        {BulkKind::mesh_faces, "[{\"smoothing\": 1}]", false, false},
        {BulkKind::mesh_faces, "[{}]", false, false},
        {BulkKind::mesh_faces, "[[0, 1, 2]]", false, false},

        {BulkKind::map_faces, "[[0, 1, 2], [3, 4, 5]]", true, true},
        {BulkKind::map_faces, "[[0, 1]]", false, false},
        {BulkKind::map_faces, "[{\"verts\": [0, 1, 2]}]", false, false},
    };
    const TestFolder folder;
    for (const auto& c : cases) {
        BulkReader reader;
        reader.start(c.kind);
        // ",\n{}" follows the list, as more of a file would, so read_whole must stop at the list's
        // own closing bracket. For example, "[[1, 2, 3]]" must return 11. A return of 0 means the
        // list is left to the events.
        EXPECT_EQ(reader.read_whole(c.list + ",\n{}"), c.readWhole ? c.list.size() : 0) << c.list;
        if (!c.readWhole) {
            // A list read_whole declines must leave the reader as start left it, so the events can
            // build the list from nothing.
            EXPECT_TRUE(reader.just_started()) << c.list;  // nothing is kept of a list left to the events
        }

        const std::string text = scene_with(c.kind, c.list);
        const std::string path = folder.write("scene.json", text);
        // The read in sequence is the reference tree. tree_text of a null tree is "(no tree)", so
        // this check also gives whether the list was taken at all.
        const std::string expected = tree_text(read_file(path, false).get());
        EXPECT_EQ(expected != "(no tree)", c.taken) << c.list;
        if (c.taken) {
            EXPECT_EQ(tree_text(JsonTree::parse_of_record(text, true).get()), expected) << c.list;
        }
        // The parallel read must give a tree exactly when the read in sequence does, and then the
        // same tree, value for value.
        const std::unique_ptr<JsonTree> parallel = read_file(path, true);
        EXPECT_EQ(parallel != nullptr, c.taken) << c.list;
        if (parallel) {
            EXPECT_EQ(tree_text(parallel.get()), expected) << c.list;
        }
    }
}

}  // namespace
