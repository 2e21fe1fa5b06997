// A place in a scene file's JSON text ("$.nodes[0].name"). A step points at the step it extends and at its field
// name, which must outlive it; the text is only built when a message needs it, so deep files copy no paths.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace uvkhost {

class JsonPath {
public:
    JsonPath() = default;  // "$"

    JsonPath field(std::string_view name) const { return JsonPath(this, name, 0); }
    JsonPath item(std::size_t index) const { return JsonPath(this, {}, index, true); }

    std::string text() const;

    // Appends one step's text to `out`: ".name" or "[index]".
    static void append_field(std::string& out, std::string_view name);
    static void append_item(std::string& out, std::size_t index);

private:
    JsonPath(const JsonPath* up, std::string_view name, std::size_t index, bool isItem = false)
        : up_(up), name_(name), index_(index), isItem_(isItem) {}

    const JsonPath* up_ = nullptr;
    std::string_view name_;
    std::size_t index_ = 0;
    bool isItem_ = false;
};

}  // namespace uvkhost
