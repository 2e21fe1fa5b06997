-- A material library with one entry for each way a field can be given.
local base = { shader_name = "inherited" }

materials = {
  default = {
    shader_name = "standard",
    uniforms = { gloss = 0.5, tint = "{1, 0.5, 0.25, 1}", list = "1,", flag = true },
    textures = {
      diffuse = { tex = "diffuse.dds", channel = 1 },
      bump = { tex = "bump.dds" },
      detail = { tex = "detail.dds", channel = 2, uniforms = { scale = 4 } },
      ["detail.2"] = { tex = "detail2.dds", channel = 3 },
      broken = "not a table",
    },
    misc = { opacity = "alpha_test" },
    default_user_defines = { layer = "ground", weight = 1, skip = true, note = 'say "hi" \\ twice\n' },
  },
  building = {
    shader_name = "building",
    misc = { opacity = "blend", normals = false, depthBias = 1, shadowCaster = 0, onlyShadowCaster = "1" },
    allowed_nodes = { "model::RenderNode", "model::SkinNode" },
    allowed_objects = { "Mesh", "Cloud", "Line" },
  },
  metal = { shader_name = "legacy" },
  glass = {
    shader_name = 7,
    misc = { opacity = "sum_blend", normals = 0 },
    allowed_objects = { "Mesh", 5, "Line" },
    allowed_nodes = { "model::RenderNode", false, "model::SkinNode" },
  },
  odd = {
    shader_name = {},
    uniforms = "not a table",
    textures = { t = { tex = {}, channel = 1 }, u = { tex = "u.dds", channel = "abc" } },
    misc = 3,
    allowed_nodes = "model::RenderNode",
    default_user_defines = 5,
  },
  derived = setmetatable({ misc = { opacity = "nothing known" } }, { __index = base }),
  [1] = { shader_name = "number key" },
}
