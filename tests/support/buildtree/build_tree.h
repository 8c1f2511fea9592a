// Paths in the build folder, found from the running program. Test programs
// take their build and source paths relative to the build folder's top
// (hv_tree_path_definitions), so that their compilation is the same in
// every checkout and the compiler cache serves a fresh clone.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace hvtest {

// The absolute, lexically normal path of `relative` taken from the top of the
// build folder: the nearest folder above this program that holds
// "CMakeCache.txt". A trailing "/" of `relative` is kept. Aborts when the
// program runs outside its build folder.
inline std::string BuildTreePath(std::string_view relative) {
    namespace fs = std::filesystem;
    static const fs::path top = []() -> fs::path {
        std::error_code error;
        const fs::path self = fs::read_symlink("/proc/self/exe", error);
        for (fs::path folder = self.parent_path(); !error && folder.is_absolute(); folder = folder.parent_path()) {
            if (fs::exists(folder / "CMakeCache.txt", error)) return folder;
            if (folder == folder.parent_path()) break;
        }
        fprintf(stderr, "hvtest: no build folder (CMakeCache.txt) above %s; run test programs from their build\n",
                self.c_str());
        abort();
    }();
    std::string path = (top / relative).lexically_normal().string();
    const bool folder = !relative.empty() && relative.back() == '/';
    if (!folder && path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace hvtest
