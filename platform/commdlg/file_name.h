// The pure parts of the file dialogs: the filter list, patterns matched against names, a
// typed name resolved against the folder, and the results written into OPENFILENAME.
// No windows here (file_dialog.cpp runs the dialog).
#pragma once

#include <string>
#include <vector>

#include "win16/windows.h"

namespace win16::commdlg {

struct Filter {
    std::string m_description;
    std::string m_patterns;  // as given: "*.BMP; *.DIB"
};

// lpstrFilter's pairs, up to the double NUL (at most `limit` bytes are read).  A trailing
// description without a pattern is dropped.
std::vector<Filter> parse_filters(LPCSTR filter, size_t limit = 32768);
// The single patterns of a pattern list ("*.BMP; *.DIB" -> "*.BMP", "*.DIB").
std::vector<std::string> split_patterns(const std::string& patterns);
bool has_wildcards(const std::string& text);

// A typed name as a native path: "\" counts as "/", a leading "C:" is the root, and a
// relative name is taken inside `folder`.
std::string resolve(const std::string& folder, const std::string& typed);
// The name's extension appended when its last part has none and `ext` is not empty.
std::string with_default_extension(const std::string& path, LPCSTR ext);

enum class Written { Ok, BufferTooSmall };
// Writes the chosen path into lpstrFile (and its name into lpstrFileTitle), with
// nFileOffset and nFileExtension.  A path that does not fit leaves in the first word of
// lpstrFile the size it needs (as the 16-bit dialogs do) and returns BufferTooSmall.
Written write_result(OPENFILENAME& ofn, const std::string& path);

}  // namespace win16::commdlg
