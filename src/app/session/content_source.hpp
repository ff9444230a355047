// Where the games a session runs beside its own (a ghost, a watched race) take their content
// from: the content file loaded again, or in the page, whose content is packed at build time,
// the packed content read again. Each game gets content of its own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/content.hpp"

namespace pl::app {

class ContentSource {
  public:
    using Loader = std::function<std::unique_ptr<engine::Content>(const ComponentRegistry&,
                                                                  engine::ContentError*)>;
    /// The content of the game file `gameFile`, the usual source.
    ContentSource(std::string gameFile)  // NOLINT(google-explicit-constructor)
        : load_([file = std::move(gameFile)](const ComponentRegistry& registry,
                                             engine::ContentError* error) {
              return engine::Content::Load(file, registry, error);
          }) {}
    ContentSource(const char* gameFile)  // NOLINT(google-explicit-constructor)
        : ContentSource(std::string(gameFile)) {}
    /// Content made by `load`.
    explicit ContentSource(Loader load) : load_(std::move(load)) {}

    /// Fresh content, or null with `error` filled when it cannot be loaded.
    std::unique_ptr<engine::Content> Load(const ComponentRegistry& registry,
                                          engine::ContentError* error) const {
        return load_(registry, error);
    }

  private:
    Loader load_;
};

}  // namespace pl::app
