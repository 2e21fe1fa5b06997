// A fixture for the user-interface tests: the host's configuration folder on a temporary drive (the settings file
// lands there), and everything a test may change put back afterwards: the settings record, the host (scene,
// selection, folders), the viewport's record and the recorded boxes and process starts.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "host/interface.h"
#include "host/scene.h"
#include "host/testing/reset.h"
#include "host/testing/viewport.h"
#include "host/qt6/modal_boxes.h"
#include "kx/utf8.h"
#include "settings/user_settings.h"
#include "win32/testing/files.h"
#include "win32/testing/message_box.h"
#include "win32/testing/shell.h"

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        hoststub::set_dir(APP_PLUGCFG_DIR, utf8_to_wide(config_.path().c_str()));
        saved_ = UserSettings::instance();
    }

    void TearDown() override {
        UserSettings::instance() = saved_;
        hoststub::testing::reset_host();
        hoststub::testing::set_active_view_has_graphics_window(true);
        hoststub::testing::take_graphics_calls();
        hoststub::qt6::testing::take_modal_boxes();
        win32stub::testing::take_message_boxes();
        win32stub::testing::clear_shell_execute_calls();
    }

    struct NodeText {
        std::u16string name;
        std::u16string userText;
    };

    // A new scene of top-level nodes with those names and user texts, shown by the host; its nodes in order.
    std::vector<INode*> showScene(const std::vector<NodeText>& nodeTexts) {
        auto scene = std::make_unique<hoststub::Scene>();
        std::vector<INode*> nodes;
        for (const NodeText& n : nodeTexts) {
            nodes.push_back(scene->create_node(n.name));
            nodes.back()->SetUserPropBuffer(n.userText);
        }
        hoststub::set_scene(std::move(scene));
        return nodes;
    }

    win32stub::testing::TempDrive config_{'U'};

private:
    UserSettings saved_;
};
