#pragma once

// Deflating a large part on several cores while it is being written. Internal to ooxml/.

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace ooxml {

// A part compressed as one raw deflate stream, in pieces, ready to be stored in a zip entry as it
// stands.
struct DeflatedPart
{
    std::vector<std::string> pieces;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0; // uncompressed
    std::uint32_t crc = 0;
};

// Takes the part's bytes in pieces, as a serializer produces them, and deflates them in chunks of
// 256 KiB on worker threads, the way pigz does: each chunk is primed with the last 32 KiB of the one
// before and ends on a byte boundary (a sync flush), so that the chunks put together are one
// ordinary deflate stream, compressed about as well as in one piece. Only the chunks in flight are
// held, not the whole uncompressed part, and their buffers are reused from chunk to chunk. The
// result does not depend on the number of threads.
class ParallelDeflater
{
public:
    explicit ParallelDeflater(int level);
    ~ParallelDeflater();
    ParallelDeflater(const ParallelDeflater &) = delete;
    ParallelDeflater &operator=(const ParallelDeflater &) = delete;

    void write(const char *data, std::size_t size);
    // Ends the stream; false when zlib failed (out of memory).
    bool finish(DeflatedPart *part);

    struct Slot;

private:
    void dispatch(bool last);
    void collect(Slot &slot);

    int m_level;
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::size_t m_current = 0; // the slot being filled
    std::size_t m_previous = 0; // the slot filled before it, whose tail primes the current chunk
    bool m_first = true;
    DeflatedPart m_part;
    bool m_ok = true;
};

} // namespace ooxml
