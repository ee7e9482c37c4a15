// A write the system refused, told in one sentence: the system's cause read from each kind of
// failure, which causes are refusals of a write and from which writer, and the sentence that
// names the folder, or the disk for a folder of the program's own work; and those folders' paths
// left out of what a user is told.
#include "engine/core/WriteFailure.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/foundation/Localization.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace pemlark {
namespace {

TEST(WriteFailure, TheCauseAndWhetherItIsARefusedWrite) {
    struct Case {
        const char* label;
        Error error;
        int cause;
        bool refused;
    };
    const Case cases[] = {
        {"a full disk at the end of the message", Error::io("cannot write /w/a.png: writing: No space left on device"),
         ENOSPC, true},
        {"a media writer's full disk", Error(ErrorCode::encodeFailed, "video writer: cannot write a packet: No space left on device"),
         ENOSPC, true},
        {"a destination measured too small", Error(ErrorCode::notEnoughSpace, "notEnoughSpace"), ENOSPC, true},
        {"a full database", Error(ErrorCode::database, "database or disk is full", 13, "INSERT"), ENOSPC, true},
        {"a read-only database", Error(ErrorCode::database, "attempt to write a readonly database", 8 | (1 << 8), ""),
         EROFS, true},
        // SQLite's code says an I/O error or a file it cannot open; the system's words say why.
        {"a database's journal not made on a full disk",
         Error(ErrorCode::database, "unable to open database file: No space left on device", 14, ""), ENOSPC, true},
        {"a database's flush refused by a full disk",
         Error(ErrorCode::database, "disk I/O error: No space left on device", 10 | (4 << 8), "COMMIT"), ENOSPC, true},
        {"a read-only disk", Error::io("cannot rename /w/a to /w/b: Read-only file system"), EROFS, true},
        {"a writer refused by permissions", Error(ErrorCode::writeFailed, "cannot create /w/a: Permission denied"), EACCES,
         true},
        // A reader meets these too: only a writer's own are taken for the disk's.
        {"a reader refused by permissions", Error::io("cannot read /src/a.mp4: Permission denied"), EACCES, false},
        {"a reader's failing disk", Error::io("cannot read /src/a.mp4: Input/output error"), EIO, false},
        {"an encoder's refusal", Error(ErrorCode::encodeFailed, "video writer: cannot open the encoder: Invalid argument"),
         EINVAL, false},
        {"no cause of the system's", Error::general("the image was not rendered"), 0, false},
        {"the system's words not last", Error::io("No space left on device, said the disk, twice"), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(systemCause(c.error), c.cause);
        EXPECT_EQ(isRefusedWrite(c.error), c.refused);
    }
}

TEST(WriteFailure, TheSentenceNamesTheFolderAndTheReasonOnce) {
    EXPECT_EQ(folderWriteFailureSentence(ENOSPC, "/tmp/run-1/Exports/", "the movie"),
              "There is no room left in /tmp/run-1/Exports: the movie could not be written.");
    EXPECT_EQ(folderWriteFailureSentence(EDQUOT, "/home/u/Videos", "the GIF"),
              "There is no room left in /home/u/Videos: the GIF could not be written.");
    EXPECT_EQ(folderWriteFailureSentence(EROFS, "/media/card", "the picture"),
              "The folder /media/card cannot be written (Read-only file system): the picture could not be written.");
    // A path is put in as it is, never read as a format.
    EXPECT_EQ(folderWriteFailureSentence(ENOSPC, "/w/100%@", "the GIF"),
              "There is no room left in /w/100%@: the GIF could not be written.");

    // The caller's words for the log, the cause's refusal for the user.
    const Error full(ErrorCode::notEnoughSpace, "notEnoughSpace");
    const Error told = writeFailure(ErrorCode::writeFailed, "the package cannot be unpacked: notEnoughSpace", full, "/w", "the project");
    EXPECT_EQ(told.userMessage, "There is no room left in /w: the project could not be written.");
    EXPECT_EQ(told.code, ErrorCode::writeFailed);
    EXPECT_EQ(told.message, "the package cannot be unpacked: notEnoughSpace");
    Error worded = Error::pastLimit("too large", "A sentence of its own.");
    EXPECT_EQ(writeFailure(ErrorCode::writeFailed, "x", worded, "/w", "the project").userMessage, "A sentence of its own.");
    EXPECT_EQ(writeFailure(ErrorCode::writeFailed, "x", Error::general("not rendered"), "/w", "the project").userMessage, "");
}

// The program's work and temporary folders are its own business: a sentence never names them, and
// their paths are taken out of a message with the ": " or the blank that joined them, a path
// beside them that only starts alike kept.
TEST(WriteFailure, TheProgramsWorkFoldersAreNeverNamed) {
    const std::string work = FileIO::workDir().string(), temporary = FileIO::tempDir().string();
    const std::string exports = (FileIO::workDir() / "Exports").string();
    EXPECT_EQ(folderWriteFailureSentence(ENOSPC, FileIO::workDir() / "Exports" / "", "the movie"),
              "There is no room left on the disk: the movie could not be written.");
    EXPECT_EQ(folderWriteFailureSentence(EACCES, FileIO::tempDir() / "Inbox", "the picture"),
              "The disk cannot be written (Permission denied): the picture could not be written.");
    EXPECT_TRUE(isWorkPath(FileIO::workDir()));
    EXPECT_TRUE(isWorkPath(FileIO::tempDir() / "a" / "b.png"));
    EXPECT_FALSE(isWorkPath(FileIO::documentsDir()));
    EXPECT_FALSE(isWorkPath(work + "x/a.png")) << "a folder beside it that starts alike";

    struct Case {
        const char* label;
        std::string message, told;
    };
    const Case cases[] = {
        {"a clause of its own, between two", "image sequence export: " + exports + "/Unnamed.zip: cancelled",
         "image sequence export: cancelled"},
        {"a clause of its own, first", exports + "/Walk.mov: Invalid argument", "Invalid argument"},
        {"a clause of its own, last", "backup /home/u/Demo.fmproj: " + exports + "/3F2A", "backup /home/u/Demo.fmproj"},
        {"inside a clause", "video writer: cannot write the header of " + exports + "/.Walk.mp4.9-0.partial: End of file",
         "video writer: cannot write the header of: End of file"},
        {"inside a clause, last", "backup: the copy " + exports + "/3F2A", "backup: the copy"},
        {"two in one clause: the first runs to its end", "cannot move " + temporary + "/a to " + exports + "/b: busy",
         "cannot move: busy"},
        {"none", "the encoder refused 641 x 480 in /home/u/Videos", "the encoder refused 641 x 480 in /home/u/Videos"},
        {"one that only starts alike", "cannot read " + work + "x/a.png: gone", "cannot read " + work + "x/a.png: gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(withoutWorkPaths(c.message), c.told);
    }
}

}  // namespace
}  // namespace pemlark
