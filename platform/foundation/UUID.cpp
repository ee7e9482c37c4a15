#include "platform/foundation/UUID.hpp"

#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <sys/random.h>
#include <uuid/uuid.h>

namespace pemlark {
namespace {

// Bytes of getrandom not yet handed out, per thread: one system call for 256 ids instead of the
// library generator's handful per id. A forked child starts with an empty block, so parent and
// child never hand out the same bytes.
struct UUIDRandomBlock {
    static constexpr size_t SIZE = 4096;
    unsigned char bytes[SIZE];
    size_t next = SIZE;

    bool take(unsigned char* out) {
        if (next + sizeof(uuid_t) > SIZE) {
            size_t filled = 0;
            while (filled < SIZE) {
                const ssize_t n = getrandom(bytes + filled, SIZE - filled, 0);
                if (n > 0)
                    filled += static_cast<size_t>(n);
                else if (n == 0 || errno != EINTR)
                    return false;
            }
            next = 0;
        }
        std::memcpy(out, bytes + next, sizeof(uuid_t));
        next += sizeof(uuid_t);
        return true;
    }
};

thread_local UUIDRandomBlock block;

void emptyBlockInChild() { block.next = UUIDRandomBlock::SIZE; }

[[maybe_unused]] const int registeredForkHandler = pthread_atfork(nullptr, nullptr, emptyBlockInChild);

}  // namespace

std::string newUUIDString() {
    uuid_t bytes;
    if (block.take(bytes)) {
        bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
        bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    } else {
        uuid_generate_random(bytes);
    }
    char text[37];
    uuid_unparse_upper(bytes, text);
    return std::string(text, 36);
}

}  // namespace pemlark
