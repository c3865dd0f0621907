// A large buffer freed once must not make later large buffers heap memory that a long run
// keeps resident.

#include "core/large_buffers.h"

#include <QTest>

#include <cstdlib>
#include <cstring>

#include <malloc.h>

namespace {

// Through a volatile pointer, so the compiler cannot drop an allocation it sees unused.
void *(*volatile allocate)(std::size_t) = std::malloc;

std::size_t mappedBytes()
{
    return mallinfo2().hblkhd;
}

} // namespace

class TestLargeBuffers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aLargeBufferStaysAMappingAfterALargerOneWasFreed()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the sanitizer's allocator has no mapping threshold");
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
        QSKIP("the sanitizer's allocator has no mapping threshold");
#endif
#endif
        returnLargeBuffersToTheSystem();
        // Freeing a 4 MiB mapping would raise the library's threshold to 4 MiB.
        char *larger = static_cast<char *>(allocate(4 << 20));
        std::memset(larger, 1, 4 << 20);
        std::free(larger);

        const std::size_t before = mappedBytes();
        char *buffer = static_cast<char *>(allocate(1 << 20));
        std::memset(buffer, 1, 1 << 20);
        QVERIFY(mappedBytes() >= before + (1 << 20));
        std::free(buffer);
        QCOMPARE(mappedBytes(), before);
    }
};

QTEST_GUILESS_MAIN(TestLargeBuffers)
#include "tst_large_buffers.moc"
