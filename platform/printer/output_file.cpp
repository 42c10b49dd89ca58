// Writing a printer's output file through the kernel's FileReplacement.
#include "printer/output_file.h"

#include <cerrno>

namespace win16::printer {

namespace {

// Writes an output file in two layers: OutputStream gathers small pieces and passes them to
// OutputFile, which hands them to FileReplacement and turns its error numbers into a Status. The
// order is open(), the writes, then commit(), which seals before it renames. A stream must be
// flushed before that, as neither commit() nor the stream's end does it.
Status from_error(int error, const char* message) {
    bool full = error == ENOSPC || error == EDQUOT;
    return Status::fail(full ? Outcome::OutOfDisk : Outcome::Error, message, error);
}

}  // namespace

Status OutputFile::open(const std::string& target) {
    discard();
    if (target.empty()) return Status::fail(Outcome::Error, "no output file named");
    if (int error = m_file.begin(target)) return from_error(error, "cannot create the output file");
    m_target = target;
    m_write_status = Status::success();
    return Status::success();
}

bool OutputFile::write(const void* data, size_t size) {
    // After a failure later writes are refused until open() starts afresh, so m_write_status keeps
    // the first error.
    if (m_file.fd() < 0 || !m_write_status.ok()) return false;
    if (m_file.write(data, size)) return true;
    m_write_status = from_error(m_file.error(), "cannot write the output file");
    return false;
}

Status OutputFile::seal() {
    if (!m_file.active()) return Status::fail(Outcome::Error, "no output file open");
    if (int error = m_file.seal(); error && m_write_status.ok())
        m_write_status = from_error(error, "cannot write the output file");
    return m_write_status;
}

Status OutputFile::commit() {
    Status result = seal();
    if (!m_file.active()) return result;
    if (int error = m_file.commit(); error && result.ok())
        result = Status::fail(Outcome::Error, "cannot replace the output file", error);
    if (!result.ok()) discard();
    return result;
}

void OutputFile::discard() { m_file.abandon(); }

bool OutputStream::put(const void* data, size_t size) {
    m_offset += size;
    if (m_buffer.size() + size <= kBuffer) {
        m_buffer.append(static_cast<const char*>(data), size);
        return true;
    }
    // With 60000 bytes held, a piece of 10000 would pass 65536: the 60000 are written first, which
    // keeps the order, and the 10000 start the buffer anew.
    if (!flush()) return false;
    if (size < kBuffer) {
        m_buffer.assign(static_cast<const char*>(data), size);
        return true;
    }
    return m_file.write(data, size);
}

bool OutputStream::flush() {
    bool ok = m_buffer.empty() || m_file.write(m_buffer.data(), m_buffer.size());
    m_buffer.clear();
    return ok;
}

}  // namespace win16::printer
