// What loading a scene gives, as text for comparing two ways of loading it.
#pragma once

#include <string>

#include "host/text.h"
#include "host/tri_object.h"
#include "scene_file.h"

namespace uvkhost::testing {

// The nodes with their meshes' sizes and last vertices, or the fault.
template <class Load>
std::string scene_outcome(Load load) {
    try {
        const uvkhost::SceneFile file = load();
        std::string out;
        INode* root = file.scene->root();
        for (int i = 0; i < root->NumberOfChildren(); ++i) {
            INode* node = root->GetChildNode(i);
            out += hoststub::to_utf8(node->GetName());
            if (Object* object = node->GetObjectRef()) {
                const Mesh& mesh = static_cast<TriObject*>(object)->GetMesh();
                const Point3 last = mesh.verts.empty() ? Point3(0, 0, 0) : mesh.verts.back();
                out += " " + std::to_string(mesh.verts.size()) + "/" + std::to_string(mesh.faces.size()) + "/" +
                       std::to_string(mesh.getNumMaps()) + " " + std::to_string(last.x) + "," +
                       std::to_string(last.y) + "," + std::to_string(last.z);
            }
            out += "\n";
        }
        return out;
    } catch (const uvkhost::SceneFileError& e) {
        return std::string("fault: ") + e.what();
    }
}

}  // namespace uvkhost::testing
