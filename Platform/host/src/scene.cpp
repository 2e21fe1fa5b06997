#include "host/scene.h"

#include "host/interface.h"
#include "host/std_mat.h"
#include "scene_teardown.h"

namespace hoststub {
namespace {

thread_local int teardowns = 0;

INode* find_in(INode* node, const MSTR& name) {
    if (name == node->GetName())
        return node;
    for (int i = 0; i < node->NumberOfChildren(); ++i)
        if (INode* found = find_in(node->GetChildNode(i), name))
            return found;
    return nullptr;
}

}  // namespace

Scene::Scene() {
    nodes_.push_back(std::make_unique<INode>());
    root_ = nodes_.back().get();
    root_->SetName(u"Root");
}

bool scene_teardown_running() { return teardowns > 0; }
SceneTeardown::SceneTeardown() { ++teardowns; }
SceneTeardown::~SceneTeardown() { --teardowns; }

Scene::~Scene() {
    const SceneTeardown teardown;
    nodes_.clear();
    while (!owned_.empty())
        owned_.pop_back();
    // Inside the teardown too: a material's parameter table may hold one controller many times over.
    materialList_.clear();
    materials_.clear();
}

INode* Scene::create_node(const MSTR& name, INode* parent) {
    nodes_.push_back(std::make_unique<INode>());
    INode* node = nodes_.back().get();
    node->SetName(name.c_str());
    (parent ? parent : root_)->AttachChild(node);
    return node;
}

Mtl* Scene::create_material(const MSTR& name, Class_ID cid) {
    materials_.push_back(new_material(cid));
    Mtl* m = materials_.back().get();
    m->SetName(name);
    materialList_.push_back(m);
    return m;
}

INode* Scene::find_node(const MSTR& name) const { return find_in(root_, name); }

Mtl* Scene::find_material(const MSTR& name) const {
    for (Mtl* m : materialList_)
        if (m->GetName() == name)
            return m;
    return nullptr;
}

}  // namespace hoststub

MtlBaseLib* Interface::GetSceneMtls() {
    static MtlBaseLib lib;
    lib.Clear();
    for (Mtl* m : hoststub::scene().materials())
        lib.Append(m);
    return &lib;
}
