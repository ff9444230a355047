// The persistent settings store: text keys to 32-bit signed integers.
#pragma once

#include <cstdint>
#include <string_view>

namespace pl {

/// A persistent map from a text key to a 32-bit signed integer. An absent key reads 0.
/// A value written during a frame is durable once that frame has ended.
class SettingsStore {
  public:
    virtual ~SettingsStore() = default;
    virtual int32_t GetInt(std::string_view key) = 0;
    virtual void SetInt(std::string_view key, int32_t value) = 0;
};

}  // namespace pl
