-- Helper functions that node texts of the example scenes call.
function vec2(x, y) return {"vec2", x, y} end
function vec3(x, y, z) return {"vec3", x, y, z} end
function vec4(x, y, z, w) return {"vec4", x, y, z, w} end
function uint(v) return {"uint", v} end
function array(...) return {"array", ...} end
function anim(...) return {"anim", ...} end
