// The node-information overlay: while the setting showNodeInfo is on, the raw user-defined property text of every
// selected node is drawn into the active viewport. refresh() rebuilds the lines (on a selection change and when the
// options dialog is accepted); the host draws them on every redraw, never before the first refresh. One object per
// process, registered with the host on first use and never unregistered. Host user-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/viewport.h"

class TextDrawer : public RedrawViewsCallback {
public:
    // The process's overlay; registers it with the host while it is not yet registered.
    static TextDrawer& instance();
    // Replaces the lines: one empty line when showNodeInfo is off; otherwise, for each selected node with user
    // text, the header "Node '<name>':" and the text's lines indented by 50 pixels.
    static void refresh();

    void addLine(std::uint32_t indent, const std::u16string& text);
    // Draws the lines in yellow, 15 pixels apart from y 150, without line-break characters.
    void proc(Interface* ip) override;

private:
    struct Line {
        std::uint32_t indent;
        std::u16string text;
    };

    TextDrawer() = default;

    bool registered_ = false;
    std::vector<Line> lines_;
};
