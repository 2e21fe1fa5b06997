#include "ui/text_drawer.h"

#include <algorithm>
#include <limits>

#include "host/interface.h"
#include "kx/strings.h"
#include "settings/user_settings.h"

namespace {

constexpr std::uint32_t kTextIndent = 50;
constexpr long long kLeft = 20;
constexpr long long kTop = 150;
constexpr long long kLineHeight = 15;

}  // namespace

TextDrawer& TextDrawer::instance() {
    static TextDrawer drawer;
    if (!drawer.registered_) {
        if (Interface* ip = GetCOREInterface()) {
            ip->RegisterRedrawViewsCallback(&drawer);
            drawer.registered_ = true;
        }
    }
    return drawer;
}

void TextDrawer::refresh() {
    TextDrawer& drawer = instance();
    drawer.lines_.clear();
    if (!UserSettings::instance().getShowNodeInfo()) {
        drawer.addLine(0, u"");
        return;
    }
    Interface* ip = GetCOREInterface();
    for (int i = 0; i < ip->GetSelNodeCount(); ++i) {
        INode* node = ip->GetSelNode(i);
        if (!node)
            continue;
        MSTR text;
        node->GetUserPropBuffer(text);
        if (text.empty())
            continue;
        drawer.addLine(0, u"Node '" + MSTR(node->GetName()) + u"':");
        for (const std::u16string& piece : split(text, u"\n", false))
            drawer.addLine(kTextIndent, piece);
    }
}

void TextDrawer::addLine(std::uint32_t indent, const std::u16string& text) { lines_.push_back({indent, text}); }

void TextDrawer::proc(Interface* ip) {
    if (!registered_ || lines_.empty() || !ip)
        return;
    GraphicsWindow* gw = ip->GetActiveViewExp().getGW();
    if (!gw)
        return;
    gw->setTransform(Matrix3());
    gw->setColor(TEXT_COLOR, 1.0f, 1.0f, 0.0f);
    for (std::size_t k = 0; k < lines_.size(); ++k) {
        const long long y = kTop + kLineHeight * static_cast<long long>(k);
        // Lines that far below the view are not seen; a window position must stay an int.
        if (y > std::numeric_limits<int>::max())
            break;
        std::u16string text = lines_[k].text;
        std::erase_if(text, [](char16_t c) { return c == u'\n' || c == u'\r'; });
        IPoint3 at(static_cast<int>(std::min<long long>(kLeft + lines_[k].indent, std::numeric_limits<int>::max())),
                   static_cast<int>(y), 0);
        gw->hText(&at, text.c_str());
    }
}
