#pragma once
// Result<T>: the value of an operation the outside world can break, or the Error that says
// what failed and where. Every fallible call in the system returns one; nothing throws.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace pemlark {

enum class ErrorCode : int {
    general,          // anything without a more precise code
    notFound,         // a file, key, resource or name that is not there
    truncated,        // input ended early
    invalid,          // input present but malformed or out of range
    unsupportedVersion,
    io,               // the operating system refused a read or write
    cancelled,
    outOfMemory,
    unsupported,      // a feature this build or device does not have
    database,         // the database refused a statement: libraryCode and statement say more
    record,           // a row that does not match its record, or no row for a record's key
    // Archives
    unreadableSource,        // a file to be packed cannot be read
    decompressionFailed,     // an entry does not inflate to its declared size
    unsupportedCompression,  // a compression the reader does not decode
    overlappingEntries,      // an entry's bytes run into the next entry's
    tooManyEntries,          // more entries than the caller allows
    beyondSizeLimit,         // the entries' sizes together pass the caller's limit
    notEnoughSpace,          // the destination volume has not room for what is written
    underSymbolicLink,       // a path would be written at or through a symbolic link
    // Exports and imports
    nothingToExport,
    writeFailed,             // an output file could not be written
    exceededLayerLimit,      // more layers than the document format holds
    unsupportedColorMode,
    unsupportedFileType,     // not the layout of the kind of file it claims to be
    imageFailed,             // an image could not be made, scaled or decoded
    encodeFailed,            // a picture could not be encoded
    unsupportedVideoResolution,  // a movie's picture larger than the program takes
    videoHasNoAudio,             // a movie without the sound track that was asked for
    missingPermission,           // the user has not let the program read what was picked
    missingEditor,               // an import that needs an open project, with none open
    unsupportedChannelCount,     // a layered document's channel count the reader does not take: libraryCode holds it
    unsupportedBitDepth,         // a layered document's bit depth the reader does not take: libraryCode holds it
    refusedFileKind,             // a file of a kind recognised but not taken (an Ogg sound): libraryCode holds the kind
    pastLimit,                   // input of a kind taken that passes a limit of the program (a length, a size, a count,
                                 // the memory it may take): the message says which, userMessage tells the user when set
};
// The case's name: "notFound", "unsupportedVersion"…
[[nodiscard]] std::string_view toString(ErrorCode code);

struct Error {
    ErrorCode code = ErrorCode::general;
    std::string message;
    int32_t libraryCode = 0;  // the library's own code of the failure (SQLite's extended result code), 0 for none
    std::string statement;    // the statement that failed, empty for none
    std::string userMessage;  // a finished sentence for the user, cause first (made by the engine), empty for none
    // The title of the alert that tells userMessage, for a reader whose refusals have a title of
    // their own (a layered document's); empty for the screen's own.
    std::string userTitle;

    Error() = default;
    // Every error is made here, out of line: one breakpoint on them catches every error origin.
    Error(ErrorCode code, std::string message);
    Error(ErrorCode code, std::string message, int32_t libraryCode, std::string statement);

    bool operator==(const Error&) const = default;

    static Error general(std::string message) { return {ErrorCode::general, std::move(message)}; }
    static Error notFound(std::string message) { return {ErrorCode::notFound, std::move(message)}; }
    static Error truncated(std::string message) { return {ErrorCode::truncated, std::move(message)}; }
    static Error invalid(std::string message) { return {ErrorCode::invalid, std::move(message)}; }
    static Error unsupportedVersion(std::string message) {
        return {ErrorCode::unsupportedVersion, std::move(message)};
    }
    static Error io(std::string message) { return {ErrorCode::io, std::move(message)}; }
    static Error cancelled(std::string message) { return {ErrorCode::cancelled, std::move(message)}; }
    static Error unsupported(std::string message) { return {ErrorCode::unsupported, std::move(message)}; }
    static Error pastLimit(std::string message, std::string userMessage = {}) {
        Error error(ErrorCode::pastLimit, std::move(message));
        error.userMessage = std::move(userMessage);
        return error;
    }
    // The same failure under another code and log message, as a wrapper tells it: the user's
    // sentence and title, and the library's code and statement, kept.
    [[nodiscard]] Error reworded(ErrorCode newCode, std::string newMessage) const {
        Error error(newCode, std::move(newMessage), libraryCode, statement);
        error.userMessage = userMessage;
        error.userTitle = userTitle;
        return error;
    }
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : mState(std::in_place_index<0>, std::move(value)) {}   // NOLINT: implicit by design
    Result(Error error) : mState(std::in_place_index<1>, std::move(error)) {}  // NOLINT

    [[nodiscard]] bool ok() const { return mState.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(mState); }
    const T& value() const& { return std::get<0>(mState); }
    T&& value() && { return std::get<0>(std::move(mState)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }

    const Error& error() const { return std::get<1>(mState); }

    template <class U>
    T valueOr(U&& fallback) const& { return ok() ? value() : static_cast<T>(std::forward<U>(fallback)); }

private:
    std::variant<T, Error> mState;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : mError(std::move(error)), mFailed(true) {}  // NOLINT

    [[nodiscard]] bool ok() const { return !mFailed; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return mError; }

private:
    Error mError;
    bool mFailed = false;
};

using Status = Result<void>;

}  // namespace pemlark

// Propagates a failed Result out of the enclosing function that returns any Result<U>.
#define PEMLARK_TRY(expr)                                        \
    do {                                                         \
        if (auto pemlarkTryResult_ = (expr); !pemlarkTryResult_) \
            return pemlarkTryResult_.error();                    \
    } while (0)
