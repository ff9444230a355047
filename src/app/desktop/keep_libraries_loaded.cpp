#include "app/desktop/keep_libraries_loaded.hpp"

#include <dlfcn.h>
#include <link.h>

namespace pl::desktop {

void KeepLibrariesLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            // The program itself has no name; a name that cannot be opened again (the vDSO)
            // is not a library that could be unloaded.
            if (info->dlpi_name && info->dlpi_name[0] != '\0') {
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
}

}  // namespace pl::desktop
