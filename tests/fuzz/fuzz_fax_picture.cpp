// The conversion of pictures of any kind into fax pages: never a crash, and no page larger
// than a fax page, whatever size and resolution the picture gives. The first byte of an input
// picks the resolution (bit 0: fine), the rest is the picture, known by its content alone.

#include "fax_check.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QString picture = Fuzz::writeFile(QStringLiteral("picture"), Fuzz::bytesOf(data + 1, size - 1));
    Fuzz::checkSentPages(picture, (data[0] & 1) != 0);
    return 0;
}
