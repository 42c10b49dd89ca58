// An output file that replaces its target only when all of it was written: a thin layer over
// the kernel's FileReplacement (kernel/replace.h) that speaks the printer's Status.  The
// bytes go to a temporary file beside the target, and commit() renames it over the target.
// Until then (and after discard(), or when the object goes away uncommitted) any earlier
// file at the target path is untouched; the replaced file keeps its mode, owner and symbolic
// link, and a read-only target is refused at open().  Writes go through the kernel's
// write_fully, so the kernel's file-write fault injection reaches them; a failed write is
// remembered and fails commit().  Every driver that writes a file uses this class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/replace.h"
#include "printer/status.h"

namespace win16::printer {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { discard(); }

    // Creates the temporary file for `target` (a native path).
    Status open(const std::string& target);
    bool write(const void* data, size_t size);
    // Ends the writing (the data flushed to disk, the descriptor closed) but keeps the
    // temporary file aside; commit() then only renames.  Frees the descriptor of a file
    // that waits for the rest of its job.
    Status seal();
    Status commit();
    void discard();

    const std::string& target() const { return m_target; }
    // The first write failure, if any.
    const Status& write_status() const { return m_write_status; }

private:
    FileReplacement m_file;
    std::string m_target;
    Status m_write_status;
};

// Buffered writing to an OutputFile, counting the bytes (a PDF needs the offsets of its
// objects).  Small pieces gather in a buffer; large ones go straight through.
class OutputStream {
public:
    explicit OutputStream(OutputFile& file) : m_file(file) {}
    bool put(const void* data, size_t size);
    bool put(std::string_view text) { return put(text.data(), text.size()); }
    bool flush();
    uint64_t offset() const { return m_offset; }
    void reset() {
        m_buffer.clear();
        m_offset = 0;
    }

private:
    static constexpr size_t kBuffer = 64 * 1024;
    OutputFile& m_file;
    std::string m_buffer;
    uint64_t m_offset = 0;
};

}  // namespace win16::printer
