// CFile over the kernel's file calls, CMemFile over a growable byte vector, and CArchive,
// the buffered stream that Serialize functions read and write.  Numbers are stored
// little-endian byte by byte, so an archive reads back the same on any machine.
#include <algorithm>
#include <cstring>

#include "framework/state.h"
#include "kernel/files.h"
#include "win16/kernel.h"

// Moves bytes between callers and a file, which is either a kernel handle or a block of memory,
// and throws when a transfer or a seek fails. An archive puts one buffer in front of such a file:
// when loading, the bytes from m_cur up to m_max are still unread; when storing, the bytes below
// m_cur still wait to be written. The archive uses the file through a pointer and does not close
// it, so the file must outlive the archive and be closed after it. A storing caller learns of a
// failed last write only from Close.
IMPLEMENT_DYNAMIC(CFile, CObject)
IMPLEMENT_DYNAMIC(CMemFile, CFile)

namespace {

INT file_error_cause(UINT dos_error) {
    switch (dos_error) {
        case 2: return CFileException::fileNotFound;
        case 3: return CFileException::badPath;
        case 4: return CFileException::tooManyOpenFiles;
        case 5: return CFileException::accessDenied;
        default: return CFileException::generic;
    }
}

}  // namespace

CFile::CFile() : m_hFile(HFILE_ERROR) {}

CFile::CFile(LPCSTR lpszFileName, UINT nOpenFlags) : m_hFile(HFILE_ERROR) {
    CFileException error;
    if (!Open(lpszFileName, nOpenFlags, &error)) throw error;
}

CFile::~CFile() {
    // The result of this close is dropped; a caller that must know whether it succeeded calls
    // Close first.
    if (IsOpen()) _lclose(m_hFile);
}

BOOL CFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
    // The old file is closed before the new one is tried, so a failed open leaves the object with
    // no file. Close can throw, even though a failed open is reported by the result.
    if (IsOpen()) Close();
    UINT mode = nOpenFlags & (modeWrite | modeReadWrite);
    if (nOpenFlags & modeCreate) mode |= OF_CREATE;
    OFSTRUCT of{};
    HFILE h = OpenFile(lpszFileName, &of, mode);
    if (h == HFILE_ERROR) {
        if (pError) pError->m_cause = file_error_cause(of.nErrCode);
        return FALSE;
    }
    m_hFile = h;
    return TRUE;
}

UINT CFile::Read(void* lpBuf, UINT nCount) {
    if (nCount == 0) return 0;
    UINT n = _lread(m_hFile, lpBuf, nCount);
    // A count below nCount is no error, since the file may simply end; only the error value
    // throws.
    if (n == (UINT)HFILE_ERROR) throw CFileException(CFileException::generic);
    return n;
}

void CFile::Write(const void* lpBuf, UINT nCount) {
    if (nCount == 0) return;  // _lwrite of 0 bytes would truncate the file
    if (_lwrite(m_hFile, lpBuf, nCount) != nCount) throw CFileException(CFileException::diskFull);
}

LONG CFile::Seek(LONG lOff, UINT nFrom) {
    LONG pos = _llseek(m_hFile, lOff, (INT)nFrom);
    if (pos == -1) throw CFileException(CFileException::badSeek);
    return pos;
}

DWORD CFile::GetPosition() const {
    LONG pos = _llseek(m_hFile, 0, current);
    if (pos == -1) throw CFileException(CFileException::badSeek);
    return (DWORD)pos;
}

DWORD CFile::GetLength() const {
    // The length is found by moving the real file pointer, so it must be put back. At position 10
    // of a 300-byte file, pos is 10, length is 300, and the third seek returns to 10.
    LONG pos = _llseek(m_hFile, 0, current);
    LONG length = _llseek(m_hFile, 0, end);
    if (pos == -1 || length == -1 || _llseek(m_hFile, pos, begin) == -1) throw CFileException(CFileException::badSeek);
    return (DWORD)length;
}

void CFile::Close() {
    if (!IsOpen()) return;
    HFILE h = m_hFile;
    // The handle is forgotten before the close, so that if the close throws, neither the
    // destructor nor Abort uses it a second time.
    m_hFile = HFILE_ERROR;
    if (_lclose(h) == HFILE_ERROR) throw CFileException(CFileException::generic);
}

void CFile::Abort() {
    if (!IsOpen()) return;
    HFILE h = m_hFile;
    m_hFile = HFILE_ERROR;
    win16::abandon_file(h);
}

UINT CMemFile::Read(void* lpBuf, UINT nCount) {
    // A seek may have gone past the end; without this test the subtraction below would wrap. With
    // 10 bytes held and the position at 7, a request for 8 returns 3.
    if (m_position >= m_data.size()) return 0;
    UINT n = (UINT)std::min<size_t>(nCount, m_data.size() - m_position);
    std::memcpy(lpBuf, m_data.data() + m_position, n);
    m_position += n;
    return n;
}

void CMemFile::Write(const void* lpBuf, UINT nCount) {
    size_t end = (size_t)m_position + nCount;
    // With 4 bytes held and the position at 6, writing 2 grows the vector to 8 and leaves bytes 4
    // and 5 zero.
    if (end > m_data.size()) m_data.resize(end);  // a gap left by a seek reads as zeros
    std::memcpy(m_data.data() + m_position, lpBuf, nCount);
    m_position = (DWORD)end;
}

LONG CMemFile::Seek(LONG lOff, UINT nFrom) {
    // The sum is made in 64 bits so that it cannot overflow before the range check. With 10 bytes
    // held, -3 from the end gives 7, while -11 throws and leaves m_position alone. Past the end is
    // allowed, and the data grows only at the next write.
    int64_t base = nFrom == begin     ? 0
                   : nFrom == current ? (int64_t)m_position
                   : nFrom == end     ? (int64_t)m_data.size()
                                      : -1;
    if (base < 0) throw CFileException(CFileException::badSeek);
    int64_t pos = base + lOff;
    if (pos < 0 || pos > INT32_MAX) throw CFileException(CFileException::badSeek);
    m_position = (DWORD)pos;
    return (LONG)pos;
}

// ---------------------------------------------------------------------------------------

CArchive::CArchive(CFile* pFile, UINT nMode, INT nBufSize)
    : m_pFile(pFile), m_nMode(nMode), m_buffer((size_t)std::max<INT>(nBufSize, 16)) {}

CArchive::~CArchive() {
    if (m_closed || !IsStoring()) return;
    try {
        Flush();
    } catch (const CException&) {
        // A destructor cannot report; a caller that needs to know calls Close first.
    }
}

UINT CArchive::Read(void* lpBuf, UINT nMax) {
    if (m_closed || !IsLoading()) throw CArchiveException(CArchiveException::writeOnly);
    BYTE* out = static_cast<BYTE*>(lpBuf);
    UINT done = 0;
    while (done < nMax) {
        // The buffer is refilled only once it is used up. With a 16-byte buffer and enough data, a
        // read of 20 copies 16, refills, then copies 4. A short result therefore means the file
        // returned no more bytes.
        if (m_cur == m_max) {
            m_cur = 0;
            m_max = m_pFile->Read(m_buffer.data(), (UINT)m_buffer.size());
            if (m_max == 0) break;
        }
        size_t n = std::min<size_t>(nMax - done, m_max - m_cur);
        std::memcpy(out + done, m_buffer.data() + m_cur, n);
        m_cur += n;
        done += (UINT)n;
    }
    return done;
}

void CArchive::read_exact(void* lpBuf, UINT nCount) {
    if (Read(lpBuf, nCount) != nCount) throw CArchiveException(CArchiveException::endOfFile);
}

void CArchive::Write(const void* lpBuf, UINT nCount) {
    if (m_closed || !IsStoring()) throw CArchiveException(CArchiveException::readOnly);
    const BYTE* in = static_cast<const BYTE*>(lpBuf);
    while (nCount > 0) {
        // A full buffer is written only when more bytes arrive. Storing 20 bytes through an empty
        // 16-byte buffer flushes the first 16 and leaves 4 waiting.
        if (m_cur == m_buffer.size()) Flush();
        size_t n = std::min<size_t>(nCount, m_buffer.size() - m_cur);
        std::memcpy(m_buffer.data() + m_cur, in, n);
        m_cur += n;
        in += n;
        nCount -= (UINT)n;
    }
}

void CArchive::Flush() {
    if (!IsStoring() || m_cur == 0) return;
    size_t n = m_cur;
    m_cur = 0;  // what failed to reach the file is not written again by the destructor
    m_pFile->Write(m_buffer.data(), (UINT)n);
}

void CArchive::Close() {
    if (m_closed) return;
    // Set before the write, so that if it throws the archive still counts as closed and the
    // destructor does not try again.
    m_closed = true;
    if (IsStoring()) {
        size_t n = m_cur;
        m_cur = 0;
        if (n > 0) m_pFile->Write(m_buffer.data(), (UINT)n);
    }
}

namespace {

// Lowest byte first: the WORD 0x1234 is written as 0x34, 0x12. T can be at most four bytes wide,
// because the value passes through uint32_t.
template <class T>
void put_le(CArchive& ar, T value) {
    BYTE bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = (BYTE)((uint32_t)value >> (8 * i));
    ar.Write(bytes, sizeof(T));
}

template <class T>
T from_le(const BYTE* bytes) {
    uint32_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v |= (uint32_t)bytes[i] << (8 * i);
    return (T)v;
}

}  // namespace

CArchive& CArchive::operator<<(BYTE by) {
    Write(&by, 1);
    return *this;
}
CArchive& CArchive::operator<<(WORD w) {
    put_le(*this, w);
    return *this;
}
CArchive& CArchive::operator<<(LONG l) {
    // The cast keeps the bit pattern, so -2 is stored as FE FF FF FF and comes back as -2 through
    // the matching cast on reading.
    put_le(*this, (DWORD)l);
    return *this;
}
CArchive& CArchive::operator<<(DWORD dw) {
    put_le(*this, dw);
    return *this;
}

CArchive& CArchive::operator>>(BYTE& by) {
    read_exact(&by, 1);
    return *this;
}
CArchive& CArchive::operator>>(WORD& w) {
    // The bytes go to a local first, so w keeps its old value if the stream ends early and
    // read_exact throws.
    BYTE b[2];
    read_exact(b, 2);
    w = from_le<WORD>(b);
    return *this;
}
CArchive& CArchive::operator>>(INT& i) {
    // An INT is read from two bytes of the stream, by way of WORD.
    WORD w;
    *this >> w;
    i = (INT)w;
    return *this;
}
CArchive& CArchive::operator>>(LONG& l) {
    DWORD dw;
    *this >> dw;
    l = (LONG)dw;
    return *this;
}
CArchive& CArchive::operator>>(DWORD& dw) {
    BYTE b[4];
    read_exact(b, 4);
    dw = from_le<DWORD>(b);
    return *this;
}
