// The desktop's file chooser: the portal's URIs and zenity's answers taken as outside input, a
// fake zenity on PATH driven through its arguments, and the document picker, share sheet and
// photo picker on a scripted chooser in a headless window (a saved copy equals its file, and
// nothing is written where the user did not choose; an opened copy lies in the process's own
// temporary folder, removed by its reader or with that folder).
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/FileSystem.hpp"
#include "platform/foundation/ProcessTemporaryFolder.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/input/Drop.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "platform/ui/window/DocumentPicker.hpp"
#include "platform/ui/window/FileChooser.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/platform/ChildRunTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/ChildProcess.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include "tests/testkit/FaultyFileSystem.hpp"
#include "platform/system/Environment.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>

#include <unistd.h>

namespace pemlark::ui {
namespace {

using Paths = std::vector<std::filesystem::path>;

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string instead of
// an exception, so a missing copy shows up as a mismatch with the text a test expects.
std::string readText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces whatever the file held. The temporary stream is closed at the end of the statement, so
// the bytes are on their way out of this process before a child started by a later statement reads
// the file. The parent folder has to exist already.
void writeText(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The files the choosers answer with. Their names are picked to break careless parsing: a space, a
// newline, letters outside ASCII, and a file "line" whose name is also the first part of
// "line\nbreak.png". Each file holds a different letter, so a test can tell from the content which
// one a copy was made from.
class ChooserFiles : public ::testing::Test {
public:
    // "my folder" has to be made before the file inside it is written, as writeText creates no
    // folders.
    void SetUp() override {
        root = dir.path();
        std::filesystem::create_directories(root / "my folder");
        writeText(root / "a b.png", "A");
        writeText(root / "line\nbreak.png", "N");
        writeText(root / "line", "L");
        writeText(root / "my folder" / "ünï.txt", "U");
    }
    pemlark::testing::TempDirectory dir;
    std::filesystem::path root;
};

TEST_F(ChooserFiles, PortalUrisAreLocalFilesPercentDecoded) {
    const std::string r = root.string();
    struct Case {
        std::string uri;
        std::optional<std::filesystem::path> path;  // none: refused
    };
    // Decoding works on bytes: %0A becomes the newline in "line\nbreak.png" and %C3%BC becomes the
    // two UTF-8 bytes of ü. A ".." is resolved, so "/my%20folder/../a%20b.png" comes out as "a
    // b.png" in root. Refused are another scheme, another host, a path that is not absolute, an
    // escape cut short (%2), one that is not hexadecimal (%zz) and an encoded zero byte.
    const Case cases[] = {
        {"file://" + r + "/a%20b.png", root / "a b.png"},
        {"file://localhost" + r + "/line%0Abreak.png", root / "line\nbreak.png"},
        {"file://" + r + "/my%20folder/%C3%BCn%C3%AF.txt", root / "my folder" / "ünï.txt"},
        {"file://" + r + "/my%20folder/../a%20b.png", root / "a b.png"},
        {"http://example.com/a.png", std::nullopt},
        {"file://otherhost/a.png", std::nullopt},
        {"file:relative.png", std::nullopt},
        {"file://" + r + "/bad%2", std::nullopt},
        {"file://" + r + "/nul%00.png", std::nullopt},
        {"file://" + r + "/bad%zz", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        const auto paths = pathsFromFileUris({c.uri});
        // Has to be an ASSERT: it leaves the test when the two disagree, so the dereference below
        // is reached with a result that holds paths.
        ASSERT_EQ(paths.ok(), c.path.has_value());
        if (c.path) EXPECT_EQ(*paths, Paths{*c.path});
    }
}

// zenity is asked to separate paths with a newline, which a file name may hold as well. The cases
// pin down how the two are told apart and what must exist on disk in each mode.
TEST_F(ChooserFiles, ZenityAnswersSplitIntoPathsTheModeTakes) {
    const std::string r = root.string();
    struct Case {
        const char* label;
        std::string answer;
        FileChooserMode mode;
        std::optional<Paths> paths;
    };
    // In "several" the answer has four lines after root is put in: "/a b.png", "/line",
    // "break.png" and "/line". The third does not start a new absolute path, so it belongs to the
    // name before it, although a file "line" exists too; three paths come out. Opening needs
    // existing files, a folder answer needs a directory, and a save needs just the folder around
    // the new name: "/my folder/new\nname.flm" passes, "/missing/x.flm" does not.
    const Case cases[] = {
        {"one with a space", r + "/a b.png\n", FileChooserMode::open, Paths{root / "a b.png"}},
        {"a newline in a name", r + "/line\nbreak.png\n", FileChooserMode::open, Paths{root / "line\nbreak.png"}},
        {"several", r + "/a b.png\n" + r + "/line\nbreak.png\n" + r + "/line\n", FileChooserMode::open,
         Paths{root / "a b.png", root / "line\nbreak.png", root / "line"}},
        {"a file that is not there", r + "/a b.png\n" + r + "/gone.png\n", FileChooserMode::open, std::nullopt},
        {"a folder to open", r + "/my folder\n", FileChooserMode::open, std::nullopt},
        {"a relative path", "a b.png\n", FileChooserMode::open, std::nullopt},
        {"nothing", "\n", FileChooserMode::open, std::nullopt},
        {"a save in a folder", r + "/my folder/new\nname.flm\n", FileChooserMode::save, Paths{root / "my folder" / "new\nname.flm"}},
        {"a save over a file", r + "/a b.png\n", FileChooserMode::save, Paths{root / "a b.png"}},
        {"a save into no folder", r + "/missing/x.flm\n", FileChooserMode::save, std::nullopt},
        // The saver names the file inside it.
        {"a save onto a folder", r + "/my folder\n", FileChooserMode::save, Paths{root / "my folder"}},
        {"a folder", r + "/my folder\n", FileChooserMode::folder, Paths{root / "my folder"}},
        {"a file as a folder", r + "/line\n", FileChooserMode::folder, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto paths = pathsFromZenityAnswer(c.answer, c.mode);
        // The message is read only from a failed result; on success an empty string is printed in
        // its place.
        ASSERT_EQ(paths.ok(), c.paths.has_value()) << (paths.ok() ? "" : paths.error().message);
        if (c.paths) EXPECT_EQ(*paths, *c.paths);
    }
}

// A zenity of our own first on PATH: it writes its arguments, one per line, to a file and
// answers with the file "answer" (exit status in "status").
class FakeZenity : public ChooserFiles {
public:
    // The base has to run first, since it sets root, under which the script and its three side
    // files lie.
    void SetUp() override {
        ChooserFiles::SetUp();
        bin = root / "bin";
        std::filesystem::create_directories(bin);
        // The script saves its arguments before it answers, overwriting those of the run before.
        // An argument that itself holds a newline takes two lines in "args", which is why the
        // expected text for the separator ends in an empty line. The paths are written into the
        // script in double quotes, and the exit status is read from a file so that a test can
        // change it between calls.
        writeText(bin / "zenity", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + (root / "args").string() +
                                      "\"\ncat \"" + (root / "answer").string() + "\"\nexit $(cat \"" + (root / "status").string() + "\")\n");
        // A file made by a stream has no execute permission, and without it the script could not
        // be started as a program.
        std::filesystem::permissions(bin / "zenity", std::filesystem::perms::owner_all);
        // Kept as an optional, so that a PATH that was not set differs from an empty one when
        // TearDown puts it back.
        oldPath = system::environmentValue("PATH");
        // The folder goes in front, so an installed zenity is passed over. The old value stays
        // behind it because the script itself finds "cat" through PATH.
        system::setEnvironmentValue("PATH", bin.string() + ":" + oldPath.value_or(""));
    }
    void TearDown() override { system::setEnvironmentValue("PATH", oldPath); }
    // Runs one request to its end. The answer and status files are written before the chooser
    // starts, because the script reads them as soon as it runs. The main queue is then drained
    // until the completion has filled "out"; if that does not happen, the expectation fails and an
    // error comes back instead of an empty optional being read.
    Result<Paths> ask(const FileChooserRequest& request, const std::string& answer, int status = 0) {
        writeText(root / "answer", answer);
        writeText(root / "status", std::to_string(status));
        const auto zenity = FileChooser::zenity();
        std::optional<Result<Paths>> out;
        if (!zenity) return Error::notFound("no zenity");
        zenity->choose(request, [&](Result<Paths> r) { out = std::move(r); });
        EXPECT_TRUE(testkit::drainUntil([&] { return out.has_value(); }));
        return out ? *out : Result<Paths>(Error::general("no answer"));
    }
    std::filesystem::path bin;
    std::optional<std::string> oldPath;
};

TEST_F(FakeZenity, TheChooserIsAskedWithArgumentsAndItsAnswerTaken) {
    FileChooserRequest open;
    // Quotes, a semicolon and a command substitution: the title must reach zenity as one argument,
    // unchanged. A command line put together for a shell would alter it, and the comparison with
    // "args" below would fail.
    open.title = "Import \"clips\"; $(rm -rf /)";
    open.multiple = true;
    open.types = {"public.png"};
    open.folder = root / "my folder";
    const auto picked = ask(open, root.string() + "/a b.png\n" + root.string() + "/line\nbreak.png\n");
    ASSERT_TRUE(picked.ok()) << picked.error().message;
    EXPECT_EQ(*picked, (Paths{root / "a b.png", root / "line\nbreak.png"}));
    // The type "public.png" becomes the filter "*.png". The start folder is passed with a slash at
    // its end, since --filename without one would name "my folder" as the entry to select in its
    // parent.
    EXPECT_EQ(readText(root / "args"), "--file-selection\n--title=Import \"clips\"; $(rm -rf /)\n--multiple\n--separator=\n\n"
                                       "--file-filter=*.png\n--filename=" + (root / "my folder").string() + "/\n");

    FileChooserRequest save;
    save.mode = FileChooserMode::save;
    save.suggestedName = "clip.flm";
    save.folder = root;
    // clip.flm does not exist in "my folder"; the answer is still taken, as a save needs the
    // folder alone. It also differs from the folder and name proposed, so the result must come
    // from the answer and not from the request.
    const auto saved = ask(save, root.string() + "/my folder/clip.flm\n");
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(*saved, Paths{root / "my folder" / "clip.flm"});
    // With a suggested name, --filename is the folder and the name joined. No title, type or
    // multiple choice was set, and no argument for them appears.
    EXPECT_EQ(readText(root / "args"), "--file-selection\n--save\n--confirm-overwrite\n--filename=" + (root / "clip.flm").string() + "\n");

    // Cancelled (status 1): nothing; failed: an error; a garbled answer: an error.
    const auto cancelled = ask(open, "", 1);
    // A cancel is a success with no paths, not an error, so callers have to look at both ok() and
    // empty().
    ASSERT_TRUE(cancelled.ok());
    EXPECT_TRUE(cancelled->empty());
    EXPECT_FALSE(ask(open, "", 5).ok());
    // "|" is zenity's separator when none is given. Here it is read as part of one long path,
    // which names no file, so the answer is refused instead of being split.
    EXPECT_FALSE(ask(open, root.string() + "/a b.png|" + root.string() + "/line\n").ok());
}

// The portal's file chooser alone: each request prints its method and title (and "folder" for
// a folder), then answers, after a moment, with the code and URIs of a line from standard input;
// a line "leave" has it leave the bus instead, the request unanswered.
constexpr const char* FAKE_FILE_CHOOSER = R"PY(
import os, sys, dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, code, results): pass
    @dbus.service.method("org.freedesktop.portal.Request")
    def Close(self): pass
class FileChooser(dbus.service.Object):
    def answer(self, sender, options, method, title):
        token = options.get("handle_token", "t")
        path = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender[1:].replace(".", "_"), token)
        request = Request(bus, path)
        folder = " folder" if options.get("directory", False) else ""
        print(method + " " + title + folder, flush=True)
        words = sys.stdin.readline().split()
        if words == ["leave"]:
            GLib.timeout_add(50, lambda: os._exit(0))
            return dbus.ObjectPath(path)
        code, uris = int(words[0]), words[1:]
        def respond():
            request.Response(dbus.UInt32(code), {"uris": dbus.Array(uris, signature="s")})
            return False
        GLib.timeout_add(50, respond)
        return dbus.ObjectPath(path)
    @dbus.service.method("org.freedesktop.portal.FileChooser", in_signature="ssa{sv}", out_signature="o", sender_keyword="sender")
    def OpenFile(self, parent, title, options, sender=None): return self.answer(sender, options, "open", title)
    @dbus.service.method("org.freedesktop.portal.FileChooser", in_signature="ssa{sv}", out_signature="o", sender_keyword="sender")
    def SaveFile(self, parent, title, options, sender=None): return self.answer(sender, options, "save", title)
name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
FileChooser(bus, "/org/freedesktop/portal/desktop")
print("ready", flush=True)
GLib.MainLoop().run()
)PY";

// Runs the real D-Bus exchange against the script above. The fake blocks on its standard input
// inside the method call, so the test decides when and how a request is answered. Its Response
// signal follows 50 ms later, on an object path made from the caller's bus name and the request's
// handle_token.
TEST_F(ChooserFiles, ThePortalsChooserAnswersWithPercentEncodedUris) {
    // The modules are looked for with the same /usr/bin/python3 that later runs the script;
    // another python3 on PATH might have a different set.
    if (pemlark::test::runShell("command -v dbus-daemon && /usr/bin/python3 -c 'import dbus, gi'") != 0)
        PEMLARK_MISSING() << "dbus-daemon and python3-dbus are needed (scripts/install-deps)";
    // Declared before the child process, so it is destroyed after it: the fake keeps its bus for
    // as long as it runs.
    const test::PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().empty());
    EXPECT_FALSE(FileChooser::portal()) << "no portal on the bus yet";
    const auto script = root / "portal.py";
    writeText(script, FAKE_FILE_CHOOSER);
    test::ChildProcess portal({"/usr/bin/python3", script.string()});
    // The fake prints "ready" after it has taken the portal's name and put its object on the bus.
    // Looking for the portal before that line could still find none.
    ASSERT_EQ(portal.readLine(), "ready");
    const auto chooser = FileChooser::portal();
    ASSERT_TRUE(chooser);
    std::string asked;
    // The order follows the fake: it prints the request, then waits for one line of answer.
    // Reading first proves that the request has arrived and leaves its method and title in
    // "asked"; writing then releases the fake, and draining lets the completion run here.
    const auto ask = [&](const FileChooserRequest& request, const std::string& answer) {
        std::optional<Result<Paths>> out;
        chooser->choose(request, [&](Result<Paths> r) { out = std::move(r); });
        asked = portal.readLine();
        portal.writeLine(answer);
        EXPECT_TRUE(testkit::drainUntil([&] { return out.has_value(); }));
        return out ? *out : Result<Paths>(Error::general("no answer"));
    };
    const std::string r = "file://" + root.string();
    FileChooserRequest open;
    open.title = "Import";
    open.multiple = true;
    // The fake splits this line at white space: the first word is the response code, the rest are
    // URIs. Spaces and newlines in names therefore have to be percent-encoded, as they are in real
    // portal answers.
    const auto picked = ask(open, "0 " + r + "/a%20b.png " + r + "/line%0Abreak.png");
    EXPECT_EQ(asked, "open Import");
    ASSERT_TRUE(picked.ok()) << picked.error().message;
    EXPECT_EQ(*picked, (Paths{root / "a b.png", root / "line\nbreak.png"}));
    FileChooserRequest save;
    save.mode = FileChooserMode::save;
    save.title = "Export";
    save.suggestedName = "clip.flm";
    const auto written = ask(save, "0 " + r + "/my%20folder/clip.flm");
    EXPECT_EQ(asked, "save Export");
    ASSERT_TRUE(written.ok()) << written.error().message;
    EXPECT_EQ(*written, Paths{root / "my folder" / "clip.flm"});
    FileChooserRequest folder;
    folder.mode = FileChooserMode::folder;
    folder.title = "Export to";
    const auto chosen = ask(folder, "0 " + r + "/my%20folder");
    // The portal has no method of its own for folders: the request goes through OpenFile with the
    // "directory" option, which the fake prints as the word "folder".
    EXPECT_EQ(asked, "open Export to folder");
    ASSERT_TRUE(chosen.ok()) << chosen.error().message;
    EXPECT_EQ(*chosen, Paths{root / "my folder"});
    // Cancelled (code 1): nothing; another host's file or one that is not there: refused.
    const auto cancelled = ask(open, "1");
    ASSERT_TRUE(cancelled.ok());
    EXPECT_TRUE(cancelled->empty());
    EXPECT_FALSE(ask(open, "0 http://example.com/a.png").ok());
    EXPECT_FALSE(ask(open, "0 " + r + "/gone.png").ok());
    // In the portal's protocol 0 is success, 1 a cancel by the user and 2 an end for some other
    // reason. The last must not pass for a cancel, so it is an error.
    EXPECT_FALSE(ask(open, "2").ok()) << "the portal ended the request";
    // The portal leaves mid-request: the request ends with a sentence instead of waiting on.
    const auto left = ask(open, "leave");
    // The fake has exited, so its output is at its end and the read gives an empty line. Its exit
    // came 50 ms after it had returned the request's path, so the chooser was already waiting for
    // the Response.
    EXPECT_EQ(portal.readLine(), "") << "the portal is gone";
    ASSERT_FALSE(left.ok()) << "the portal left before it answered";
    EXPECT_NE(left.error().message.find("left"), std::string::npos) << left.error().message;
}

// Keeps each call in order, so a test can check how often the delegate was told as well as what it
// was told.
class LoggedPicks final : public DocumentPickerDelegate {
public:
    std::vector<Paths> picked;
    int cancelled = 0;
    void documentPickerDidPickDocuments(DocumentPickerViewController&, const Paths& urls) override { picked.push_back(urls); }
    void documentPickerWasCancelled(DocumentPickerViewController&) override { ++cancelled; }
};

// Puts a view controller in a window of 600 by 400 and makes a scripted chooser the current one.
// Pickers shown on "host" then take their results from the chooser's "answers", in order, and
// their requests can be read back from "requests".
class PickerWindow : public ChooserFiles {
public:
    void SetUp() override {
        ChooserFiles::SetUp();
        window = std::make_shared<Window>(graphics::Size{600, 400}, 1);
        host = std::make_shared<ViewController>();
        window->setRootViewController(host);
        chooser = std::make_shared<ScriptedFileChooser>();
        FileChooser::setCurrent(chooser);
        log = std::make_shared<LoggedPicks>();
    }
    // The current chooser and the last export folder are static and would carry over into the next
    // test in this process. The queue is drained after the window is let go and while the
    // fixture's members still exist, so work left over from the test can still use them.
    void TearDown() override {
        FileChooser::setCurrent(nullptr);
        DocumentPickerViewController::setLastExportFolder(std::nullopt);
        window.reset();
        testkit::drainAll();
    }
    // Presents without animation and then runs 60 steps of 1/60 s, one second on the manual clock.
    // That covers the question, the answer, any copying and the dismissal or alert after it, so
    // tests check results straight after this call.
    void show(const std::shared_ptr<ViewController>& picker) {
        host->present(picker, false);
        for (int i = 0; i < 60; ++i) testkit::advanceAndDrainSeconds(clock, 1.0 / 60);
    }
    dispatch::ManualClock clock;
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> host;
    std::shared_ptr<ScriptedFileChooser> chooser;
    std::shared_ptr<LoggedPicks> log;
};

TEST_F(PickerWindow, ExportsAreWrittenOnlyWhereTheUserChose) {
    const auto source = root / "a b.png";
    // 100003 bytes, with an ending unlike the rest, so that a copy cut short or missing its last
    // part differs from its source.
    writeText(source, std::string(100000, 'x') + "end");
    // One file: saved where the save chooser said, equal to its file.
    chooser->answers = {Paths{root / "my folder" / "saved.png"}};
    auto one = DocumentPickerViewController::forExporting({source});
    one->setDelegate(log);
    show(one);
    ASSERT_EQ(chooser->requests.size(), 1u);
    EXPECT_EQ(chooser->requests[0].mode, FileChooserMode::save);
    EXPECT_EQ(chooser->requests[0].suggestedName, "a b.png");
    ASSERT_EQ(log->picked.size(), 1u);
    EXPECT_EQ(log->picked[0], Paths{root / "my folder" / "saved.png"});
    // cmp returns 0 when the two files are equal byte for byte. The paths contain spaces, so they
    // are quoted for the shell.
    EXPECT_EQ(pemlark::test::runShell("cmp " + pemlark::test::shellQuoted(source.string()) + " " +
                                      pemlark::test::shellQuoted((root / "my folder" / "saved.png").string())), 0);
    EXPECT_FALSE(host->presentedViewController()) << "dismissed";

    // Several: into the chosen folder, a taken name numbered.
    chooser->answers = {Paths{root / "my folder"}};
    // Two sources turn the request into one for a folder. The second source already lies in that
    // folder, so its own name is taken.
    auto several = DocumentPickerViewController::forExporting({source, root / "my folder" / "ünï.txt"});
    several->setDelegate(log);
    show(several);
    EXPECT_EQ(chooser->requests.back().mode, FileChooserMode::folder);
    ASSERT_EQ(log->picked.size(), 2u);
    // The number goes before the extension: "ünï.txt" becomes "ünï 2.txt". "a b.png" is free in
    // "my folder" and stays as it is. The picker reports the names written, not those of the
    // sources.
    EXPECT_EQ(log->picked[1], (Paths{root / "my folder" / "a b.png", root / "my folder" / "ünï 2.txt"}));
    EXPECT_EQ(readText(root / "my folder" / "ünï 2.txt"), "U");
    EXPECT_EQ(readText(root / "my folder" / "ünï.txt"), "U");

    // Cancelled: nothing written. The folder holds only what was chosen, no leftovers.
    chooser->answers = {Paths{}};
    auto cancelled = DocumentPickerViewController::forExporting({source});
    cancelled->setDelegate(log);
    show(cancelled);
    EXPECT_EQ(log->cancelled, 1);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root / "my folder")) names.push_back(e.path().filename().string());
    // A directory is listed in no fixed order. Sorted by bytes, "ünï 2.txt" comes before "ünï.txt"
    // because a space is smaller than a dot, and both follow the ASCII names. Hidden files are
    // listed as well, so a temporary file left by a copy would show up here.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a b.png", "saved.png", "ünï 2.txt", "ünï.txt"}));

    // A chooser that fails: cancelled, and an alert says why.
    chooser->answers = {Error::unsupported("the chooser broke")};
    auto failing = DocumentPickerViewController::forExporting({source});
    failing->setDelegate(log);
    show(failing);
    // The delegate has no call for failures: it hears of a cancel, and the error's own message
    // reaches the user through the alert on the host.
    EXPECT_EQ(log->cancelled, 2);
    const auto alert = std::dynamic_pointer_cast<AlertController>(host->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "the chooser broke");
}

// A file whose name is longer than the folder the chooser starts in takes with its hidden names
// is proposed under its name cut at a whole character, its extension kept; the copy saved under
// the name proposed is whole.
TEST_F(PickerWindow, TheProposedNameFitsTheFolderTheChooserStartsIn) {
    std::string twoBytes;
    // Two bytes a letter, so a cut at an odd byte would split one. With ".png" the name has 244
    // bytes, which still fits the usual limit of 255 for a file name, so the source itself can be
    // created.
    for (int i = 0; i < 120; ++i) twoBytes += "\xC3\xA4";  // 240 bytes of ä
    const auto source = root / (twoBytes + ".png");
    writeText(source, "picture");
    const std::filesystem::path into = root / "saved here";
    std::filesystem::create_directories(into);
    const size_t limit = fs::fileNameLimit(into);
    // The 4 is the length of ".png"; dividing by 2 and multiplying again rounds down to whole
    // letters. With a limit of 201, for example, 197 bytes are left, 196 are used, and the name
    // comes to 200 bytes.
    const std::string proposed = twoBytes.substr(0, (limit - 4) / 2 * 2) + ".png";
    chooser->answers = {Paths{into / proposed}};
    auto picker = DocumentPickerViewController::forExporting({source});
    // Has to be set before the picker is shown, as the limit is that of the folder the chooser
    // starts in and not that of the source's folder.
    picker->directoryURL = into;
    picker->setDelegate(log);
    show(picker);
    ASSERT_EQ(chooser->requests.size(), 1u);
    EXPECT_EQ(chooser->requests[0].suggestedName, proposed);
    EXPECT_LE(proposed.size(), limit);
    ASSERT_EQ(log->picked.size(), 1u);
    EXPECT_EQ(log->picked[0], Paths{into / proposed});
    EXPECT_EQ(readText(into / proposed), "picture");
    // A name that fits is proposed as it is.
    const auto fitting = root / "walk.png";
    writeText(fitting, "walk");
    chooser->answers = {Paths{}};
    auto plain = DocumentPickerViewController::forExporting({fitting});
    plain->directoryURL = into;
    show(plain);
    EXPECT_EQ(chooser->requests.back().suggestedName, "walk.png");
}

// Covers both ways of opening and what happens to the copies. The three answers are used up by the
// three pickers shown, the last of them naming a file that does not exist.
TEST_F(PickerWindow, OpenedFilesComeAsCopiesInTheProcesssInboxOrInPlace) {
    chooser->answers = {Paths{root / "a b.png", root / "line\nbreak.png"}, Paths{root / "a b.png"},
                        Paths{root / "a b.png", root / "gone.png"}};
    // The second argument asks for copies; with false, as further down, the delegate gets the
    // user's own path.
    auto copies = DocumentPickerViewController::forOpening({"public.png"}, true);
    copies->allowsMultipleSelection = true;
    copies->setDelegate(log);
    show(copies);
    EXPECT_TRUE(chooser->requests[0].multiple);
    EXPECT_EQ(chooser->requests[0].types, std::vector<std::string>{"public.png"});
    ASSERT_EQ(log->picked.size(), 1u);
    ASSERT_EQ(log->picked[0].size(), 2u);
    // A copy lies at Inbox, then a folder for this pick, then the file's own name. A folder for
    // each pick lets a name stay unchanged even if an earlier pick had the same one.
    const std::filesystem::path pick = log->picked[0][0].parent_path();
    EXPECT_EQ(pickedCopiesFolder(), ProcessTemporaryFolder::workOfProcess() / "Inbox");
    EXPECT_EQ(pick.parent_path(), pickedCopiesFolder()) << "in the process's own work folder";
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(log->picked[0][i].parent_path(), pick) << "one folder a pick";
        EXPECT_EQ(readText(log->picked[0][i]), i == 0 ? "A" : "N");
    }
    EXPECT_EQ(log->picked[0][1].filename(), "line\nbreak.png");

    auto inPlace = DocumentPickerViewController::forOpening({}, false);
    inPlace->setDelegate(log);
    show(inPlace);
    ASSERT_EQ(log->picked.size(), 2u);
    EXPECT_EQ(log->picked[1], Paths{root / "a b.png"});

    // Their reader done, the copies go with their pick's folder; the user's files stay, whatever
    // is given.
    std::vector<std::filesystem::path> read = log->picked[0];
    // A file of the user's among the copies, and below a whole pick made in place: the removal
    // must go by where a path lies and leave anything outside the inbox alone.
    read.push_back(root / "line");
    removePickedCopies(read);
    removePickedCopies(log->picked[1]);
    EXPECT_FALSE(std::filesystem::exists(pick));
    for (const char* name : {"a b.png", "line\nbreak.png", "line"})
        EXPECT_TRUE(std::filesystem::exists(root / name)) << name;

    // A pick of a file that has gone leaves no part of it behind: an alert says why.
    const size_t before = std::distance(std::filesystem::directory_iterator(pickedCopiesFolder()), {});
    auto failing = DocumentPickerViewController::forOpening({}, true);
    failing->allowsMultipleSelection = true;
    failing->setDelegate(log);
    show(failing);
    EXPECT_EQ(log->picked.size(), 2u);
    EXPECT_EQ(log->cancelled, 1);
    const auto gone = std::dynamic_pointer_cast<AlertController>(host->presentedViewController());
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->title(), "The file could not be opened");
    EXPECT_EQ(size_t(std::distance(std::filesystem::directory_iterator(pickedCopiesFolder()), {})), before);
    // The alert is still presented on the host and has to go before the next picker can be shown
    // there.
    host->dismiss(false);

    // No room for the copy: the alert says the disk is full, in one sentence; the inbox is the
    // program's own.
    chooser->answers = {Paths{root / "a b.png"}};
    {
        // While this object lives, writes under the inbox fail as on a full disk. The block holds
        // it through the whole of show() and ends it before the checks, so the rest of the test
        // has a working disk.
        testkit::FaultyFileSystem full(testkit::FaultyFileSystem::fullUnder(pickedCopiesFolder()));
        auto refused = DocumentPickerViewController::forOpening({}, true);
        refused->setDelegate(log);
        show(refused);
    }
    EXPECT_EQ(log->cancelled, 2);
    const auto noRoom = std::dynamic_pointer_cast<AlertController>(host->presentedViewController());
    ASSERT_TRUE(noRoom);
    EXPECT_EQ(noRoom->message(), "There is no room left on the disk: a b.png could not be copied.");
}

// A run of this program in a child process, in the temporary folder it is given: it picks a file as
// a copy and keeps it, and takes dropped text; then it ends, or is killed while the drop's
// completion holds the text.
TEST_F(PickerWindow, DISABLED_ARunThatPicksAndIsDroppedText) {
    // The parent test sets this to "ends" or "killed". Without it the test skips itself, so
    // running the disabled tests by hand does no harm.
    const char* mode = std::getenv("PICKER_RUN_CHILD");
    if (!mode) GTEST_SKIP() << "run by ThePicksAndDropsOfARunGoWithIt";
    chooser->answers = {Paths{root / "a b.png"}};
    auto copies = DocumentPickerViewController::forOpening({}, true);
    copies->setDelegate(log);
    show(copies);
    ASSERT_EQ(log->picked.size(), 1u);
    // The parent finds these paths by their "@" words. The newline in front makes sure that the
    // first starts a line of its own, after whatever the test runner has printed.
    std::printf("\n@own %s\n@copy %s\n", ProcessTemporaryFolder::ofProcess().c_str(), log->picked[0][0].c_str());
    // Output to a pipe or file is buffered, and a process killed by SIGKILL does not flush it.
    // Without this call the paths would be lost in the "killed" run.
    std::fflush(stdout);
    const bool killed = std::string_view(mode) == "killed";
    // Holds the test until the completion has run, since the completion uses "killed" and "done"
    // from this stack frame.
    dispatch::Semaphore done(0);
    ItemProvider::forText("dropped words")
        ->loadFileRepresentation("public.plain-text", [&](std::optional<std::filesystem::path> file, std::optional<Error>) {
            if (file) std::printf("@text %s\n", file->c_str());
            std::fflush(stdout);
            // SIGKILL cannot be caught: no destructor or exit handler runs, so the temporary
            // folder stays behind with the copy and the text in it. The signal below is not
            // reached in this mode.
            if (killed) ::kill(::getpid(), SIGKILL);
            done.signal();
        });
    done.wait();
}

// Starts the disabled test above twice as a process of its own, with root as its temporary folder,
// and looks at what is left once it is gone.
TEST_F(ChooserFiles, ThePicksAndDropsOfARunGoWithIt) {
    // The runs' temporary files in root, as the folder every run of this user shares.
    const std::filesystem::path shared = root / ("flickmoth-" + std::to_string(::geteuid()));
    for (const std::string mode : {"ends", "killed"}) {
        SCOPED_TRACE(mode);
        std::string output;
        const int status = pemlark::test::runDisabledTestAlone("PickerWindow.DISABLED_ARunThatPicksAndIsDroppedText", root,
                                                               "PICKER_RUN_CHILD=" + mode, output);
        // Checked for the run that ends by itself; one killed by a signal does not report success.
        if (mode == "ends") EXPECT_EQ(status, 0) << output;
        std::map<std::string, std::filesystem::path> said = pemlark::test::saidPaths(output);
        // Stops the test if a path is missing, because operator[] on the map would otherwise add
        // an empty path and the checks below would mislead.
        ASSERT_EQ(said.size(), 3u) << output;
        const std::filesystem::path own = said["own"];
        EXPECT_EQ(own.parent_path(), shared);
        // Two levels up from the copy: past the folder of its pick to Inbox. Dropped text is laid
        // out in the same way under Drops.
        EXPECT_EQ(said["copy"].parent_path().parent_path(), own / "Inbox");
        EXPECT_EQ(said["text"].parent_path().parent_path(), own / "Drops");
        if (mode == "killed") {
            EXPECT_TRUE(std::filesystem::exists(said["copy"])) << "left by a run that was killed";
            EXPECT_TRUE(std::filesystem::exists(said["text"]));
            // The next run's sweep finds its owner gone.
            EXPECT_EQ(ProcessTemporaryFolder::removeAbandoned(shared), 1u);
        }
        // Holds in both modes for different reasons: a run that ends removes its own folder on the
        // way out, while that of a killed run went with the sweep above.
        EXPECT_FALSE(std::filesystem::exists(own)) << "with the copy and the text in it";
        // The shared folder itself stays, as is_empty would throw if it were gone, and the second
        // round starts with nothing in it from the first.
        EXPECT_TRUE(std::filesystem::is_empty(shared));
    }
}

// One round saves and one cancels. Two outcomes for two sheets also show that dismissing the host
// afterwards does not complete a sheet a second time.
TEST_F(PickerWindow, TheShareSheetSavesACopyAndCompletesAfterAnyOutcome) {
    const auto source = root / "a b.png";
    std::vector<bool> outcomes;
    std::vector<Paths> savedFiles;
    for (const bool save : {true, false}) {
        chooser->answers = {save ? Paths{root / "shared.png"} : Paths{}};
        auto share = std::make_shared<ActivityViewController>(source);
        share->completionWithItemsHandler = [&](bool completed) { outcomes.push_back(completed); };
        show(share);
        host->dismiss(false);
        for (int i = 0; i < 30; ++i) testkit::advanceAndDrainSeconds(clock, 1.0 / 60);
        // Read after the sheet has completed. The sheet is kept alive by "share", so its list can
        // still be asked for; a cancelled one has an empty list.
        savedFiles.push_back(share->savedFiles());
    }
    EXPECT_EQ(outcomes, (std::vector<bool>{true, false}));
    EXPECT_EQ(savedFiles, (std::vector<Paths>{Paths{root / "shared.png"}, Paths{}})) << "where the copy went";
    EXPECT_EQ(readText(root / "shared.png"), "A");
    // The photo picker asks for images and videos.
    auto photos = std::make_shared<PhotoPickerViewController>(0);
    show(photos);
    EXPECT_EQ(chooser->requests.back().types, (std::vector<std::string>{"public.image", "public.movie"}));
    // With 0 passed to the photo picker, the request allows several files.
    EXPECT_TRUE(chooser->requests.back().multiple);
}

// The desktop's chooser as a user meets it: each request waits until the test answers it.
class HeldChooser final : public FileChooser {
public:
    void choose(const FileChooserRequest&, FileChooserCompletion completion) override { waiting.push_back(std::move(completion)); }
    std::vector<FileChooserCompletion> waiting;
};

// The chooser asks outside the window: nothing in the window closes a picker or a share sheet
// while it asks (Escape, a tap outside), and one taken off from under it all the same (its
// presenter dismissed) ends as cancelled, once; the chooser's late answer is dropped.
TEST_F(PickerWindow, APickerOrAShareSheetTakenOffWhileTheChooserAsksEndsAsCancelledOnce) {
    const auto held = std::make_shared<HeldChooser>();
    // Takes the place of the fixture's scripted chooser, so "chooser" sees no requests in this
    // test. The fixture's TearDown clears it like the other.
    FileChooser::setCurrent(held);
    const auto source = root / "a b.png";
    const Key escape{KEYBOARD_ESCAPE, "\x1b", std::string(KEY_INPUT_ESCAPE), 0};
    // A tap in the lower left corner of the 600 by 400 window, outside what is presented, then
    // Escape pressed and released, then half a second for a dismissal to take effect if one had
    // been started.
    const auto disturb = [&] {
        test::sendTap(*window, 9, {5, 395}, mediaTime());
        window->sendKey(PressPhase::began, escape, false, mediaTime());
        window->sendKey(PressPhase::ended, escape, false, mediaTime());
        for (int i = 0; i < 30; ++i) testkit::advanceAndDrainSeconds(clock, 1.0 / 60);
    };

    auto picker = DocumentPickerViewController::forOpening({}, true);
    picker->setDelegate(log);
    int cancelled = 0;
    picker->onCancelled = [&] { ++cancelled; };
    show(picker);
    ASSERT_EQ(held->waiting.size(), 1u);
    disturb();
    EXPECT_EQ(host->presentedViewController(), picker) << "the picker asks on";
    // Goes through the presenter, which is not held back as the user's input is. The picker has to
    // notice that it was taken off and report the end itself.
    host->dismiss(false);
    EXPECT_EQ(log->cancelled, 1);
    EXPECT_EQ(cancelled, 1);
    // Calls the completion of a picker that has already ended. The drain after it matters: a late
    // pick put on the queue would otherwise not have run when the log is checked.
    held->waiting.front()(Paths{source});
    testkit::drainAll();
    EXPECT_TRUE(log->picked.empty()) << "the late answer is dropped";
    EXPECT_EQ(log->cancelled, 1);

    std::vector<bool> outcomes;
    auto share = std::make_shared<ActivityViewController>(source);
    share->completionWithItemsHandler = [&](bool completed) { outcomes.push_back(completed); };
    show(share);
    // The picker's request is still in the list, so the sheet's is the second. It comes from a
    // picker that the sheet presents on itself.
    ASSERT_EQ(held->waiting.size(), 2u);
    disturb();
    EXPECT_EQ(host->presentedViewController(), share) << "the sheet asks on";
    ASSERT_TRUE(share->presentedViewController()) << "and its picker";
    // Takes off the sheet and the picker on top of it together. Both end, yet the sheet's handler
    // must be called a single time, with false.
    host->dismiss(false);
    EXPECT_EQ(outcomes, std::vector<bool>{false}) << "the sheet completes, not completed, once";
    held->waiting.back()(Paths{root / "late.png"});
    testkit::drainAll();
    EXPECT_EQ(outcomes, std::vector<bool>{false});
    EXPECT_FALSE(std::filesystem::exists(root / "late.png")) << "nothing is saved for a sheet gone";
}

// A save chooser starts in the desktop's folder for the kind of file (user-dirs.dirs first),
// then in the folder the last export went to.
TEST_F(PickerWindow, TheSaveChooserStartsInTheDesktopsFolderOrTheLastOneUsed) {
    // The value is copied into a string before the variable is changed, because the pointer from
    // getenv may no longer be valid after that.
    const char* before = std::getenv("PEMLARK_HOME");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    system::setProcessEnvironmentValue("PEMLARK_HOME", root.c_str());
    DocumentPickerViewController::setLastExportFolder(std::nullopt);
    // Answers with a cancel, so asking leaves the last export folder as it was and the calls below
    // do not affect one another.
    const auto startOf = [&](const std::filesystem::path& file) {
        chooser->answers = {Paths{}};
        show(DocumentPickerViewController::forExporting({file}));
        return chooser->requests.back().folder;
    };
    const auto image = root / "a b.png";
    const auto video = root / "clip.mp4";
    writeText(video, "V");

    EXPECT_EQ(startOf(image), root) << "no Pictures folder: the home folder";
    std::filesystem::create_directories(root / "Pictures");
    std::filesystem::create_directories(root / "Videos");
    EXPECT_EQ(startOf(image), root / "Pictures");
    EXPECT_EQ(startOf(video), root / "Videos");
    // The desktop's own names, in the config folder.
    std::filesystem::create_directories(root / ".config");
    std::filesystem::create_directories(root / "Bilder");
    // $HOME stands for the home folder, here root, so the pictures folder becomes root / "Bilder".
    // The entries win over root / "Pictures" and root / "Videos", which still exist.
    writeText(root / ".config" / "user-dirs.dirs",
              "# written by the desktop\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_VIDEOS_DIR=\"$HOME/\"\n");
    EXPECT_EQ(startOf(image), root / "Bilder");
    // "$HOME/" is how a desktop marks a folder as not in use. The video then starts in the
    // pictures folder and not in the existing "Videos".
    EXPECT_EQ(startOf(video), root / "Bilder") << "a videos folder that is the home itself is none";
    // The picture picker opens in the desktop's pictures folder too.
    chooser->answers = {Paths{}};
    show(std::make_shared<PhotoPickerViewController>(0));
    EXPECT_EQ(chooser->requests.back().folder, root / "Bilder");

    // A save into a folder: the next export starts there, whatever its kind.
    chooser->answers = {Paths{root / "my folder" / "saved.png"}};
    show(DocumentPickerViewController::forExporting({image}));
    // The folder of the file written is remembered, not the path of the file.
    EXPECT_EQ(DocumentPickerViewController::lastExportFolder(), root / "my folder");
    EXPECT_EQ(startOf(video), root / "my folder");
    // A caller's folder wins.
    auto named = DocumentPickerViewController::forExporting({image});
    // Set while "my folder" is still remembered, so the check below shows that the caller's choice
    // comes before the last folder used.
    named->directoryURL = root / "Videos";
    chooser->answers = {Paths{}};
    show(named);
    EXPECT_EQ(chooser->requests.back().folder, root / "Videos");

    // The variable belongs to the whole process, so it goes back to its old value, or to being
    // unset, for the tests that follow.
    DocumentPickerViewController::setLastExportFolder(std::nullopt);
    if (saved) system::setProcessEnvironmentValue("PEMLARK_HOME", saved->c_str());
    else system::setProcessEnvironmentValue("PEMLARK_HOME", std::nullopt);
}

}  // namespace
}  // namespace pemlark::ui
