// Parsing content: JSON text read with the field path of every value, so that a syntax error,
// a number out of range or nesting past the limit is reported at its field, and the checked
// readers that turn a JSON value into a number, a vector, a colour or a choice, or say why not.
#include "engine/content_loader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

namespace pl::engine {

using json = nlohmann::json;

namespace {

// Builds a JSON value from text while knowing the field path of what it reads, so that a
// syntax error, a number out of range or nesting past the limit is reported at its field.
class PathParser {
  public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    explicit PathParser(json& root) : root_(root) {}

    bool null() { return Value(nullptr); }
    bool boolean(bool b) { return Value(b); }
    bool number_integer(number_integer_t n) { return Value(n); }
    bool number_unsigned(number_unsigned_t n) { return Value(n); }
    bool number_float(number_float_t n, const string_t&) { return Value(n); }
    bool string(string_t& s) { return Value(std::move(s)); }
    bool binary(binary_t&) { return Fail("binary values are not JSON text"); }
    bool start_object(size_t) { return Open(json::object()); }
    bool key(string_t& k) {
        const bool again = stack_.back().value->contains(k);
        stack_.back().key = std::move(k);
        // The last of two would win in silence: the author meant one of them.
        if (again)
            return Fail("is given more than once");
        return true;
    }
    bool end_object() { return Close(); }
    bool start_array(size_t) { return Open(json::array()); }
    bool end_array() { return Close(); }
    bool parse_error(size_t position, const std::string& token,
                     const nlohmann::detail::exception& ex) {
        std::string message = ex.what();
        // "[json.exception.parse_error.101] parse error at line 1, …": the bracket is ours to drop.
        if (const size_t end = message.find("] "); message.rfind("[json.", 0) == 0 && end != 0)
            message = message.substr(end + 2);
        if (ex.id == 406)  // a number too large for any number type
            return Fail("the number " + token + " is out of range");
        return Fail("is not valid JSON (" + message + ", byte " + std::to_string(position) + ")");
    }

    const std::string& where() const { return where_; }
    const std::string& what() const { return what_; }

  private:
    struct Frame {
        json* value;
        std::string key;  // objects: the key just read
    };

    json* Slot() {
        if (stack_.empty())
            return &root_;
        json& parent = *stack_.back().value;
        if (parent.is_array()) {
            parent.push_back(nullptr);
            return &parent.back();
        }
        return &parent[stack_.back().key];
    }
    template <class V>
    bool Value(V&& v) {
        *Slot() = json(std::forward<V>(v));
        return true;
    }
    bool Open(json empty) {
        if (stack_.size() >= kMaxContentNesting)
            return Fail("is nested more than " + std::to_string(kMaxContentNesting) +
                        " levels deep");
        json* slot = Slot();
        *slot = std::move(empty);
        stack_.push_back({slot, {}});
        return true;
    }
    bool Close() {
        stack_.pop_back();
        return true;
    }
    // The path of the value being read: keys as ".key", array places as "[i]".
    std::string Path() const {
        std::string path;
        for (size_t i = 0; i < stack_.size(); ++i) {
            const Frame& f = stack_[i];
            if (f.value->is_array()) {
                // Below the top the element being read is the last one; at the top it is
                // the next one (not made yet).
                const size_t n = f.value->size();
                path += ContentLoader::Index(i + 1 == stack_.size() ? n : n - 1);
            } else if (!f.key.empty() || f.value->size() > 0) {
                if (!path.empty())
                    path += '.';
                path += f.key;
            }
        }
        return path.empty() ? "(file)" : path;
    }
    bool Fail(std::string what) {
        where_ = Path();
        what_ = std::move(what);
        return false;
    }

    json& root_;
    std::vector<Frame> stack_;
    std::string where_;
    std::string what_;
};

}  // namespace

ContentLoader::FileRead ContentLoader::ReadFile(const std::string& path, std::string& out) {
    // Opened without waiting, then looked at: a FIFO or a device in a file's place would
    // otherwise block the load or never end.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return FileRead::Unreadable;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return FileRead::NotRegular;
    }
    out.clear();
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return FileRead::Unreadable;
        }
        if (n == 0)
            break;
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return FileRead::Read;
}

const char* ContentLoader::Why(FileRead r) {
    return r == FileRead::NotRegular ? "is not a regular file" : "cannot be read";
}

std::string ContentLoader::Index(size_t i) {
    return "[" + std::to_string(i) + "]";
}

const ContentLoader::json* ContentLoader::Member(const json& j, std::string_view key) {
    if (!j.is_object())
        return nullptr;
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

ContentLoader::Failed ContentLoader::Fail(const std::string& file, const std::string& where,
                                          const std::string& what) {
    if (!failed_)
        error_ = ContentError{file, where, what};
    failed_ = true;
    return {};
}

bool ContentLoader::Reject(const std::string& file, const std::string& where,
                           const std::string& what) {
    Fail(file, where, what);
    return false;
}

std::optional<json> ContentLoader::ParseFile(const std::string& path, const std::string& shown) {
    std::string text;
    if (const FileRead r = ReadFile(path, text); r != FileRead::Read)
        return Fail(shown, "(file)", Why(r));
    Fold(shown, text);
    return ParseText(text, shown);
}

std::optional<json> ContentLoader::ParseText(const std::string& text, const std::string& shown) {
    json j;
    PathParser parser(j);
    if (!json::sax_parse(text, &parser, json::input_format_t::json, true, false))
        return Fail(shown, parser.where(), parser.what());
    if (!j.is_object())
        return Fail(shown, "(file)", "must hold a JSON object");
    return j;
}

std::optional<float> ContentLoader::Number(const json& j, const std::string& file,
                                           const std::string& where) {
    if (!j.is_number())
        return Fail(file, where, "must be a number");
    const double d = j.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > FLT_MAX)
        return Fail(file, where, "must be a number within the range of a float (±3.4e38)");
    if (!InRange(d, -kMaxContentMagnitude, kMaxContentMagnitude, false, file, where))
        return {};
    return static_cast<float>(d);
}

std::optional<int> ContentLoader::Whole(const json& j, const std::string& file,
                                        const std::string& where) {
    if (!j.is_number_integer())
        return Fail(file, where, "must be a whole number");
    const bool fits = j.is_number_unsigned()
                          ? j.get<uint64_t>() <= uint64_t{std::numeric_limits<int>::max()}
                          : j.get<int64_t>() >= std::numeric_limits<int>::min() &&
                                j.get<int64_t>() <= std::numeric_limits<int>::max();
    if (!fits)
        return Fail(file, where, "must be a whole number from -2147483648 to 2147483647");
    const int n = static_cast<int>(j.get<int64_t>());
    if (!InRange(n, -kMaxContentMagnitude, kMaxContentMagnitude, false, file, where))
        return {};
    return n;
}

std::optional<bool> ContentLoader::Boolean(const json& j, const std::string& file,
                                           const std::string& where) {
    if (!j.is_boolean())
        return Fail(file, where, "must be true or false");
    return j.get<bool>();
}

std::optional<std::string> ContentLoader::Text(const json& j, const std::string& file,
                                               const std::string& where) {
    if (!j.is_string())
        return Fail(file, where, "must be a string");
    return j.get<std::string>();
}

std::optional<std::string> ContentLoader::Choice(const json& parent, const char* key,
                                                 const char* fallback,
                                                 std::initializer_list<std::string_view> names,
                                                 const std::string& file,
                                                 const std::string& where) {
    const json* j = Member(parent, key);
    if (j == nullptr)
        return std::string(fallback);
    std::string allowed;
    for (std::string_view n : names)
        allowed += (allowed.empty() ? "" : ", ") + std::string(n);
    if (!j->is_string())
        return Fail(file, where, "must be one of " + allowed);
    const std::string& s = j->get_ref<const std::string&>();
    for (std::string_view n : names)
        if (s == n)
            return s;
    return Fail(file, where, "'" + s + "' is not one of " + allowed);
}

std::optional<Vec3> ContentLoader::Vector(const json& j, const std::string& file,
                                          const std::string& where) {
    if (!j.is_array() || j.size() != 3)
        return Fail(file, where, "must be an array of 3 numbers");
    auto x = Number(j[0], file, where + "[0]");
    auto y = x ? Number(j[1], file, where + "[1]") : std::nullopt;
    auto z = y ? Number(j[2], file, where + "[2]") : std::nullopt;
    if (!z)
        return {};
    return Vec3{*x, *y, *z};
}

std::optional<Color> ContentLoader::ColorOf(const json& j, const std::string& file,
                                            const std::string& where) {
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#')
            return Fail(file, where, "must be #rrggbb or #rrggbbaa");
        float channels[4] = {0, 0, 0, 1};
        for (size_t c = 0; c * 2 + 1 < s.size(); ++c) {
            unsigned v = 0;
            for (size_t i = 1 + c * 2; i < 3 + c * 2; ++i) {
                const char ch = s[i];
                unsigned d = 0;
                if (ch >= '0' && ch <= '9')
                    d = static_cast<unsigned>(ch - '0');
                else if (ch >= 'a' && ch <= 'f')
                    d = static_cast<unsigned>(ch - 'a' + 10);
                else if (ch >= 'A' && ch <= 'F')
                    d = static_cast<unsigned>(ch - 'A' + 10);
                else
                    return Fail(file, where, "has a character that is not hexadecimal");
                v = v * 16 + d;
            }
            channels[c] = static_cast<float>(v) / 255.0f;
        }
        return Color{channels[0], channels[1], channels[2], channels[3]};
    }
    if (!j.is_array() || (j.size() != 3 && j.size() != 4))
        return Fail(file, where, "must be [r, g, b], [r, g, b, a] or \"#rrggbb\"");
    float channels[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < j.size(); ++i) {
        auto c = Number(j[i], file, where + Index(i));
        if (!c)
            return {};
        if (!InRange(*c, 0, 1, false, file, where + Index(i)))
            return {};
        channels[i] = *c;
    }
    return Color{channels[0], channels[1], channels[2], channels[3]};
}

bool ContentLoader::OptionalNumber(const json& parent, const char* key, float& out,
                                   const std::string& file, const std::string& where) {
    if (const json* j = Member(parent, key)) {
        auto v = Number(*j, file, where + "." + key);
        if (!v)
            return false;
        out = *v;
    }
    return true;
}

bool ContentLoader::OptionalBoolean(const json& parent, const char* key, bool& out,
                                    const std::string& file, const std::string& where) {
    if (const json* j = Member(parent, key)) {
        auto v = Boolean(*j, file, where + "." + key);
        if (!v)
            return false;
        out = *v;
    }
    return true;
}

bool ContentLoader::OptionalVector(const json& parent, const char* key, Vec3& out,
                                   const std::string& file, const std::string& where) {
    if (const json* j = Member(parent, key)) {
        auto v = Vector(*j, file, where + "." + key);
        if (!v)
            return false;
        out = *v;
    }
    return true;
}

std::optional<std::string> ContentLoader::ItemName(const json& item, const std::string& file,
                                                   const std::string& where) {
    const json* name = Member(item, "name");
    if (name == nullptr || !name->is_string())
        return Fail(file, where + ".name", "is missing or not a string");
    return name->get<std::string>();
}

}  // namespace pl::engine
