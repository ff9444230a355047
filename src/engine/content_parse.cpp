// Parsing content: JSON text read with the field path of every value, so that a syntax error,
// a number out of range or nesting past the limit is reported at its field, and the checked
// readers that turn a JSON value into a number, a vector, a colour or a choice, or say why not.
#include "engine/content_loader.hpp"
#include "engine/engine.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

    // Keeps a reference to root and builds into it in place, so the json given here must outlive
    // the parser. After a failed parse root holds whatever was read up to that point.
    explicit PathParser(json& root) : root_(root) {}

    // The handlers up to parse_error are called by json::sax_parse as it meets each piece of text.
    // A handler that returns false stops the parse and makes sax_parse return false; where() and
    // what() then say why.
    bool null() { return Value(nullptr); }
    bool boolean(bool b) { return Value(b); }
    bool number_integer(number_integer_t n) { return Value(n); }
    bool number_unsigned(number_unsigned_t n) { return Value(n); }
    bool number_float(number_float_t n, const string_t&) { return Value(n); }
    bool string(string_t& s) { return Value(std::move(s)); }
    bool binary(binary_t&) { return Fail("binary values are not JSON text"); }
    bool start_object(size_t) { return Open(json::object()); }
    bool key(string_t& k) {
        // Looked up before the key is stored and moved from. The member itself is made later, by
        // Slot(), when its value arrives.
        const bool again = stack_.back().value->contains(k);
        // The frame takes the key before the duplicate is refused, so the path built by Fail ends
        // in the repeated key.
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
    // One open object or array. The pointer stays good while the frame is on the stack: an array
    // grows, and may move its elements, only when it is the top frame, and by then the frames of
    // its earlier elements are popped.
    struct Frame {
        json* value;
        std::string key;  // objects: the key just read
    };

    // Makes the place for the next value: the root when nothing is open, a new last element in an
    // array, or the member under the key just read in an object.
    json* Slot() {
        if (stack_.empty())
            return &root_;
        json& parent = *stack_.back().value;
        if (parent.is_array()) {
            parent.push_back(nullptr);
            return &parent.back();
        }
        // operator[] creates the member as null. It cannot land on an older member, because key()
        // has already refused a repeated key.
        return &parent[stack_.back().key];
    }
    template <class V>
    bool Value(V&& v) {
        *Slot() = json(std::forward<V>(v));
        return true;
    }
    bool Open(json empty) {
        // Tested before Slot() makes the place, because Path() counts on the element being read
        // not existing yet when the top frame is an array.
        if (stack_.size() >= kMaxContentNesting)
            return Fail("is nested more than " + std::to_string(kMaxContentNesting) +
                        " levels deep");
        json* slot = Slot();
        *slot = std::move(empty);
        // An object starts with an empty key, which Path() uses to tell that no key has been read
        // yet.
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
                // An object with no key read and no members adds nothing, so an error straight
                // after its opening brace is reported at the object itself. The dot is left out at
                // the front of the path.
                if (!path.empty())
                    path += '.';
                path += f.key;
            }
        }
        return path.empty() ? "(file)" : path;
    }
    // Reads the path from the stack as it stands, so it has to be called before the frames of the
    // failing value are popped. Its false goes straight back to sax_parse.
    bool Fail(std::string what) {
        where_ = Path();
        what_ = std::move(what);
        return false;
    }

    json& root_;
    // The innermost open object or array is last; the size is the current nesting depth.
    std::vector<Frame> stack_;
    std::string where_;
    std::string what_;
};

// Reads JSON text straight into values, for text as the game's content is written: ASCII
// strings without escapes, whole numbers of up to 18 digits, no key given twice, nesting
// within the limit. It gives up on anything else, and then the parser above reads the text
// again and says what is wrong and where; what it reads is what that parser would have built.
class QuickReader {
  public:
    // Holds only pointers into the text, which must outlive the reader. The locale's decimal point
    // is looked up once here and not again for each number.
    explicit QuickReader(std::string_view text)
        : at_(text.data()),
          end_(at_ + text.size()),
          pointIsDot_(std::string_view(std::localeconv()->decimal_point) == ".") {}

    /// False when the text is not of that kind; `root` is then left half-built.
    bool Read(json& root) {
        // These pointers hold for the same reason as those in PathParser: an array gets a new
        // element only after the containers inside its earlier elements have been closed and
        // popped.
        std::vector<json*> open;  // the objects and arrays being read, the innermost last
        json* slot = &root;
        // Each turn reads one value into slot; the inner loop then closes what is finished until a
        // comma gives the next slot. In {"a":[1,2]} the outer loop sees the brace, the bracket, 1
        // and 2; after 2 the inner loop pops the array, then the object, and returns true at the
        // end of the text.
        for (;;) {
            Space();
            // Catches empty text and text that stops where a value is due. Scalar reads the
            // current character without a check of its own and relies on this one.
            if (at_ == end_)
                return false;
            if (*at_ == '{' || *at_ == '[') {
                // The same limit and comparison as in PathParser::Open, so both readers accept the
                // same depth.
                if (open.size() >= kMaxContentNesting)
                    return false;
                const bool object = *at_++ == '{';
                *slot = object ? json::object() : json::array();
                open.push_back(slot);
                Space();
                // An empty container is closed only here. After a comma the outer loop expects a
                // value, or Key a quote, so a trailing comma as in [1,] is refused.
                if (at_ != end_ && *at_ == (object ? '}' : ']')) {
                    ++at_;
                    open.pop_back();
                } else {
                    slot = object ? Key(*open.back()) : Element(*open.back());
                    if (slot == nullptr)
                        return false;
                    // The first element or member still has to be read, so the step that looks for
                    // a comma or a closing bracket is skipped.
                    continue;
                }
            } else if (!Scalar(*slot)) {
                return false;
            }
            // The value is read: go on in the innermost open object or array.
            for (;;) {
                Space();
                // Once the outermost value is closed, nothing but white space may follow it: {} x
                // is refused.
                if (open.empty())
                    return at_ == end_;
                if (at_ == end_)
                    return false;
                json& parent = *open.back();
                const char c = *at_++;
                if (c == ',') {
                    slot = parent.is_object() ? Key(parent) : Element(parent);
                    if (slot == nullptr)
                        return false;
                    break;
                }
                // The closing character must match the container, so [1} is refused.
                if (c != (parent.is_object() ? '}' : ']'))
                    return false;
                // The container just closed is itself a finished value of its parent, so the loop
                // goes round again to look for the parent's comma or closing bracket.
                open.pop_back();
            }
        }
    }

  private:
    void Space() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t'))
            ++at_;
    }
    // Adds a null element and returns its address. The next call on the same array may move the
    // elements, so the address serves only until this element has been read.
    static json* Element(json& array) {
        auto& elements = array.get_ref<json::array_t&>();
        return &elements.emplace_back();
    }
    // `"key" :` read into a new member of `object`; null when that is not possible.
    json* Key(json& object) {
        std::string_view key;
        Space();
        if (!String(key))
            return nullptr;
        Space();
        if (at_ == end_ || *at_++ != ':')
            return nullptr;
        // emplace leaves an existing member alone and reports that nothing was added. A repeated
        // key thus gives null here, and PathParser reads the text again and names it.
        auto [member, added] = object.get_ref<json::object_t&>().emplace(std::string(key), json());
        return added ? &member->second : nullptr;
    }
    // Expects the opening quote and leaves at_ just past the closing one. The result is a view
    // into the text, without a copy. On failure at_ is not put back, since the whole quick read is
    // then given up.
    bool String(std::string_view& out) {
        if (at_ == end_ || *at_ != '"')
            return false;
        const char* begin = ++at_;
        for (; at_ != end_; ++at_) {
            // Where char is signed, bytes from 0x80 up would be negative; the cast makes them
            // compare as 128 to 255.
            const auto c = static_cast<unsigned char>(*at_);
            if (c == '"') {
                out = std::string_view(begin, static_cast<size_t>(at_ - begin));
                ++at_;
                return true;
            }
            // Control characters are not allowed bare in a JSON string, a backslash would need
            // decoding, and bytes from 0x80 up would need checking as UTF-8. All three are left to
            // PathParser.
            if (c < 0x20 || c >= 0x80 || c == '\\')
                return false;
        }
        return false;
    }
    // Moves on only when the whole word matches, so Scalar can try one word after another from the
    // same place. What follows the word is checked by Read: in truex the x is neither a comma nor
    // a closing bracket.
    bool Literal(std::string_view word) {
        if (static_cast<size_t>(end_ - at_) < word.size() ||
            std::string_view(at_, word.size()) != word)
            return false;
        at_ += word.size();
        return true;
    }
    bool Digits() {
        const char* from = at_;
        while (at_ != end_ && *at_ >= '0' && *at_ <= '9')
            ++at_;
        return at_ != from;
    }
    bool Scalar(json& slot) {
        std::string_view text;
        if (*at_ == '"') {
            if (!String(text))
                return false;
            // Copies the characters, so the finished value does not depend on the text.
            slot = json::string_t(text);
            return true;
        }
        if (Literal("true")) {
            slot = true;
            return true;
        }
        if (Literal("false")) {
            slot = false;
            return true;
        }
        if (Literal("null")) {
            slot = nullptr;
            return true;
        }
        return Number(slot);
    }
    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?: a whole number is unsigned unless it has
    // a minus sign, a number with a fraction or an exponent is a double, rounded as strtod does.
    bool Number(json& slot) {
        const char* begin = at_;
        const bool negative = *at_ == '-';
        at_ += negative ? 1 : 0;
        const char* digits = at_;
        // Refuses a lone minus sign and leading zeros: 0 passes, 007 does not.
        if (!Digits() || (*digits == '0' && at_ - digits > 1))
            return false;
        bool whole = true;
        if (at_ != end_ && *at_ == '.') {
            ++at_;
            // A fraction or an exponent makes the number a double even when its value is whole:
            // 3.0 is stored as a double, and ContentLoader::Whole later refuses it.
            whole = false;
            if (!Digits())
                return false;
        }
        if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
            ++at_;
            whole = false;
            if (at_ != end_ && (*at_ == '+' || *at_ == '-'))
                ++at_;
            if (!Digits())
                return false;
        }
        if (whole) {
            // Eighteen digits give at most 999999999999999999, which fits both the signed and the
            // unsigned 64-bit type, so the sum below cannot overflow and its result can be
            // negated. The minus sign is not counted.
            if (at_ - digits > 18)
                return false;
            uint64_t n = 0;
            for (const char* d = digits; d != at_; ++d)
                n = n * 10 + static_cast<uint64_t>(*d - '0');
            if (negative)
                slot = -static_cast<json::number_integer_t>(n);
            else
                slot = static_cast<json::number_unsigned_t>(n);
            return true;
        }
        // strtod, as the checking parser reads a number, on a copy that ends in a NUL.
        char token[64];
        // The copy has room for 63 characters and the NUL. A longer number, or a locale with
        // another decimal point, goes to PathParser.
        const auto length = static_cast<size_t>(at_ - begin);
        if (length >= sizeof token || !pointIsDot_)
            return false;
        std::memcpy(token, begin, length);
        token[length] = '\0';
        char* end = nullptr;
        const double d = std::strtod(token, &end);
        // The whole token must be used up, and the result must be finite: 1e999 becomes infinity
        // here, and PathParser then reports it as out of range.
        if (end != token + length || !std::isfinite(d))
            return false;
        slot = d;
        return true;
    }

    // Declared before end_ because members are initialised in this order and the constructor works
    // out end_ from at_.
    const char* at_;
    const char* end_;
    bool pointIsDot_;  // strtod reads "1.5" as JSON means it only where the locale's point is '.'
};

}  // namespace

namespace {
// Null means that files come from the disk. It is a plain pointer without a lock, so it must not
// be changed while another thread is loading.
ContentFileReader g_contentFiles = nullptr;
}  // namespace

// Replaces the source of content files for later calls of ReadFile; null goes back to the disk.
void SetContentFileReader(ContentFileReader read) {
    g_contentFiles = read;
}

// The contents of out count only when the result is Read: a failed open leaves the old text in
// place, and a failed read leaves the part read so far.
ContentLoader::FileRead ContentLoader::ReadFile(const std::string& path, std::string& out) {
    if (g_contentFiles) {
        out.clear();
        // With a reader set, a failure is reported as Unreadable whatever its cause; NotRegular
        // comes only from the disk branch.
        return g_contentFiles(path, out) ? FileRead::Read : FileRead::Unreadable;
    }
    // Opened without waiting, then looked at: a FIFO or a device in a file's place would
    // otherwise block the load or never end.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return FileRead::Unreadable;
    struct stat st {};
    // Asks about the open descriptor and not the path, so the file examined is the one read below,
    // even if the path is replaced in between.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return FileRead::NotRegular;
    }
    out.clear();
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal arrived before any data was read; this is no failure, so the read is tried
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return FileRead::Unreadable;
        }
        // Zero bytes is the end of the file. A shorter read than the buffer is not, so the loop
        // goes on until it sees zero.
        if (n == 0)
            break;
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return FileRead::Read;
}

// Meant for the two failures; Read would also give "cannot be read". The words continue a message
// that begins with the file's name.
const char* ContentLoader::Why(FileRead r) {
    return r == FileRead::NotRegular ? "is not a regular file" : "cannot be read";
}

// Index(2) gives "[2]". PathParser and the checked readers both use it, so syntax errors and wrong
// values write array places alike.
std::string ContentLoader::Index(size_t i) {
    return "[" + std::to_string(i) + "]";
}

// Null means that the key is missing or that j is not an object. A member whose value is JSON null
// is still returned, so the readers refuse it and do not take it for a missing one. The pointer
// leads into j and lasts no longer than the member.
const ContentLoader::json* ContentLoader::Member(const json& j, std::string_view key) {
    if (!j.is_object())
        return nullptr;
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

// Keeps the first error and drops later ones, so the report names the place where loading first
// went wrong. The returned Failed lets a reader write return Fail(...) and give back an empty
// optional.
ContentLoader::Failed ContentLoader::Fail(const std::string& file, const std::string& where,
                                          const std::string& what) {
    if (!failed_)
        error_ = ContentError{file, where, what};
    failed_ = true;
    return {};
}

// Fail for functions that return bool.
bool ContentLoader::Reject(const std::string& file, const std::string& where,
                           const std::string& what) {
    Fail(file, where, what);
    return false;
}

// path is what gets opened, shown is the name that errors carry. Fold gets the raw text before it
// is parsed, so it has also seen text that then turns out to be invalid.
std::optional<json> ContentLoader::ParseFile(const std::string& path, const std::string& shown) {
    std::string text;
    if (const FileRead r = ReadFile(path, text); r != FileRead::Read)
        return Fail(shown, "(file)", Why(r));
    Fold(shown, text);
    return ParseText(text, shown);
}

// Tries QuickReader first, which says only yes or no. When it gives up, PathParser reads the same
// text from the start and either accepts it, as with a string holding escapes, or supplies the
// field and the reason.
std::optional<json> ContentLoader::ParseText(const std::string& text, const std::string& shown) {
    json j;
    if (!QuickReader(text).Read(j)) {
        // QuickReader may have left a half-built value, and PathParser expects to start from an
        // empty one.
        j = json();
        PathParser parser(j);
        // The first flag demands that nothing follows the value, the second that comments count as
        // errors.
        if (!json::sax_parse(text, &parser, json::input_format_t::json, true, false))
            return Fail(shown, parser.where(), parser.what());
    }
    // An array or a bare number is valid JSON and gets this far, but the callers are promised an
    // object.
    if (!j.is_object())
        return Fail(shown, "(file)", "must hold a JSON object");
    return j;
}

// The quick test without an error report: on false, out is unchanged and nothing is recorded.
// Callers then use Number, which finds the reason and needs the field path.
bool ContentLoader::PlainNumber(const json& j, float& out) {
    const double d = j.is_number() ? j.get<double>() : std::nan("");
    // A value that is not a number became NaN above. Comparisons with NaN are false, so the
    // negated form refuses it along with numbers that are too large; writing it as > would let NaN
    // through.
    if (!(std::fabs(d) <= kMaxContentMagnitude))
        return false;
    out = static_cast<float>(d);
    return true;
}

std::optional<float> ContentLoader::Number(const json& j, const std::string& file,
                                           const std::string& where) {
    if (!j.is_number())
        return Fail(file, where, "must be a number");
    const double d = j.get<double>();
    // Checked on the double, before it is narrowed: 1e39 is an ordinary double but has no float
    // value.
    if (!std::isfinite(d) || std::fabs(d) > FLT_MAX)
        return Fail(file, where, "must be a number within the range of a float (±3.4e38)");
    if (!InRange(d, -kMaxContentMagnitude, kMaxContentMagnitude, false, file, where))
        return {};
    return static_cast<float>(d);
}

std::optional<int> ContentLoader::Whole(const json& j, const std::string& file,
                                        const std::string& where) {
    // Goes by how the number was stored, not by its value, so 3.0 and 1e3 are refused: both were
    // read as doubles.
    if (!j.is_number_integer())
        return Fail(file, where, "must be a whole number");
    // The two storage types are compared separately. Read as int64_t, the unsigned
    // 18446744073709551615 would turn into -1 and pass the range test.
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
    // There is no conversion from other types: 0, 1 and "true" are refused.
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

// A missing key gives the fallback, which is not checked against names and must not be null. A key
// that is present must match one of the names exactly, including upper and lower case.
std::optional<std::string> ContentLoader::Choice(const json& parent, const char* key,
                                                 const char* fallback,
                                                 std::initializer_list<std::string_view> names,
                                                 const std::string& file,
                                                 const std::string& where) {
    const json* j = Member(parent, key);
    if (j == nullptr)
        return std::string(fallback);
    if (j->is_string())
        for (std::string_view n : names)
            if (j->get_ref<const std::string&>() == n)
                return std::string(n);
    // Built only after no name matched: the names low and high give "low, high".
    std::string allowed;
    for (std::string_view n : names)
        allowed += (allowed.empty() ? "" : ", ") + std::string(n);
    if (!j->is_string())
        return Fail(file, where, "must be one of " + allowed);
    return Fail(file, where, "'" + j->get_ref<const std::string&>() + "' is not one of " + allowed);
}

std::optional<Vec3> ContentLoader::Vector(const json& j, const std::string& file,
                                          const std::string& where) {
    // Exactly three elements; a shorter array is not filled up with zeros.
    if (!j.is_array() || j.size() != 3)
        return Fail(file, where, "must be an array of 3 numbers");
    float xyz[3];
    for (size_t i = 0; i < 3; ++i) {
        // An element's path is put together only when Number refuses it.
        if (!PlainNumber(j[i], xyz[i])) {
            // Number repeats the test with the element's path and records the error, for example
            // at position[1] when where is position.
            auto n = Number(j[i], file, where + Index(i));
            if (!n)
                return {};
            xyz[i] = *n;
        }
    }
    return Vec3{xyz[0], xyz[1], xyz[2]};
}

std::optional<Color> ContentLoader::ColorOf(const json& j, const std::string& file,
                                            const std::string& where) {
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        // Seven characters are the # and three pairs of digits, nine are the # and four pairs. The
        // loops below rely on these lengths to stay inside the string.
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#')
            return Fail(file, where, "must be #rrggbb or #rrggbbaa");
        // Alpha starts at 1, so a colour given without it is opaque.
        float channels[4] = {0, 0, 0, 1};
        // Channel c takes the characters at 1 + 2c and 2 + 2c. With 7 characters c runs from 0 to
        // 2, with 9 from 0 to 3.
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
                // The first digit counts sixteenfold: ff gives 15 * 16 + 15 = 255, and 80 gives 8
                // * 16 + 0 = 128.
                v = v * 16 + d;
            }
            // Maps 0 to 255 onto 0 to 1, so #ff8000 becomes about 1, 0.502, 0 with alpha 1.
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
        // Array channels are fractions, not bytes: [255, 0, 0] is refused at its first element.
        // Number comes first because the range test needs a number.
        if (!InRange(*c, 0, 1, false, file, where + Index(i)))
            return {};
        channels[i] = *c;
    }
    return Color{channels[0], channels[1], channels[2], channels[3]};
}

// A missing key returns true and leaves out as it was, so the caller sets its default there
// beforehand. False means that the key is present but its value was refused; out is then unchanged
// too.
bool ContentLoader::OptionalNumber(const json& parent, const char* key, float& out,
                                   const std::string& file, const std::string& where) {
    if (const json* j = Member(parent, key)) {
        if (PlainNumber(*j, out))
            return true;
        // The path is put together only here, after the quick test has failed, so good values cost
        // no string building.
        auto v = Number(*j, file, where + "." + key);
        if (!v)
            return false;
        out = *v;
    }
    return true;
}

// Follows the same rule as OptionalNumber: a missing key keeps the value in out, and a present
// null is an error.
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

// out is assigned only once all three numbers are accepted, so a bad element never leaves it half
// changed.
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

// An item that is not an object, one without a name and one whose name is not a string get the
// same message. An empty string passes.
std::optional<std::string> ContentLoader::ItemName(const json& item, const std::string& file,
                                                   const std::string& where) {
    const json* name = Member(item, "name");
    if (name == nullptr || !name->is_string())
        return Fail(file, where + ".name", "is missing or not a string");
    return name->get<std::string>();
}

}  // namespace pl::engine
