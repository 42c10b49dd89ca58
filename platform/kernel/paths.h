// Mapping the DOS-style paths programs use onto this machine's file system.
//
// `\` and `/` both separate components; a leading drive "C:" (the one drive) names the
// root.  An existing file is found by its exact path first, then by matching each
// component without regard to case, so upper-cased DOS names still open.
#pragma once

#include <string>

namespace win16 {

// The path with `\` turned into `/` and a leading "C:" removed (an empty string for any
// other drive letter, which names no drive).
std::string native_path(const char* dos_path);

// The existing file or folder the path names, exact or by case-insensitive components;
// empty when there is none.
std::string find_existing(const std::string& path);

// The path to create a file at: its folder found as find_existing does, its last component
// matched case-insensitively to an existing entry or kept as given.  Empty when the folder
// does not exist.
std::string path_for_create(const std::string& path);

// The absolute form of a path (the current folder put in front of a relative one, "." and
// ".." components resolved by text).
std::string absolute_path(const std::string& path);

}  // namespace win16
