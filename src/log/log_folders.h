#pragma once
// Checks, and creates when missing, the folders of a file path relative to the current
// directory.
namespace marvane::log {
void EnsureFolderOfFile(const char* path);
} // namespace marvane::log
