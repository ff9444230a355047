// The command line read one option at a time, by every command of the game (the headless race,
// the window, the level tools, the sweep): a value is read whole or refused with one line that
// names the option and the value, a path may be neither empty nor another option, and an option
// that takes a value is given once.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <concepts>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app/session/strict_number.hpp"

namespace pl::app {

/// Reads the arguments one option at a time; each reader sets `error` when it refuses.
class OptionReader {
  public:
    OptionReader(const std::vector<std::string>& args, std::string* error)
        : args_(args), error_(error) {}

    bool Done() const { return i_ >= args_.size(); }
    const std::string& Next() { return args_[i_++]; }

    /// The value after `flag`; refused when it is missing or the flag came before (`once`).
    bool Value(const std::string& flag, std::string& out, bool once = true) {
        if (once && !seen_.insert(flag).second)
            return Fail(flag + " is given twice");
        if (Done())
            return Fail(flag + " needs a value");
        out = Next();
        return true;
    }
    /// A path: a value that is neither empty nor the next option (`--store --autopilot` has
    /// forgotten the path; a file of that name is given as `./--autopilot`).
    bool Path(const std::string& flag, std::string& out) {
        if (!Value(flag, out))
            return false;
        if (out.empty())
            return Fail(flag + ": the path is empty");
        if (out.rfind("--", 0) == 0)
            return Fail(flag + ": '" + out + "' is an option, not a path (write ./" + out +
                        " for a file of that name)");
        return true;
    }
    template <std::integral Int>
    bool Integer(const std::string& flag, Int lo, Int hi, Int& out) {
        std::string v;
        if (!Value(flag, v))
            return false;
        if (!ReadInteger<Int>(v, lo, hi, out))
            return Fail(flag + ": '" + v + "' is not " + WholeNumberRange(lo, hi));
        return true;
    }
    /// A count of whole numbers ("50", from 1 to `most`: `first` is left alone), or a range of
    /// them ("1000-1049", from `lo` to `hi`, the first no later than the last, at most `most`
    /// numbers): `first` and `count` are set, and `range` says which form was given.
    template <std::integral Int>
    bool CountOrRange(const std::string& flag, Int lo, Int hi, Int most, Int& first, Int& count,
                      bool& range) {
        std::string v;
        if (!Value(flag, v))
            return false;
        const size_t dash = v.find('-');
        range = dash != std::string::npos && dash > 0;
        if (!range) {
            if (!ReadInteger<Int>(v, Int{1}, most, count))
                return Fail(flag + ": '" + v + "' is not " + WholeNumberRange(Int{1}, most) +
                            " or a range A-B");
            return true;
        }
        Int a{}, b{};
        if (!ReadInteger<Int>(std::string_view(v).substr(0, dash), lo, hi, a) ||
            !ReadInteger<Int>(std::string_view(v).substr(dash + 1), lo, hi, b))
            return Fail(flag + ": '" + v + "' is not a range A-B of whole numbers from " +
                        std::to_string(lo) + " to " + std::to_string(hi));
        if (a > b)
            return Fail(flag + ": '" + v + "' ends before it starts");
        if (b - a >= most)
            return Fail(flag + ": '" + v + "' holds more than " + std::to_string(most));
        first = a;
        count = static_cast<Int>(b - a + 1);
        return true;
    }
    /// A list of `names` separated by commas ("falls,curve"), each given once.
    bool Choices(const std::string& flag, const std::vector<std::string>& names,
                 std::vector<std::string>& out) {
        std::string v;
        if (!Value(flag, v))
            return false;
        std::string allowed;
        for (const std::string& n : names)
            allowed += (allowed.empty() ? "" : ", ") + n;
        out.clear();
        size_t at = 0;
        while (true) {
            const size_t comma = std::min(v.find(',', at), v.size());
            const std::string item = v.substr(at, comma - at);
            if (std::find(names.begin(), names.end(), item) == names.end())
                return Fail(flag + ": '" + item + "' is not one of " + allowed);
            if (std::find(out.begin(), out.end(), item) != out.end())
                return Fail(flag + ": '" + item + "' is given twice");
            out.push_back(item);
            if (comma == v.size())
                return true;
            at = comma + 1;
        }
    }
    bool Number(const std::string& flag, double& out) {
        std::string v;
        if (!Value(flag, v))
            return false;
        if (!ReadFiniteNumber(v, out))
            return Fail(flag + ": '" + v + "' is not a number");
        return true;
    }
    /// One of `names`.
    bool Choice(const std::string& flag, std::initializer_list<std::string_view> names,
                std::string& out) {
        if (!Value(flag, out))
            return false;
        std::string allowed;
        for (std::string_view n : names) {
            if (out == n)
                return true;
            allowed += (allowed.empty() ? "" : ", ") + std::string(n);
        }
        return Fail(flag + ": '" + out + "' is not one of " + allowed);
    }
    /// A file that the run writes only at its end (a recording): its folder must be there and
    /// take files, and the path must not be a folder, so that a session is not played in vain.
    bool WritableLater(const std::string& flag, const std::string& path) {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path file(path);
        if (fs::is_directory(file, ec))
            return Fail(flag + ": '" + path + "' is a folder, not a file");
        const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
        if (!fs::is_directory(folder, ec))
            return Fail(flag + ": '" + path + "': there is no folder '" + folder.string() + "'");
        const bool exists = fs::exists(file, ec);
        if (exists ? ::access(file.c_str(), W_OK) != 0 : ::access(folder.c_str(), W_OK) != 0)
            return Fail(flag + ": '" + path + "' cannot be written");
        return true;
    }
    bool Fail(std::string why) {
        *error_ = std::move(why);
        return false;
    }
    bool Given(const std::string& flag) const { return seen_.count(flag) != 0; }

  private:
    const std::vector<std::string>& args_;
    std::string* error_;
    size_t i_ = 0;
    std::set<std::string> seen_;
};

}  // namespace pl::app
