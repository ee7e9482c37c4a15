#include "platform/foundation/Result.hpp"

namespace pemlark {

Error::Error(ErrorCode code, std::string message) : code(code), message(std::move(message)) {}

Error::Error(ErrorCode code, std::string message, int32_t libraryCode, std::string statement)
    : code(code), message(std::move(message)), libraryCode(libraryCode), statement(std::move(statement)) {}

}  // namespace pemlark
