/*
 * Wraps zlib behind spans, Result and Status. The one-shot functions each set up a z_stream, loop
 * over input and output windows, and release it on every return after a successful start;
 * RawInflater keeps its stream between calls instead. zlib counts a window in 32 bits, so larger
 * spans are handed over in parts. The loops tell a finished stream, a lack of input and damaged
 * data apart by zlib's return code together with how much input and output room is left.
 */
#include "platform/compression/Compression.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <span>
#include <string>

namespace pemlark::compression {
namespace {

// Raw streams: negative window bits mean no zlib header and no checksum.
constexpr int RAW_WINDOW_BITS = -15;
// Output room offered per round: out grows by this much and is then trimmed to what zlib really
// wrote.
constexpr size_t CHUNK = 64 * 1024;

// msg may be null, in which case only the numeric code is left to report. Callers that end the
// stream build the text before doing so.
std::string zlibMessage(const z_stream& z, int code) {
    if (z.msg) return z.msg;
    return "zlib error " + std::to_string(code);
}

// Once zlib has taken all it was handed, hands it the next part of the input (it counts in 32 bits).
void feedInput(z_stream& z, std::span<const std::byte> input, size_t& consumed) {
    // Replacing next_in while avail_in is not 0 would lose the unread bytes. consumed counts bytes
    // handed over, not bytes zlib has used, so "all input used" needs both avail_in == 0 and
    // consumed == input.size().
    if (z.avail_in != 0 || consumed >= input.size()) return;
    // 5 GiB of input goes in as 4294967295 bytes and then 1073741825.
    const size_t take = std::min<size_t>(input.size() - consumed, UINT_MAX);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(input.data() + consumed));
    z.avail_in = static_cast<uInt>(take);
    consumed += take;
}

}  // namespace

Result<std::vector<std::byte>> deflate(std::span<const std::byte> input, int level) {
    if (level < -1 || level > 9) return Error::invalid("deflate: level " + std::to_string(level) + " outside -1...9");
    z_stream z{};
    int code = deflateInit2(&z, level, Z_DEFLATED, RAW_WINDOW_BITS, 8, Z_DEFAULT_STRATEGY);
    if (code != Z_OK) return Error::general("deflate: cannot start: " + zlibMessage(z, code));
    std::vector<std::byte> out;
    out.reserve(input.size() / 2 + 64);
    size_t consumed = 0;
    // The body runs at least once, so empty input still gets a Z_FINISH call and yields a valid
    // empty stream.
    do {
        const size_t take = std::min<size_t>(input.size() - consumed, UINT_MAX);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(input.data() + consumed));
        z.avail_in = static_cast<uInt>(take);
        consumed += take;
        // Z_FINISH goes only with the last part; sent earlier, it would close the stream before
        // the remaining input was in.
        const int flush = consumed == input.size() ? Z_FINISH : Z_NO_FLUSH;
        do {
            const size_t start = out.size();
            out.resize(start + CHUNK);
            z.next_out = reinterpret_cast<Bytef*>(out.data() + start);
            z.avail_out = static_cast<uInt>(CHUNK);
            // The leading :: selects zlib's function; the plain name would find the one being
            // defined here.
            code = ::deflate(&z, flush);
            out.resize(out.size() - z.avail_out);
            // Z_BUF_ERROR is let through: it only means that a round had nothing to do, as can
            // happen after output that exactly filled its chunk.
            if (code == Z_STREAM_ERROR) {
                deflateEnd(&z);
                return Error::general("deflate: " + zlibMessage(z, code));
            }
        } while (z.avail_out == 0);
    } while (consumed < input.size());
    deflateEnd(&z);
    return out;
}

Result<std::vector<std::byte>> inflate(std::span<const std::byte> input, size_t maxOutputSize) {
    z_stream z{};
    int code = inflateInit2(&z, RAW_WINDOW_BITS);
    if (code != Z_OK) return Error::general("inflate: cannot start: " + zlibMessage(z, code));
    std::vector<std::byte> out;
    size_t consumed = 0;
    for (;;) {
        feedInput(z, input, consumed);
        // Past the limit, room for one byte tells a stream that ends here from one that goes on.
        std::byte probe{};
        const size_t start = out.size();
        const bool atLimit = start >= maxOutputSize;
        if (atLimit) {
            z.next_out = reinterpret_cast<Bytef*>(&probe);
            z.avail_out = 1;
        } else {
            // Never offers more than the limit allows: with a limit of 100000, the first round
            // offers 65536 bytes and, if they are filled, the next 34464.
            const size_t room = std::min(CHUNK, maxOutputSize - start);
            out.resize(start + room);
            z.next_out = reinterpret_cast<Bytef*>(out.data() + start);
            z.avail_out = static_cast<uInt>(room);
        }
        code = ::inflate(&z, Z_NO_FLUSH);
        if (!atLimit) out.resize(out.size() - z.avail_out);
        // Tested before Z_STREAM_END, so a stream that ends together with the one byte too many
        // still fails. A stream of exactly maxOutputSize bytes leaves the probe unwritten and ends
        // normally.
        if (atLimit && z.avail_out == 0) {
            inflateEnd(&z);
            return Error::invalid("inflate: decodes to more than " + std::to_string(maxOutputSize) + " bytes");
        }
        if (code == Z_STREAM_END) break;
        // With no input left and no progress made, the end of the stream can't come any more. With
        // room for output and input still to hand over, Z_BUF_ERROR just leads to another round.
        if (code == Z_BUF_ERROR && z.avail_in == 0 && consumed == input.size()) {
            inflateEnd(&z);
            return Error::truncated("inflate: the deflate stream is cut short after " + std::to_string(input.size()) +
                                    " bytes");
        }
        if (code != Z_OK && code != Z_BUF_ERROR) {
            const std::string message = zlibMessage(z, code);
            inflateEnd(&z);
            return Error::invalid("inflate: damaged deflate stream: " + message);
        }
    }
    inflateEnd(&z);
    return out;
}

// An empty destination succeeds without reading any input. A stream that ends early also succeeds,
// leaving the rest of destination as it was; the caller is not told how many bytes were written.
Status zlibInflate(std::span<const std::byte> input, std::span<std::byte> destination) {
    z_stream z{};
    int code = inflateInit(&z);
    if (code != Z_OK) return Error::general("inflate: cannot start: " + zlibMessage(z, code));
    size_t consumed = 0;
    size_t written = 0;
    Status status;
    while (written < destination.size()) {
        feedInput(z, input, consumed);
        const size_t room = std::min<size_t>(destination.size() - written, UINT_MAX);
        z.next_out = reinterpret_cast<Bytef*>(destination.data() + written);
        z.avail_out = static_cast<uInt>(room);
        code = ::inflate(&z, Z_PARTIAL_FLUSH);
        // Counted before the code is looked at, so bytes decoded in a failing round are included.
        written += room - z.avail_out;
        if (code == Z_OK) continue;
        if (code == Z_STREAM_END) break;
        status = code == Z_BUF_ERROR ? Error::truncated("inflate: the zlib stream ends before the destination is full")
                                     : Error::invalid("inflate: damaged zlib stream: " + zlibMessage(z, code));
        break;
    }
    inflateEnd(&z);
    return status;
}

// Feeding each result into the next part gives the same value as one pass over all the bytes.
// Empty input returns crc unchanged.
uint32_t crc32(std::span<const std::byte> bytes, uint32_t crc) {
    auto value = static_cast<uLong>(crc);
    size_t done = 0;
    while (done < bytes.size()) {
        const size_t take = std::min<size_t>(bytes.size() - done, UINT_MAX);
        value = ::crc32(value, reinterpret_cast<const Bytef*>(bytes.data() + done), static_cast<uInt>(take));
        done += take;
    }
    return static_cast<uint32_t>(value);
}

// Lives on the heap because zlib's internal state points back to its z_stream, which therefore
// must not change address; moving a RawInflater moves only the pointer. A moved-from object has no
// State, so write and finished must not be called on it.
struct RawInflater::State {
    z_stream z{};
    bool finished = false;
    // Output buffer reused every round, so the span a sink receives holds its bytes only during
    // that call.
    std::vector<std::byte> chunk;
    ~State() { inflateEnd(&z); }
};

RawInflater::RawInflater(std::unique_ptr<State> state) : mState(std::move(state)) {}
RawInflater::RawInflater(RawInflater&&) noexcept = default;
RawInflater& RawInflater::operator=(RawInflater&&) noexcept = default;
RawInflater::~RawInflater() = default;

Result<RawInflater> RawInflater::create() {
    auto state = std::make_unique<State>();
    // If this fails, State's destructor still calls inflateEnd, which merely returns an error for
    // a stream that was never set up.
    const int code = inflateInit2(&state->z, RAW_WINDOW_BITS);
    if (code != Z_OK) return Error::general("inflate: cannot start: " + zlibMessage(state->z, code));
    state->chunk.resize(RAW_INFLATE_CHUNK);
    return RawInflater(std::move(state));
}

bool RawInflater::finished() const { return mState->finished; }

Status RawInflater::write(std::span<const std::byte> input, const ChunkSink& sink) {
    State& st = *mState;
    z_stream& z = st.z;
    // Empty pieces after the end are accepted, so a caller may pass on a last empty read.
    if (st.finished) {
        if (input.empty()) return {};
        return Error::invalid("inflate: data after the end of the stream");
    }
    size_t consumed = 0;
    for (;;) {
        feedInput(z, input, consumed);
        z.next_out = reinterpret_cast<Bytef*>(st.chunk.data());
        z.avail_out = static_cast<uInt>(st.chunk.size());
        const int code = ::inflate(&z, Z_NO_FLUSH);
        const size_t produced = st.chunk.size() - z.avail_out;
        const bool stalled = code == Z_BUF_ERROR && produced == 0;  // needs more input
        if (code != Z_OK && code != Z_STREAM_END && !stalled) {
            // next_in points into the caller's piece, which may be gone by the next call, so
            // nothing unread may stay behind on return. The same goes for the other exits that
            // clear avail_in.
            z.avail_in = 0;
            return Error::invalid("inflate: " + zlibMessage(z, code));
        }
        // Output is delivered before the end of the stream is handled, so the last bytes reach the
        // sink even when extra input then makes the call fail.
        if (produced > 0 && !sink(std::span<const std::byte>(st.chunk.data(), produced))) {
            z.avail_in = 0;
            return Error::cancelled("inflate: the receiver stopped");
        }
        if (code == Z_STREAM_END) {
            st.finished = true;
            // Extra bytes can be in zlib's window or not yet handed over, so both are checked,
            // before avail_in is cleared.
            const bool extra = z.avail_in > 0 || consumed < input.size();
            z.avail_in = 0;
            if (extra) return Error::invalid("inflate: data after the end of the stream");
            return {};
        }
        // Done with this piece once its input is used and zlib holds no more output.
        if (z.avail_in == 0 && consumed == input.size() && (z.avail_out != 0 || stalled)) return {};
    }
}

}  // namespace pemlark::compression
