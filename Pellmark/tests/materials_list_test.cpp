/*
 * Tests for the material library loader: how getMaterialsList reads the Lua "materials" table into
 * MaterialDesc entries, how findMaterial and mapLegacyMaterialName resolve names, and how load
 * failures are reported. Several tests run the real Lua interpreter through runRealLua to get the
 * expected key order or to check that the produced texts parse. Failures show one message box,
 * read back through boxes(). A failed load is remembered until clearMaterialsList, while an empty
 * library is read again at its next use.
 */
#include "materials_list.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "pellmark_fixture.h"
#include "win32/message_box.h"

namespace {

using MaterialsList = PellmarkTest;

std::vector<std::string> names(const std::vector<MaterialDesc>& list) {
    std::vector<std::string> out;
    for (const MaterialDesc& desc : list)
        out.push_back(desc.name);
    return out;
}

// Splits on '\n' only, so lines of CRLF text keep their trailing '\r'.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Throws when no entry uses the shader, which makes the calling test fail instead of reading a bad
// reference.
const MaterialDesc& byShader(const std::vector<MaterialDesc>& list, const std::string& shader) {
    for (const MaterialDesc& desc : list)
        if (desc.shaderName == shader)
            return desc;
    throw std::runtime_error("no material with shader " + shader);
}

// The list follows the interpreter's own traversal of "materials"; "metal" is listed as "default" and the number
// key is left out.
TEST_F(MaterialsList, FollowsTheTraversalOrderOfTheRealInterpreter) {
    useLibrary();
    std::vector<std::string> expected;
    // pairs() here gives the interpreter's own order, which the loader must match. The number key
    // "1" is not listed, and "metal" is renamed "default" by the legacy mapping.
    for (const std::string& key : lines(runRealLua("dofile([[" + config.posix("cfg/materials.lua") +
                                                   "]]) for k in pairs(materials) do print(k) end")))
        if (key != "1")
            expected.push_back(key == "metal" ? "default" : key);
    ASSERT_EQ(expected.size(), 6u);
    EXPECT_EQ(names(getMaterialsList()), expected);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(MaterialsList, ReadsEachFieldIntoTheDescription) {
    useLibrary();
    const std::vector<MaterialDesc>& list = getMaterialsList();
    ASSERT_EQ(list.size(), 6u);

    const MaterialDesc& standard = byShader(list, "standard");
    EXPECT_EQ(standard.name, "default");
    ASSERT_EQ(standard.textures.size(), 3u);  // "bump" lacks a channel, "broken" is no table
    std::map<std::string, TextureUniform> textures;
    for (const TextureUniform& t : standard.textures)
        textures[t.name] = t;
    EXPECT_EQ(textures["diffuse"].tex, "diffuse.dds");
    EXPECT_EQ(textures["diffuse"].channel, 1u);
    EXPECT_EQ(textures["diffuse"].uniforms, "");
    EXPECT_EQ(textures["detail"].uniforms, "scale=4;\r\n");
    // The texture map is keyed by the whole slot name, so "detail.2" is its own entry and not a
    // sub-field of "detail".
    EXPECT_EQ(textures["detail.2"].tex, "detail2.dds");  // a dot in a slot's name is part of the name
    EXPECT_EQ(standard.opacityMode, 2u);
    EXPECT_EQ(standard.shadowCaster, 1);
    EXPECT_EQ(standard.onlyShadowCaster, 0);
    EXPECT_EQ(standard.normals, 1);
    EXPECT_TRUE(standard.allowedNodes.empty());
    EXPECT_TRUE(standard.allowedObjects.empty());

    const MaterialDesc& building = byShader(list, "building");
    EXPECT_EQ(building.name, "building");
    EXPECT_EQ(building.opacityMode, 1u);
    EXPECT_EQ(building.normals, 0);
    EXPECT_EQ(building.depthBias, 1);
    EXPECT_EQ(building.shadowCaster, 0);
    EXPECT_EQ(building.onlyShadowCaster, 1);
    EXPECT_EQ(building.allowedNodes, (std::set<std::string>{"model::RenderNode", "model::SkinNode"}));
    EXPECT_EQ(building.allowedObjects, (std::set<std::int32_t>{0, 2}));
    EXPECT_EQ(building.defaultUniforms, "");
    EXPECT_EQ(building.userDefines, "");

    // A second entry also ends up named "default", which is why findMaterial promises only the
    // first one.
    EXPECT_EQ(byShader(list, "legacy").name, "default");

    const MaterialDesc& glass = byShader(list, "7");
    EXPECT_EQ(glass.opacityMode, 3u);
    EXPECT_EQ(glass.normals, 0);
    EXPECT_EQ(glass.allowedObjects, (std::set<std::int32_t>{0}));  // the list ends at the number
    EXPECT_EQ(glass.allowedNodes, (std::set<std::string>{"model::RenderNode"}));

    const MaterialDesc& derived = byShader(list, "inherited");  // through the entry's __index
    EXPECT_EQ(derived.opacityMode, 0u);

    const MaterialDesc& odd = byShader(list, "");
    EXPECT_EQ(odd.name, "odd");
    EXPECT_TRUE(odd.textures.empty());
    EXPECT_EQ(odd.defaultUniforms, "");
    EXPECT_EQ(odd.userDefines, "");
    EXPECT_EQ(odd.opacityMode, 0u);
    EXPECT_EQ(odd.shadowCaster, 1);
    EXPECT_TRUE(odd.allowedNodes.empty());
}

// The exporter reads the texts as Lua: the uniforms inside one table constructor, the user defines as statements.
TEST_F(MaterialsList, TextFormsReadBackInTheRealInterpreter) {
    useLibrary();
    const MaterialDesc* standard = findMaterial("default");
    ASSERT_TRUE(standard);
    ASSERT_EQ(standard->shaderName, "standard");
    EXPECT_EQ(lines(standard->defaultUniforms).size(), 3u);  // the boolean is skipped
    // Each uniform line ends in CRLF, and lines() leaves the '\r' in place.
    for (const std::string& line : lines(standard->defaultUniforms))
        EXPECT_EQ(line.back(), '\r');
    // Wrapped in braces the text is a table constructor. p.tint[3] reads 0.25 from an array value,
    // and #p being 0 shows that no positional fields were written.
    EXPECT_EQ(runRealLua("p={" + standard->defaultUniforms + "}; print(p.gloss, p.tint[3], p.list, #p)"),
              "0.5\t0.25\t1\t0\n");
    // Lines without ';' would not parse.
    EXPECT_NE(runRealLua("p={a=1\r\nb=2\r\n};").find("'}' expected"), std::string::npos);

    // The defines run as statements, so every global they set is readable; skip prints nil.
    EXPECT_EQ(runRealLua(standard->userDefines + "\nio.write(layer, '|', weight, '|', tostring(skip), '|', note)"),
              "ground|1|nil|say \"hi\" \\ twice\n");
}

TEST_F(MaterialsList, FindMaterialGivesTheFirstDescriptionOfAName) {
    useLibrary();
    const MaterialDesc* found = findMaterial("default");
    ASSERT_TRUE(found);
    // found must be the address of the first "default" entry in the list, not a copy of it.
    for (const MaterialDesc& desc : getMaterialsList()) {
        if (desc.name == "default") {
            EXPECT_EQ(found, &desc);
            break;
        }
    }
    EXPECT_TRUE(findMaterial("building"));
    // Lookup is exact: a legacy key is stored only under its mapped name, and a prefix, a trailing
    // space or a number key finds nothing.
    EXPECT_FALSE(findMaterial("metal"));
    EXPECT_FALSE(findMaterial("buildin"));
    EXPECT_FALSE(findMaterial("building "));
    EXPECT_FALSE(findMaterial("1"));
}

TEST_F(MaterialsList, LegacyNamesStandForDefault) {
    // The mapping is case-sensitive: "metal" and "Concrete" map to "default", but "Metal" and
    // "concrete" pass through unchanged, as do unknown names and the empty string.
    for (const char* name : {"metal", "Concrete", "Ground", "Grass", "billboard"})
        EXPECT_EQ(mapLegacyMaterialName(name), "default");
    for (const char* name : {"Metal", "concrete", "building", "", "default"})
        EXPECT_EQ(mapLegacyMaterialName(name), name);
}

TEST_F(MaterialsList, AFailedLoadShowsOneBoxAndIsNotRepeated) {
    const std::string path = libraryPath();
    // No library has been written yet, so the first use fails on the missing file and shows one
    // warning.
    EXPECT_TRUE(getMaterialsList().empty());
    const auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, u"Error");
    EXPECT_EQ(shown[0].type, UINT(MB_OK | MB_ICONWARNING));
    EXPECT_EQ(wide_to_utf8(shown[0].text.c_str()), "Can't load file: " + path + ". Reason: no file '" + path + "'");

    // Providing the library afterwards does not help, because the failure is kept and neither a
    // reload nor a second box follows.
    useLibrary();
    EXPECT_FALSE(findMaterial("default"));
    EXPECT_TRUE(getMaterialsList().empty());
    EXPECT_TRUE(boxes().empty());
}

TEST_F(MaterialsList, ALibraryWithoutMaterialsIsReadAgainAtTheNextUse) {
    // An empty result is not remembered, so the next use reads the new library.
    useLibrary("materials = {}");
    EXPECT_TRUE(getMaterialsList().empty());
    useLibrary("materials = { late = {} }");
    EXPECT_EQ(names(getMaterialsList()), std::vector<std::string>{"late"});
    EXPECT_TRUE(boxes().empty());
}

TEST_F(MaterialsList, ScriptErrorsStopTheLoadWithTheirMessage) {
    struct Case {
        const char* script;
        const char* message;  // after the path
    };
    // A syntax error is reported as "Can't load", a runtime error as "Can't parse", and a
    // "materials" value that is not a table (or missing) as "Parsing error". Errors raised with
    // level 0 carry no position prefix.
    const Case cases[] = {
        {"materials = {", "Can't load file: %. Reason: [string \"%\"]:1: unexpected symbol near '<eof>'"},
        {"error('broken library')", "Can't parse file: %. Reason: [string \"%\"]:1: broken library"},
        {"materials = 5", "Parsing error in file:%"},
        {"x = 1", "Parsing error in file:%"},
        {"setmetatable(_G, { __index = function(_, k) error('undefined ' .. k, 0) end })",
         "Can't parse file: %. Reason: undefined materials"},
        {"materials = { a = setmetatable({}, { __index = function() error('no field', 0) end }) }",
         "Can't parse file: %. Reason: no field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        useLibrary(c.script);
        std::string expected = c.message;
        // Every '%' stands for the library path, which also serves as the chunk name in Lua's
        // messages.
        for (std::size_t at; (at = expected.find('%')) != std::string::npos;)
            expected.replace(at, 1, libraryPath());
        EXPECT_TRUE(getMaterialsList().empty());
        const auto shown = boxes();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(wide_to_utf8(shown[0].text.c_str()), expected);
        // Without clearing, the remembered failure would stop the next case from loading at all.
        clearMaterialsList();
    }
}

// Entries before the first that is not a table stay; the ones after it are not read.
TEST_F(MaterialsList, AnEntryThatIsNoTableEndsTheLoad) {
    const std::string script = "materials = { a = {}, b = {}, bad = 5, c = {}, d = {} }";
    useLibrary(script);
    std::vector<std::string> before;
    // The expected entries are the keys the real interpreter yields before "bad", because the
    // loader reads in that same order.
    for (const std::string& key : lines(runRealLua(script + "\nfor k in pairs(materials) do print(k) end"))) {
        if (key == "bad")
            break;
        before.push_back(key);
    }
    EXPECT_EQ(names(getMaterialsList()), before);
    const auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, u"Can't parse material: bad");
}

}  // namespace
