// hoststub::Scene: the host's scene as the stand-in holds it: a root node, the node tree and the materials, owned
// here and deleted with the scene. The core interface shows one current scene; set_scene replaces it whole, so a
// scene is built apart (from a scene file or by a test) and then shown at once.
#pragma once

#include <memory>
#include <vector>

#include "host/node.h"

namespace hoststub {

class HOSTSTUB_API Scene {
public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    INode* root() const { return root_; }
    // A new node as the last child of `parent` (the root when null).
    INode* create_node(const MSTR& name, INode* parent = nullptr);
    // A new material of that class (hoststub::new_material), listed in the scene's materials; a sub-material slot
    // or a node's material only points at it.
    Mtl* create_material(const MSTR& name, Class_ID cid = STANDARD_MTL_CLASS_ID);
    // Takes an object, modifier, material or map the scene then owns; nodes and other objects only point at it.
    template <class T>
    T* own(std::unique_ptr<T> owned) {
        T* raw = owned.get();
        if (raw)
            owned_.push_back(std::unique_ptr<Animatable, Deleter>(raw, Deleter()));
        owned.release();
        return raw;
    }
    // Materials in creation order.
    const std::vector<Mtl*>& materials() const { return materialList_; }

    // The first node of that name in pre-order (the root included), or null.
    INode* find_node(const MSTR& name) const;
    // The first material of that name in creation order, or null.
    Mtl* find_material(const MSTR& name) const;

    const MSTR& file_path() const { return filePath_; }
    void set_file_path(const MSTR& drivePath) { filePath_ = drivePath; }

private:
    struct Deleter {
        void operator()(Animatable* a) const { a->DeleteThis(); }
    };
    std::vector<std::unique_ptr<INode>> nodes_;
    // Deleted after the nodes, newest first, so nothing outlives what was given before it.
    std::vector<std::unique_ptr<Animatable, Deleter>> owned_;
    // Deleted last, oldest first.
    std::vector<std::unique_ptr<Mtl>> materials_;
    std::vector<Mtl*> materialList_;
    INode* root_;
    MSTR filePath_;
};

// The scene the core interface shows. Replacing it deletes the old scene and clears the selection.
HOSTSTUB_API Scene& scene();
HOSTSTUB_API void set_scene(std::unique_ptr<Scene> next);

// The selection in order; a change broadcasts NOTIFY_SELECTIONSET_CHANGED.
HOSTSTUB_API void set_selection(const std::vector<INode*>& nodes);

// Host folders by id, in drive form.
HOSTSTUB_API void set_dir(int which, const MSTR& drivePath);

// The host's version text, four numbers joined by '.'.
HOSTSTUB_API const MCHAR* host_version();
HOSTSTUB_API void set_host_version(const MSTR& text);

}  // namespace hoststub
