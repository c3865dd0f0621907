// Cover data files travel between users: never a crash, whatever a file holds, and a file
// the writer could have written reads and writes back to the same bytes.

#include "harness.h"

#include "fax/client/cover_data_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const CoverDataFile::Loaded loaded = CoverDataFile::read(Fuzz::bytesOf(data, size));
    FUZZ_CHECK(loaded.lines >= 0 && loaded.lines <= CoverDataFile::kCountLine);
    FUZZ_CHECK(
        CoverDataFile::acceptedRows(loaded.data.attachments, Fuzz::programFolder()).size() <= CoverDataFile::kMaxRows);
    const QByteArray written = CoverDataFile::write(loaded.data);
    const CoverDataFile::Loaded reread = CoverDataFile::read(written);
    FUZZ_CHECK(reread.lines == CoverDataFile::kCountLine);
    FUZZ_CHECK(CoverDataFile::write(reread.data) == written);
    return 0;
}
