#include "ooxml/opc/deflate.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <zlib.h>

namespace docx {

namespace {

    constexpr std::size_t kChunkSize = 256u * 1024u;
    constexpr std::size_t kWindowSize = 32u * 1024u; // deflate's window: how far back a chunk can refer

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

    // Runs on a worker thread.
    bool deflateChunk(int level, bool last)
    {
        crc = static_cast<std::uint32_t>(
            crc32_z(0, reinterpret_cast<const Bytef *>(input.data()), static_cast<z_size_t>(input.size())));
        // Raw deflate (negative window bits): the zip entry holds no zlib header.
        if (!initialized) {
            if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
                return false;
            initialized = true;
        } else if (deflateReset(&stream) != Z_OK) {
            return false;
        }
        if (!dictionary.empty()
            && deflateSetDictionary(&stream, reinterpret_cast<const Bytef *>(dictionary.data()),
                   static_cast<uInt>(dictionary.size()))
                != Z_OK)
            return false;
        // deflateBound covers the data; a sync flush adds a few bytes more.
        output.resize(deflateBound(&stream, static_cast<uLong>(input.size())) + 64);
        stream.next_in = reinterpret_cast<Bytef *>(input.data());
        stream.avail_in = static_cast<uInt>(input.size());
        int status = Z_OK;
        do {
            if (stream.total_out == output.size())
                output.resize(output.size() * 2);
            stream.next_out = reinterpret_cast<Bytef *>(&output[stream.total_out]);
            stream.avail_out = static_cast<uInt>(output.size() - stream.total_out);
            status = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
        } while (status == Z_OK && (last || stream.avail_out == 0));
        output.resize(stream.total_out);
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
    m_slots.front()->input.reserve(kChunkSize);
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
    if (m_first) {
        slot.dictionary.clear();
        m_first = false;
    } else {
        const std::string &before = m_slots[m_previous]->input;
        slot.dictionary.assign(
            before, before.size() - std::min(before.size(), kWindowSize), std::string::npos);
    }
    const int level = m_level;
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

} // namespace docx
