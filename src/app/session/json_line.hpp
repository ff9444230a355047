// A small writer of one JSON object per line, with keys in the order given and numbers in
// their shortest exact form, so that traces are byte-identical from run to run.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#ifdef __EMSCRIPTEN__
#include "app/session/shortest_chars.hpp"
#endif

namespace pl::app {

// Commas follow from two flags. first_ is true just after an opening bracket, so the next item
// gets none; pendingValue_ is true between a key and its value, so the value gets none either.
// Object().Key("a").Value(1).Key("b").Value(2).End() gives {"a":1,"b":2}. Nesting is not checked:
// the caller must pair the brackets and follow each key with one value.
class JsonLine {
  public:
    JsonLine& Key(std::string_view k) {
        Sep();
        Str(k);
        out_ += ':';
        pendingValue_ = true;
        return *this;
    }
    JsonLine& Value(std::string_view s) {
        Begin();
        Str(s);
        return *this;
    }
    // Without this overload a string literal would pick Value(bool), since pointer to bool is a
    // built-in conversion and string_view a user-defined one.
    JsonLine& Value(const char* s) { return Value(std::string_view(s)); }
    JsonLine& Value(bool b) {
        Begin();
        out_ += b ? "true" : "false";
        return *this;
    }
    JsonLine& Value(int v) { return Int(v); }
    JsonLine& Value(int64_t v) { return Int(v); }
    JsonLine& Value(uint64_t v) {
        Begin();
        out_ += std::to_string(v);
        return *this;
    }
    JsonLine& Value(float v) { return Real(v); }
    JsonLine& Value(double v) { return Real(v); }
    JsonLine& Null() {
        Begin();
        out_ += "null";
        return *this;
    }
    JsonLine& Object() {
        Begin();
        out_ += '{';
        first_ = true;
        return *this;
    }
    JsonLine& End() {
        out_ += '}';
        // The closed object is itself an item of whatever encloses it, so the next item there
        // needs a comma.
        first_ = false;
        return *this;
    }
    JsonLine& Array() {
        Begin();
        out_ += '[';
        first_ = true;
        return *this;
    }
    JsonLine& EndArray() {
        out_ += ']';
        first_ = false;
        return *this;
    }
    template <class T>
    JsonLine& Field(std::string_view k, T v) {
        Key(k);
        return Value(v);
    }
    const std::string& str() const { return out_; }

  private:
    /// A float or a double in the shortest text that reads back as it, or null when it is not
    /// finite.
    template <class Number>
    JsonLine& Real(Number v) {
        Begin();
        if (!std::isfinite(v)) {
            out_ += "null";
            return *this;
        }
#ifdef __EMSCRIPTEN__
        out_ += ShortestChars(v);
#else
        char buf[40];
        // With no precision given, to_chars writes the fewest digits that read back as the same
        // value of v's own type: 0.1f gives 0.1, where widening it to double first would give
        // 0.10000000149011612.
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        out_.append(buf, r.ptr);
#endif
        return *this;
    }
    template <class I>
    JsonLine& Int(I v) {
        Begin();
        out_ += std::to_string(v);
        return *this;
    }
    void Sep() {
        if (!first_)
            out_ += ',';
        first_ = false;
    }
    // Called before a value or an opening bracket: after a key it just uses up the flag, and in an
    // array it writes the comma.
    void Begin() {
        if (pendingValue_) {
            pendingValue_ = false;
            return;
        }
        Sep();
    }
    void Str(std::string_view s) {
        out_ += '"';
        for (char c : s) {
            switch (c) {
                case '"':
                    out_ += "\\\"";
                    break;
                case '\\':
                    out_ += "\\\\";
                    break;
                case '\n':
                    out_ += "\\n";
                    break;
                case '\r':
                    out_ += "\\r";
                    break;
                case '\t':
                    out_ += "\\t";
                    break;
                default:
                    if (static_cast<unsigned char>(c) < 0x20) {
                        char buf[8];
                        std::snprintf(buf, sizeof buf, "\\u%04x", c);
                        out_ += buf;
                    } else {
                        out_ += c;
                    }
            }
        }
        out_ += '"';
    }
    std::string out_;
    bool first_ = true;
    bool pendingValue_ = false;
};

}  // namespace pl::app
