// A mesh list read straight from its text, without the parser's events: most of a large scene file's bytes are
// in such lists, and the events cost several times what these few forms need. It takes a list only where the
// events would take it to the same values, and leaves any other text to them: white space other than JSON's own
// (a comment), a field name with an escape, or a number that the parser might refuse as too large.
#include <cstddef>

#include "json_bulk.h"
#include "json_number.h"

namespace uvkhost {
namespace {

// A list's text, read from its opening bracket on. Each read answers false at the first text not of its form.
class ListText {
public:
    explicit ListText(std::string_view text) : begin_(text.data()), at_(begin_), end_(begin_ + text.size()) {}

    std::size_t taken() const { return std::size_t(at_ - begin_); }

    bool take(char wanted) {
        skip_space();
        if (at_ == end_ || *at_ != wanted)
            return false;
        ++at_;
        return true;
    }

    bool number(float& out) {
        const std::string_view text = number_text();
        return !text.empty() && float_from(text, out);
    }
    bool index(DWORD& out) { return whole(0xFFFFFFFF, out); }
    bool whole(long long most, DWORD& out) {
        const std::string_view text = number_text();
        long long n = 0;
        if (text.empty() || !whole_from(text, 0, most, n))
            return false;
        out = DWORD(n);
        return true;
    }
    bool corners(DWORD (&out)[3]) {
        return take('[') && index(out[0]) && take(',') && index(out[1]) && take(',') && index(out[2]) && take(']');
    }

    // A field name without escapes, and the colon after it.
    bool field(std::string_view& name) {
        if (!take('"'))
            return false;
        const char* const start = at_;
        while (at_ != end_ && *at_ != '"' && *at_ != '\\' && static_cast<unsigned char>(*at_) >= 0x20)
            ++at_;
        if (at_ == end_ || *at_ != '"')
            return false;
        name = {start, std::size_t(at_ - start)};
        ++at_;
        return take(':');
    }

private:
    void skip_space() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t'))
            ++at_;
    }

    std::size_t digits() {
        const char* const start = at_;
        while (at_ != end_ && *at_ >= '0' && *at_ <= '9')
            ++at_;
        return std::size_t(at_ - start);
    }

    // A JSON number's text, or nothing. The parser refuses a number only when its whole part has hundreds of
    // digits or its exponent is over 308, so whole parts of more than 19 digits and exponents of more than two are
    // left to it.
    std::string_view number_text() {
        skip_space();
        const char* const start = at_;
        if (at_ != end_ && *at_ == '-')
            ++at_;
        if (at_ != end_ && *at_ == '0') {
            ++at_;
        } else {
            const std::size_t whole = digits();
            if (whole == 0 || whole > 19)
                return {};
        }
        if (at_ != end_ && *at_ == '.') {
            ++at_;
            if (digits() == 0)
                return {};
        }
        if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
            ++at_;
            const bool negative = at_ != end_ && *at_ == '-';
            if (at_ != end_ && (*at_ == '-' || *at_ == '+'))
                ++at_;
            const std::size_t exponent = digits();
            if (exponent == 0 || (!negative && exponent > 2))
                return {};
        }
        return {start, std::size_t(at_ - start)};
    }

    const char* const begin_;
    const char* at_;
    const char* const end_;
};

// `[` item `,` ... `]`, each item read by `item()`.
template <class Item>
bool list(ListText& text, Item item) {
    if (!text.take('['))
        return false;
    if (text.take(']'))
        return true;
    do {
        if (!item())
            return false;
    } while (text.take(','));
    return text.take(']');
}

bool face(ListText& text, Face& out) {
    unsigned seen = 0;
    if (!text.take('{'))
        return false;
    do {
        std::string_view name;
        if (!text.field(name))
            return false;
        const unsigned bit = face_field(name);
        if (bit == 0 || (seen & bit))
            return false;
        seen |= bit;
        DWORD n = 0;
        if (bit == face_verts) {
            DWORD corners[3];
            if (!text.corners(corners))
                return false;
            out.setVerts(corners[0], corners[1], corners[2]);
        } else if (bit == face_smoothing) {
            if (!text.whole(0xFFFFFFFF, n))
                return false;
            out.setSmGroup(n);
        } else {
            if (!text.whole(0xFFFF, n))
                return false;
            out.setMatID(MtlID(n));
        }
    } while (text.take(','));
    return text.take('}') && (seen & face_verts);
}

}  // namespace

std::size_t BulkReader::read_whole(std::string_view whole) {
    ListText text(whole);
    bool read = false;
    switch (kind_) {
    case BulkKind::points:
        read = list(text, [&] {
            float p[3];
            if (!text.take('[') || !text.number(p[0]) || !text.take(',') || !text.number(p[1]) || !text.take(',') ||
                !text.number(p[2]) || !text.take(']'))
                return false;
            points_.emplace_back(p[0], p[1], p[2]);
            return true;
        });
        break;
    case BulkKind::mesh_faces:
        read = list(text, [&] { return face(text, faces_.emplace_back()); });
        break;
    case BulkKind::map_faces:
        read = list(text, [&] {
            DWORD c[3];
            if (!text.corners(c))
                return false;
            mapFaces_.push_back(TVFace{{c[0], c[1], c[2]}});
            return true;
        });
        break;
    }
    if (read)
        return text.taken();
    points_.clear();
    faces_.clear();
    mapFaces_.clear();
    return 0;
}

}  // namespace uvkhost
