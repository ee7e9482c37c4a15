#include "platform/foundation/UUID.hpp"

#include <uuid/uuid.h>

namespace pemlark {

std::string newUUIDString() {
    uuid_t bytes;
    uuid_generate_random(bytes);
    char text[37];
    uuid_unparse_upper(bytes, text);
    return std::string(text, 36);
}

}  // namespace pemlark
