#include "platform/foundation/Result.hpp"

namespace pemlark {

Error::Error(ErrorCode code, std::string message) : code(code), message(std::move(message)) {}

}  // namespace pemlark
