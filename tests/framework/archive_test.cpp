// CArchive over CMemFile: exact little-endian bytes, buffer refills, and the errors of
// reading past the end and of writing to a loading archive.
#include <gtest/gtest.h>

#include <vector>

#include <win16/framework.h>

namespace {

// The storing archive sits in its own block so that it is closed and destroyed before the file is
// inspected and then read back.
TEST(Archive, NumbersAreStoredLittleEndianAndReadBack) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << (BYTE)0xAB << (WORD)0x1234 << (INT)-2 << (LONG)-5 << (DWORD)0xDEADBEEF;
        ar.Close();
    }
    // INT takes two bytes here and LONG four, so -2 becomes FE FF and -5 becomes FB FF FF FF. The
    // five values fill 1 + 2 + 2 + 4 + 4 = 13 bytes, with no padding between them.
    const std::vector<BYTE> expected = {0xAB, 0x34, 0x12, 0xFE, 0xFF, 0xFB, 0xFF, 0xFF, 0xFF, 0xEF, 0xBE, 0xAD, 0xDE};
    EXPECT_EQ(file.Data(), expected);

    file.Seek(0, CFile::begin);
    CArchive ar(&file, CArchive::load);
    BYTE b;
    WORD w;
    INT i;
    LONG l;
    DWORD dw;
    ar >> b >> w >> i >> l >> dw;
    EXPECT_EQ(b, 0xAB);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(l, -5);
    EXPECT_EQ(dw, 0xDEADBEEFu);
    // The five reads used up all 13 bytes, so even a one-byte read now fails.
    EXPECT_THROW(ar >> b, CArchiveException);
}

TEST(Archive, DataLargerThanTheBufferCrossesRefills) {
    CMemFile file;
    std::vector<BYTE> data(1000);
    // The cast wraps at 256, and 16 bytes further on the value differs by 112, so a lost or
    // repeated 16-byte buffer would show in the comparison.
    for (size_t k = 0; k < data.size(); ++k) data[k] = (BYTE)(k * 7);
    {
        CArchive ar(&file, CArchive::store, 16);
        // Three bytes leave the 16-byte buffer partly filled, so the other 997 start in the middle
        // of it.
        ar.Write(data.data(), 3);
        ar.Write(data.data() + 3, (UINT)data.size() - 3);
    }  // the destructor flushes
    EXPECT_EQ(file.Data(), data);

    file.Seek(0, CFile::begin);
    CArchive ar(&file, CArchive::load, 16);
    std::vector<BYTE> back(1200);
    EXPECT_EQ(ar.Read(back.data(), 1200), 1000u);  // a short read, not an error
    back.resize(1000);
    EXPECT_EQ(back, data);
}

TEST(Archive, TruncatedNumberAndWrongDirectionThrow) {
    CMemFile file;
    BYTE one = 1;
    file.Write(&one, 1);
    file.Seek(0, CFile::begin);
    CArchive ar(&file, CArchive::load);
    DWORD dw = 0;
    try {
        // A DWORD needs four bytes and the file holds one.
        ar >> dw;
        FAIL() << "a DWORD from one byte";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
    EXPECT_THROW(ar << (WORD)1, CArchiveException);
    EXPECT_TRUE(ar.IsLoading());
    EXPECT_THROW(file.Seek(-1, CFile::begin), CFileException);
}

}  // namespace
