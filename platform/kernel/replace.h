// Replacing a file whole: the one way the platform writes a file that may already exist.
//
// The new contents go to a temporary file in the target's own folder, named
// ".NAME.PID.XXXXXX.tmp" and created exclusively, so no other run can collide with it.
// commit() syncs every byte, renames the temporary file over the target and, where that
// replaced a file, syncs the folder (a new name needs no wait: a crash before the folder
// reaches the disk leaves no file there, never a part of one); until then the old file is
// untouched, and abandon() (or destroying an uncommitted replacement) removes the temporary
// file.  What the replacement keeps of the target:
//
// - its mode, and its owner and group when this process may give them away (root);
// - a symbolic link, also a dangling one: the file it names is replaced, the link stays;
// - its other hard links: a file with more than one name is not renamed over but, once the
//   new contents are whole and synced in the temporary file, written over in place (after
//   reserving the space it needs), truncated and synced, so every name shows the new
//   contents.  That write is not atomic: if it fails half-way, this name gets the whole new
//   contents by rename after all and the failure is still reported;
// - a read-only target (no write bit at all, or not writable by this process) is refused
//   with EACCES, as OpenFile refuses it, and so is anything that is not a regular file.
//
// A run killed while writing leaves its temporary file; the next replacement of the same
// target removes every such file whose process is gone and which no one holds locked (a
// writer keeps its temporary file locked while it is open).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace win16 {

class FileReplacement {
public:
    enum class Existing {
        Replace,  // the usual case
        Keep,     // create only: commit() fails with EEXIST when the target appeared meanwhile
    };

    FileReplacement() = default;
    FileReplacement(FileReplacement&& other) noexcept;
    FileReplacement& operator=(FileReplacement&& other) noexcept;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    ~FileReplacement() { abandon(); }

    // Starts replacing the file at `path` (a native path).  `mode` is the mode of a new
    // file, before the umask; an existing target keeps its own.  0, or an errno value.
    int begin(const std::string& path, mode_t mode = 0666, Existing existing = Existing::Replace);

    // The descriptor of the temporary file, open for reading and writing; -1 once sealed.
    int fd() const { return m_fd; }
    bool active() const { return !m_temp.empty(); }
    // The file that commit() replaces, with symbolic links followed.
    const std::string& target() const { return m_target; }
    const std::string& temp_path() const { return m_temp; }

    // Writes every byte (through write_fully, so injected write faults reach it).  A failed
    // write is remembered: commit() then fails and the target stays as it was.
    bool write(const void* data, size_t size);
    bool write(std::string_view text) { return write(text.data(), text.size()); }
    // The first failure of a write, 0 while there is none.
    int error() const { return m_error; }
    // Marks the replacement as failed, for writes the caller made on fd() itself.
    void mark_failed(int error);

    // Syncs and closes the temporary file but keeps it aside, so a file that waits for the
    // rest of its job holds no descriptor.  0 or an errno value.
    int seal();
    // Seals, renames the temporary file over the target (or, for a target with several
    // hard links, copies it in) and syncs the folder when a file was there.  0 or an errno value; on failure the
    // temporary file is gone and the target is as it was, but for the half-way case above.
    int commit();
    // Removes the temporary file; the target stays as it was.
    void abandon();

private:
    int m_fd = -1;
    int m_error = 0;
    Existing m_existing = Existing::Replace;
    std::string m_target;
    std::string m_temp;
};

// Replaces the file at `path` with `data` at once.  0 or an errno value.
int replace_file(const std::string& path, std::string_view data, mode_t mode = 0666);

// The file that writing `path` reaches: symbolic links followed (a dangling one to the
// file it would create).  `path` itself when it is no link; empty for a loop.
std::string write_target(const std::string& path);

}  // namespace win16
