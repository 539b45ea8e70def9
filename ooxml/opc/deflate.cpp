#include "ooxml/opc/deflate.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <zlib.h>

namespace ooxml {

namespace {

    constexpr std::size_t kChunkSize = 256u * 1024u;
    constexpr std::size_t kWindowSize = 32u * 1024u; // deflate's window: how far back a chunk can refer

    // The stream of a thread that deflates parts of one chunk itself, reset from part to part: set up
    // anew for each, zlib's state (some 256 KiB, allocated and cleared) cost a deck of 600 small
    // parts more than deflating them, and a thread started for each part more again.
    struct KeptStream
    {
        ~KeptStream()
        {
            if (initialized)
                deflateEnd(&stream);
        }

        z_stream stream {};
        int level = 0;
        bool initialized = false;
    };

} // namespace

// The buffers of one chunk in flight, kept for the chunks that follow in the same slot.
struct ParallelDeflater::Slot
{
    ~Slot()
    {
        if (job.valid())
            job.wait();
        if (initialized)
            deflateEnd(&stream);
    }

    // Runs on a worker thread, or on the caller's with the caller's kept stream.
    bool deflateChunk(int level, bool last, KeptStream *kept = nullptr)
    {
        crc = static_cast<std::uint32_t>(
            crc32_z(0, reinterpret_cast<const Bytef *>(input.data()), static_cast<z_size_t>(input.size())));
        z_stream &z = kept ? kept->stream : stream;
        bool &ready = kept ? kept->initialized : initialized;
        if (kept && ready && kept->level != level) {
            deflateEnd(&z);
            ready = false;
        }
        // Raw deflate (negative window bits): the zip entry holds no zlib header.
        if (!ready) {
            if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
                return false;
            ready = true;
            if (kept)
                kept->level = level;
        } else if (deflateReset(&z) != Z_OK) {
            return false;
        }
        if (!dictionary.empty()
            && deflateSetDictionary(&z, reinterpret_cast<const Bytef *>(dictionary.data()),
                   static_cast<uInt>(dictionary.size()))
                != Z_OK)
            return false;
        // deflateBound covers the data; a sync flush adds a few bytes more.
        output.resize(deflateBound(&z, static_cast<uLong>(input.size())) + 64);
        z.next_in = reinterpret_cast<Bytef *>(input.data());
        z.avail_in = static_cast<uInt>(input.size());
        int status = Z_OK;
        do {
            if (z.total_out == output.size())
                output.resize(output.size() * 2);
            z.next_out = reinterpret_cast<Bytef *>(&output[z.total_out]);
            z.avail_out = static_cast<uInt>(output.size() - z.total_out);
            status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        } while (status == Z_OK && (last || z.avail_out == 0));
        output.resize(z.total_out);
        return last ? status == Z_STREAM_END : status == Z_OK || status == Z_BUF_ERROR;
    }

    std::string input;
    std::string dictionary;
    std::string output;
    z_stream stream {};
    bool initialized = false;
    std::uint32_t crc = 0;
    std::future<bool> job;
};

ParallelDeflater::ParallelDeflater(int level)
    : m_level(level)
{
    // One slot more than cores: the serializer fills one while the others are deflated.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t slots = std::min<std::size_t>(cores, 8) + 1;
    for (std::size_t i = 0; i < slots; ++i)
        m_slots.push_back(std::make_unique<Slot>());
}

ParallelDeflater::~ParallelDeflater() = default;

void ParallelDeflater::write(const char *data, std::size_t size)
{
    while (size > 0) {
        std::string &input = m_slots[m_current]->input;
        const std::size_t n = std::min(size, kChunkSize - input.size());
        input.append(data, n);
        data += n;
        size -= n;
        if (input.size() == kChunkSize)
            dispatch(false);
    }
}

void ParallelDeflater::dispatch(bool last)
{
    Slot &slot = *m_slots[m_current];
    const bool whole = m_first && last; // the part is one chunk
    if (m_first) {
        slot.dictionary.clear();
        m_first = false;
    } else {
        const std::string &before = m_slots[m_previous]->input;
        slot.dictionary.assign(
            before, before.size() - std::min(before.size(), kWindowSize), std::string::npos);
    }
    const int level = m_level;
    if (whole) {
        // Deflated here: a small part is done before a thread would have started.
        static thread_local KeptStream kept;
        std::promise<bool> done;
        done.set_value(slot.deflateChunk(level, last, &kept));
        slot.job = done.get_future();
        m_previous = m_current;
        m_current = (m_current + 1) % m_slots.size();
        return;
    }
    try {
        slot.job
            = std::async(std::launch::async, [&slot, level, last] { return slot.deflateChunk(level, last); });
    } catch (const std::system_error &) {
        // No thread to be had: deflate here and now.
        std::promise<bool> done;
        done.set_value(slot.deflateChunk(level, last));
        slot.job = done.get_future();
    }

    m_previous = m_current;
    m_current = (m_current + 1) % m_slots.size();
    // The next slot's last chunk must be out before its buffers are filled again; chunks are
    // collected in order, as every slot before it has been.
    Slot &next = *m_slots[m_current];
    if (next.job.valid())
        collect(next);
    next.input.clear();
    if (!last)
        next.input.reserve(kChunkSize);
}

void ParallelDeflater::collect(Slot &slot)
{
    m_ok = slot.job.get() && m_ok;
    m_part.crc = static_cast<std::uint32_t>(
        crc32_combine(m_part.crc, slot.crc, static_cast<z_off_t>(slot.input.size())));
    m_part.size += slot.input.size();
    m_part.compressedSize += slot.output.size();
    m_part.pieces.push_back(slot.output);
}

bool ParallelDeflater::finish(DeflatedPart *part)
{
    dispatch(true);
    // The slots in chunk order, starting with the oldest still in flight.
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        Slot &slot = *m_slots[(m_current + i) % m_slots.size()];
        if (slot.job.valid())
            collect(slot);
    }
    *part = std::move(m_part);
    return m_ok;
}

} // namespace ooxml
