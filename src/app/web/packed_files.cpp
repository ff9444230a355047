#include "app/web/packed_files.hpp"

namespace pl::web {

bool ReadPackedFile(const std::string& path, std::string& out) {
    for (size_t i = 0; i < kPackedFileCount; ++i) {
        if (path == kPackedFiles[i].path) {
            out.assign(kPackedFiles[i].data, kPackedFiles[i].size);
            return true;
        }
    }
    return false;
}

}  // namespace pl::web
