// Inside view of the file calls (files.cpp) for the rest of the kernel.
#pragma once

#include <cstddef>

#include "win16/types.h"

namespace win16 {

// Writes all of `data` to the descriptor, retrying short writes; false on an error or when
// an injected file-write fault fires (nothing is written then).
bool write_fully(int fd, const void* data, size_t size);

// The descriptor behind an open HFILE, or -1.
int file_descriptor(HFILE file);

// Closes the handle like _lclose, except that a file being created (OF_CREATE, _lcreat)
// does not replace its target: the temporary file is removed.  For a save that failed
// before all of it was written.
void abandon_file(HFILE file);

}  // namespace win16
