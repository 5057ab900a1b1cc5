#pragma once
// A file operation run through SHFileOperationA on lists of paths.
#include "win32/windows.h"

#include <string>
#include <vector>

namespace shell_test {

// Names as a list of strings that each end with a 0, the list ending with one more.
inline std::string List(const std::vector<std::string>& names) {
    std::string s;
    for (auto& n : names)
        s += n + '\0';
    return s + '\0';
}

// Runs the operation at once; frees the name mappings it hands back.
struct Op {
    SHFILEOPSTRUCTA op{};
    std::string from, to;
    int result = -1;
    Op(UINT func, const std::vector<std::string>& src, const std::vector<std::string>& dst,
       FILEOP_FLAGS flags) {
        from = List(src);
        to = List(dst);
        op.wFunc = func;
        op.pFrom = from.c_str();
        op.pTo = dst.empty() ? nullptr : to.c_str();
        op.fFlags = flags;
        result = SHFileOperationA(&op);
    }
    ~Op() {
        if (op.hNameMappings)
            SHFreeNameMappings(op.hNameMappings);
    }
};

} // namespace shell_test
