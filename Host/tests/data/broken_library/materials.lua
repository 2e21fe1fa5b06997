-- A material library that does not parse.
materials = {
  hull = { shader_name = "hull",
