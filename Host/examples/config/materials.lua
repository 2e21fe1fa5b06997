-- The material library of the example scenes.
materials = {
  hull = {
    shader_name = "hull",
    uniforms = { gloss = 0.6 },
    textures = {
      Diffuse = { tex = "Diffuse Color", channel = 0 },
      NormalMap = { tex = "Bump", channel = 0 },
      AmbientOcclusion = { tex = "Ambient Color", channel = 0 },
    },
    default_user_defines = { layer = "body" },
  },
  glass = {
    shader_name = "glass",
    textures = { Diffuse = { tex = "Diffuse Color", channel = 0 } },
    misc = { opacity = "blend", shadowCaster = false },
  },
  skin = {
    shader_name = "skinned",
    textures = { Diffuse = { tex = "Diffuse Color", channel = 0 } },
    allowed_nodes = { "model::SkinNode" },
  },
  fake_light = {
    shader_name = "fake_omni_lights2",
    textures = { Diffuse = { tex = "Diffuse Color", channel = 0 } },
    misc = { opacity = "sum_blend" },
  },
  wood = {
    shader_name = "wood",
    textures = { Diffuse = { tex = "Diffuse Color", channel = 0 } },
  },
  metal = {
    shader_name = "metal",
    uniforms = { gloss = 0.9 },
  },
}
