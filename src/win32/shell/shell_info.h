#pragma once
// Shared parts of the shell's file information: the icon theme, the shared MIME database and
// the system image lists.
#include "win32/shellinfo.h"

#include <istream>
#include <map>
#include <string>
#include <vector>

namespace marvane::shell {

// The freedesktop data folders ($XDG_DATA_HOME, then $XDG_DATA_DIRS), most important first.
std::vector<std::string> DataDirs();

// A named icon's PNG file at the size, or empty.
std::string LookupIcon(const std::string& name, int size);

// Straight-alpha BGRA pixels of a PNG file scaled to size x size; false when it cannot be read.
bool LoadPng(const std::string& file, int size, std::vector<uint32_t>& pixels);

// The MIME type of a file name from the shared MIME database's globs, or empty.
std::string MimeTypeOf(const std::string& fileName);
// The English description of a MIME type, or empty.
std::string MimeComment(const std::string& type);
// The icon names to try for a MIME type, best first.
std::vector<std::string> MimeIconNames(const std::string& type);

// Index in both system image lists of the first of the names that the theme has, or of the
// library's own picture for the first name when the theme has none of them.
int SystemIconIndex(const std::vector<std::string>& names);

// Reads the keys of one group of a desktop-style file ("key=value" lines under "[group]", '#'
// starting a comment) with their values as written; a key's first occurrence wins. False when
// the group is not there.
bool ReadKeyGroup(std::istream& in, const std::string& group,
                  std::map<std::string, std::string>& keys);

} // namespace marvane::shell
