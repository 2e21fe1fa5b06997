// What the scene-walk tests share: a fresh host scene, a model root whose transform root is the parent that
// chains hang from, and host nodes animated by real argument controllers. Puts the host, the settings and the
// error list back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>

#include "class_registry.h"
#include "errors/export_errors.h"
#include "host/key_control.h"
#include "host/prs_control.h"
#include "host/scene.h"
#include "host/testing/reset.h"
#include "kivrel_controls.h"
#include "kivrel_manager.h"
#include "nodes/root_node.h"
#include "nodes/transform_node.h"
#include "settings/user_settings.h"

class WalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        hoststub::testing::reset_host();
        exportErrorList().clear();
        savedSettings_ = UserSettings::instance();
        root->setTransformRoot(parent);
    }
    void TearDown() override {
        root.reset();
        parent.reset();
        hoststub::testing::reset_host();
        kivrelManager().Reset();
        exportErrorList().clear();
        UserSettings::instance() = savedSettings_;
    }

    // A new empty transform root; the old tree's links are broken so it is freed.
    void freshParent() {
        kx::vector<model::Ref<model::Node>> tree;
        model::RootNode::collectTree(parent, tree);
        for (const model::Ref<model::Node>& n : tree)
            n->reset_links();
        parent = model::ClassRegistry::instance().create<model::TransformNode>();
        root->setTransformRoot(parent);
    }

    INode* node(const MSTR& name, INode* hostParent = nullptr) {
        return hoststub::scene().create_node(name, hostParent);
    }

    // The node's position/rotation/scale controller, made on first use.
    static hoststub::PRSControl* transformOf(INode* n) {
        if (!n->GetTMController())
            n->SetTMController(new hoststub::PRSControl());
        return static_cast<hoststub::PRSControl*>(n->GetTMController());
    }

    // An argument controller of type T with the static value `rest` and one entry per (argument, keyed
    // sub-controller), in order.
    template <class T, class Value>
    static T* argumentController(const Value& rest, std::initializer_list<std::pair<int, Control*>> entries) {
        auto* c = new T(FALSE);
        Value copy = rest;
        static_cast<Control*>(c->GetReference(0))->SetValue(0, &copy);
        for (const auto& [argument, keyed] : entries)
            c->SetEntryArgument(c->AppendController(keyed), argument);
        return c;
    }

    template <class Control, class Value>
    static Control* keyed(std::initializer_list<std::pair<TimeValue, Value>> keys) {
        auto* c = new Control;
        for (const auto& [t, v] : keys)
            c->SetKey(t, v);
        return c;
    }

    model::Ref<model::RootNode> root = model::ClassRegistry::instance().create<model::RootNode>();
    model::Ref<model::Node> parent = model::ClassRegistry::instance().create<model::TransformNode>();

private:
    UserSettings savedSettings_;
};
