/*
 * Serves and reads the X11 CLIPBOARD selection for a program. A thread per clipboard runs the X
 * event loop; other threads hand it work through a task queue and a wake pipe, so the connection
 * is not used by two threads at once. Owning stores an offer that the thread converts whenever
 * another client asks. Reading posts a conversion request and blocks until the thread publishes a
 * result or an error. Data larger than one property write travels in chunks in both directions,
 * paced by property events.
 */
#include "platform/ui/input/DesktopClipboard.hpp"

#include "platform/foundation/ThreadStart.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
// X's Status would hide ours.
#undef Status

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace pemlark::ui {

namespace {

// The text targets we answer, the preferred first.
constexpr const char* TEXT_TARGETS[] = {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT", "text/plain"};
constexpr const char* PNG_TARGET = "image/png";

// An incremental transfer we send: the next chunk goes once the requestor deletes the last.
struct Outgoing {
    Window requestor;
    Atom property, type;
    // Shared, so a transfer under way keeps its bytes when a new offer or a new owner drops the
    // cached image.
    std::shared_ptr<const std::vector<std::byte>> data;
    size_t offset = 0;
    bool finished = false;  // the final empty chunk is written
};

// The read under way.
struct Incoming {
    Atom target = None;
    Atom property = None;  // ours, that the owner writes
    bool incremental = false;
    bool overflow = false;
    std::vector<std::byte> data;
    // Renewed by the owner's answer and by every chunk, so the timeout limits silence, not the
    // length of the whole transfer.
    std::chrono::steady_clock::time_point lastHeard;
};

// Errors on a clipboard's own connection are expected and harmless: a requestor may close its
// window before our reply or the next chunk reaches it. Xlib's default handler would end the
// program on them; others go on to the handler that was installed before ours.
std::mutex gErrorMutex;
std::vector<Display*> gClipboardDisplays;
XErrorHandler gPreviousHandler = nullptr;
bool gHandlerInstalled = false;

// Returning 0 drops the error. The lock is released before the previous handler runs, so that
// handler may take its time or reach this code again without a deadlock.
int clipboardErrorHandler(Display* display, XErrorEvent* event) {
    XErrorHandler previous = nullptr;
    {
        std::lock_guard lock(gErrorMutex);
        if (std::find(gClipboardDisplays.begin(), gClipboardDisplays.end(), display) != gClipboardDisplays.end()) return 0;
        previous = gPreviousHandler;
    }
    return previous ? previous(display, event) : 0;
}

void watchErrors(Display* display) {
    std::lock_guard lock(gErrorMutex);
    gClipboardDisplays.push_back(display);
    // Installed once for all clipboards: a second XSetErrorHandler would return this very handler
    // as the previous one, and foreign errors would then recurse without end.
    if (!gHandlerInstalled) {
        gPreviousHandler = XSetErrorHandler(clipboardErrorHandler);
        gHandlerInstalled = true;
    }
}

void unwatchErrors(Display* display) {
    std::lock_guard lock(gErrorMutex);
    std::erase(gClipboardDisplays, display);
}

}  // namespace

// The clipboard thread works on a raw pointer to this, so it lives on the heap and must stay there
// while the thread runs. Fields without a lock are either set before the thread starts or used on
// that thread.
struct DesktopClipboard::State {
    Display* display = nullptr;
    Window window = 0;
    int fixesEvent = 0;
    int wake[2] = {-1, -1};
    size_t chunk = 0;  // bytes of one property write
    // Limits what a read collects; an image we offer is held to MAX_BYTES instead.
    size_t maxBytes = MAX_BYTES;
    Atom clipboard{}, targets{}, incr{}, timestamp{}, utf8{}, png{};
    // The properties reads take turns with: an abandoned transfer's owner writes to its own.
    std::vector<Atom> properties;
    size_t reads = 0;
    std::vector<Atom> textTargets;

    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;                          // guarded by mutex
    std::deque<std::function<void()>> tasks;    // guarded by mutex
    bool owns = false;                          // guarded by mutex
    std::function<void()> ownerChanged;         // guarded by mutex
    std::optional<Result<std::vector<std::byte>>> readResult;  // guarded by mutex
    // The clipboard thread's own.
    Offer offer;
    // The offer's image, made at the first request for it and kept until the offer is replaced or
    // another program takes the clipboard.
    std::shared_ptr<const std::vector<std::byte>> pngData;
    std::vector<Outgoing> outgoing;
    // Set from the start of a read until finishRead; while it is set, the loop wakes regularly to
    // check the timeout.
    std::optional<Incoming> incoming;
    std::mutex readLock;  // one read at a time

    // The task is queued before the byte is written, so a thread woken by the byte finds it. The
    // pipe does not block: if it is full, the bytes already in it wake the thread anyway, and the
    // failed write loses nothing.
    void post(std::function<void()> task) {
        {
            std::lock_guard lock(mutex);
            tasks.push_back(std::move(task));
        }
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake[1], &byte, 1);
    }

    // Runs fn on the clipboard thread and waits for its value.
    template <class T> T onThread(std::function<T()> fn) {
        std::optional<T> out;
        std::mutex m;
        std::condition_variable done;
        post([&] {
            T value = fn();
            // Held through the notify as well: otherwise the waiter could see the value, return
            // and destroy the condition variable while it is still being notified.
            std::lock_guard lock(m);
            out = std::move(value);
            done.notify_all();
        });
        std::unique_lock lock(m);
        done.wait(lock, [&] { return out.has_value(); });
        return std::move(*out);
    }

    void run() {
        while (true) {
            std::deque<std::function<void()>> due;
            {
                std::lock_guard lock(mutex);
                if (stop) break;
                // Tasks are taken out under the lock but run without it, since they may lock the
                // same mutex, as own's task does, or post more work.
                due.swap(tasks);
            }
            for (auto& t : due) t();
            while (XPending(display) > 0) {
                XEvent e;
                XNextEvent(display, &e);
                handle(e);
            }
            // Events read meanwhile (during a round trip) wait in Xlib's queue, not the socket.
            if (XEventsQueued(display, QueuedAfterFlush) > 0) continue;
            if (incoming &&
                std::chrono::steady_clock::now() - incoming->lastHeard > std::chrono::duration<double>(READ_TIMEOUT))
                finishRead(Error::io("The clipboard's owner did not answer"));
            pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake[0], POLLIN, 0}};
            // With a read under way the wait ends after 100 ms at the latest, so the timeout above
            // is noticed even if the server sends nothing. Otherwise the thread sleeps until an
            // event or a wake byte comes.
            if (::poll(fds, 2, incoming ? 100 : -1) > 0 && (fds[1].revents & POLLIN)) {
                char buffer[64];
                // Drains every pending wake byte until the non-blocking read fails; a byte left
                // behind would make the next poll return at once. One pass of the loop serves all
                // tasks queued so far, however many bytes they wrote.
                while (::read(wake[0], buffer, sizeof buffer) > 0) {
                }
            }
        }
    }

    void handle(XEvent& e) {
        if (e.type == fixesEvent + XFixesSelectionNotify) {
            const auto& n = reinterpret_cast<const XFixesSelectionNotifyEvent&>(e);
            // Our own taking of the clipboard is reported too, and must not clear the offer just
            // made.
            if (n.selection != clipboard || n.owner == window) return;
            std::function<void()> handler;
            {
                std::lock_guard lock(mutex);
                owns = false;
                handler = ownerChanged;
            }
            offer = {};
            pngData.reset();
            // Called on the clipboard thread with no lock held, so it may ask ownsClipboard or set
            // another handler. It must not call own, read or targets, which would wait for this
            // same thread. It runs for any other program's new ownership, whether or not we owned
            // the clipboard before.
            if (handler) handler();
            return;
        }
        switch (e.type) {
        case SelectionClear:
            // Only the flag changes here; the offer is dropped and the handler told by the XFixes
            // notice, so the handler is not called twice for one loss.
            if (e.xselectionclear.selection == clipboard) {
                std::lock_guard lock(mutex);
                owns = false;
            }
            break;
        case SelectionRequest: answer(e.xselectionrequest); break;
        case SelectionNotify: received(e.xselection); break;
        case PropertyNotify: propertyChanged(e.xproperty); break;
        default: break;
        }
    }

    // Another program asks for our clipboard's data.
    void answer(const XSelectionRequestEvent& r) {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = display;
        reply.requestor = r.requestor;
        reply.selection = r.selection;
        reply.target = r.target;
        reply.time = r.time;
        // None tells the requestor that it was refused. Each branch that writes data replaces it,
        // so an unknown target, a missing format or a lost clipboard ends as a refusal and not as
        // silence.
        reply.property = None;
        // Clients of old give no property: the target's name is the property.
        const Atom property = r.property == None ? r.target : r.property;
        bool ours;
        {
            std::lock_guard lock(mutex);
            ours = owns;
        }
        if (ours && r.selection == clipboard) {
            const bool isText = std::find(textTargets.begin(), textTargets.end(), r.target) != textTargets.end();
            if (r.target == targets) {
                std::vector<Atom> list{targets, timestamp};
                if (offer.text) list.insert(list.end(), textTargets.begin(), textTargets.end());
                if (offer.png) list.push_back(png);
                // Xlib takes 32-bit items as an array of long, which is the size of Atom, so the
                // list can be passed as it is.
                XChangeProperty(display, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
                reply.property = property;
            } else if (r.target == timestamp) {
                const long now = CurrentTime;
                XChangeProperty(display, r.requestor, property, XA_INTEGER, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&now), 1);
                reply.property = property;
            } else if (isText && offer.text) {
                auto data = std::make_shared<std::vector<std::byte>>(offer.text->size());
                std::memcpy(data->data(), offer.text->data(), offer.text->size());
                // Index 2 is STRING in TEXT_TARGETS, so reordering that table changes which
                // request gets the STRING type. The other text targets are answered with type
                // UTF8_STRING.
                send(r.requestor, property, r.target == textTargets[2] ? XA_STRING : utf8, data);
                reply.property = property;
            } else if (r.target == png && offer.png) {
                // The image is made here, on the clipboard thread, which handles no other event
                // meanwhile. A failed or oversized image is not kept: this request is refused, and
                // the next one tries again.
                if (!pngData) {
                    Result<std::vector<std::byte>> made = offer.png();
                    if (made.ok() && made->size() <= MAX_BYTES)
                        pngData = std::make_shared<const std::vector<std::byte>>(std::move(*made));
                }
                if (pngData) {
                    send(r.requestor, property, png, pngData);
                    reply.property = property;
                }
            }
        }
        // Sent last, since the requestor looks at the property as soon as this arrives. With an
        // empty event mask the event goes to the client that created the window.
        XSendEvent(display, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    }

    // Writes small data at once and only starts a transfer for larger data; propertyChanged sends
    // the rest. With a chunk of 261884 bytes, 600000 bytes go as 261884, 261884 and 76232, then an
    // empty chunk that marks the end.
    void send(Window requestor, Atom property, Atom type, std::shared_ptr<const std::vector<std::byte>> data) {
        if (data->size() <= chunk) {
            XChangeProperty(display, requestor, property, type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(data->data()), int(data->size()));
            return;
        }
        // Incrementally: the size as INCR, then a chunk per deletion of the property.
        XSelectInput(display, requestor, PropertyChangeMask);
        const long size = long(data->size());
        XChangeProperty(display, requestor, property, incr, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&size), 1);
        // A new request for the same window and property replaces the old transfer; with both in
        // the list, the older entry would take the deletions meant for the new one.
        std::erase_if(outgoing, [&](const Outgoing& o) { return o.requestor == requestor && o.property == property; });
        outgoing.push_back({requestor, property, type, std::move(data)});
    }

    // Drives both directions: a new value on our own window is a chunk to read, and a deletion on
    // a requestor's window asks for the next chunk to send. When we read our own clipboard, both
    // happen on the same window and are told apart by the state.
    void propertyChanged(const XPropertyEvent& p) {
        // Before the transfer is known to be incremental, a new value is the owner's first write,
        // which received collects when SelectionNotify comes.
        if (incoming && incoming->incremental && p.window == window && p.atom == incoming->property && p.state == PropertyNewValue) {
            readChunk();
            return;
        }
        if (p.state != PropertyDelete) return;
        for (auto it = outgoing.begin(); it != outgoing.end(); ++it) {
            if (it->requestor != p.window || it->property != p.atom) continue;
            if (it->finished) {
                outgoing.erase(it);
                return;
            }
            const size_t n = std::min(chunk, it->data->size() - it->offset);
            XChangeProperty(display, it->requestor, it->property, it->type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(it->data->data() + it->offset), int(n));
            it->offset += n;
            // Nothing was left, so the write above was the empty end mark. The entry stays until
            // that is deleted too, and then goes without another write.
            if (n == 0) it->finished = true;
            return;
        }
    }

    // Reads and deletes our property; the bytes appended to the read, false when none came.
    bool takeProperty(Atom* type) {
        long offset = 0;
        bool any = false;
        while (true) {
            Atom actual = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            // The length is in 4-byte units, so one round covers a full chunk of our own size;
            // longer properties take more rounds. Nothing is deleted until all is read, because
            // the deletion tells an incremental owner to write the next chunk.
            if (XGetWindowProperty(display, window, incoming->property, offset, long(chunk / 4 + 1), False, AnyPropertyType, &actual,
                                   &format, &items, &after, &data) != Success) {
                return any;
            }
            if (type) *type = actual;
            // 32-bit items come as longs.
            const size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
            const size_t bytes = size_t(items) * unit;
            if (bytes > 0) any = true;
            // Once set, this stays set for the read: nothing more is stored, but the property is
            // still read through and deleted.
            if (incoming->data.size() + bytes > maxBytes) incoming->overflow = true;
            if (!incoming->overflow && data) {
                const auto* b = reinterpret_cast<const std::byte*>(data);
                incoming->data.insert(incoming->data.end(), b, b + bytes);
            }
            if (data) XFree(data);
            // The offset counts 4-byte units as the server stores them, not bytes in memory. Ten
            // 32-bit items on a system with 8-byte longs add 80 bytes to the data but move the
            // offset by 10.
            offset += long(size_t(items) * (format == 32 ? 4 : format == 16 ? 2 : 1) / 4);
            if (after == 0 || items == 0) break;
        }
        XDeleteProperty(display, window, incoming->property);
        return any;
    }

    void received(const XSelectionEvent& s) {
        // An answer that comes after its read has ended, by timeout for instance, finds no read
        // and is ignored.
        if (!incoming || s.requestor != window || s.selection != clipboard) return;
        incoming->lastHeard = std::chrono::steady_clock::now();
        // The owner refused the target, or there is no owner; targets relies on this being
        // notFound.
        if (s.property == None) {
            char* name = XGetAtomName(display, incoming->target);
            const std::string target = name ? name : "?";
            if (name) XFree(name);
            finishRead(Error::notFound("The clipboard holds no " + target));
            return;
        }
        Atom type = None;
        takeProperty(&type);
        if (type == incr) {
            // The deletion started the transfer; its chunks follow as new values.
            incoming->incremental = true;
            // The value of an INCR property is a size and not content, so it must not stay in
            // front of the first chunk.
            incoming->data.clear();
            return;
        }
        finishRead();
    }

    void readChunk() {
        incoming->lastHeard = std::chrono::steady_clock::now();
        // The empty chunk ends it; too much ends it at once.
        if (!takeProperty(nullptr) || incoming->overflow) finishRead();
    }

    // Ends the read in success or failure; callers must not touch incoming afterwards. A given
    // error wins over the overflow error, and data collected before either is discarded.
    void finishRead(std::optional<Error> error = std::nullopt) {
        if (!error && incoming->overflow)
            error = Error::invalid("The clipboard's data is larger than " + std::to_string(maxBytes) + " bytes");
        {
            std::lock_guard lock(mutex);
            if (error) readResult = *error;
            else readResult = std::move(incoming->data);
        }
        incoming.reset();
        changed.notify_all();
    }
};

DesktopClipboard::DesktopClipboard(std::unique_ptr<State> state) : mState(std::move(state)) {}

Result<std::unique_ptr<DesktopClipboard>> DesktopClipboard::connect(const std::string& displayName, size_t maxBytes) {
    Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (!display) return Error::unsupported("No X display for the clipboard");
    int fixesEvent = 0, fixesError = 0;
    if (!XFixesQueryExtension(display, &fixesEvent, &fixesError)) {
        XCloseDisplay(display);
        return Error::unsupported("The X server has no XFixes for the clipboard");
    }
    // From here on, a failure must also take the display off the watched list before leaving.
    watchErrors(display);
    auto s = std::make_unique<State>();
    s->display = display;
    s->fixesEvent = fixesEvent;
    s->maxBytes = maxBytes;
    if (::pipe2(s->wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        unwatchErrors(display);
        XCloseDisplay(display);
        return Error::io("Cannot make the clipboard's wake pipe");
    }
    s->window = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
    // Without this mask the chunks of an incremental read would arrive unnoticed, and so would
    // deletions when we read our own clipboard.
    XSelectInput(display, s->window, PropertyChangeMask);
    s->clipboard = XInternAtom(display, "CLIPBOARD", False);
    s->targets = XInternAtom(display, "TARGETS", False);
    s->incr = XInternAtom(display, "INCR", False);
    s->timestamp = XInternAtom(display, "TIMESTAMP", False);
    for (int i = 0; i < 8; ++i)
        s->properties.push_back(XInternAtom(display, ("PEMLARK_CLIPBOARD_" + std::to_string(i)).c_str(), False));
    s->utf8 = XInternAtom(display, "UTF8_STRING", False);
    s->png = XInternAtom(display, PNG_TARGET, False);
    for (const char* t : TEXT_TARGETS) s->textTargets.push_back(XInternAtom(display, t, False));
    // A quarter of the largest request in 4-byte units, less the request's header.
    s->chunk = std::min<size_t>(size_t(XMaxRequestSize(display)) * 4 - 256, size_t(1) << 18);
    XFixesSelectSelectionInput(display, s->window, s->clipboard, XFixesSetSelectionOwnerNotifyMask);
    XFlush(display);
    State* raw = s.get();
    // Started last, since the thread uses the window, atoms and pipe at once. Moving the
    // unique_ptr afterwards leaves the State where it is, so the raw pointer holds.
    s->thread = startThread([raw] { raw->run(); });
    return std::unique_ptr<DesktopClipboard>(new DesktopClipboard(std::move(s)));
}

DesktopClipboard::~DesktopClipboard() {
    {
        std::lock_guard lock(mState->mutex);
        mState->stop = true;
    }
    // An empty task, only to wake the thread from a poll that may have no time limit; stop is set
    // first, so the woken thread sees it.
    mState->post([] {});
    // The last owner may be a handler on the clipboard's own thread.
    if (mState->thread.get_id() == std::this_thread::get_id()) mState->thread.detach();
    else mState->thread.join();
    XDestroyWindow(mState->display, mState->window);
    XCloseDisplay(mState->display);
    unwatchErrors(mState->display);
    ::close(mState->wake[0]);
    ::close(mState->wake[1]);
}

// Blocks until the clipboard thread has taken the selection, so it must not be called on that
// thread. The offer is stored before the selection is claimed, so a request that follows at once
// finds it.
Status DesktopClipboard::own(Offer offer) {
    State& s = *mState;
    return s.onThread<Status>([&s, offer = std::move(offer)]() mutable -> Status {
        s.offer = std::move(offer);
        s.pngData.reset();
        XSetSelectionOwner(s.display, s.clipboard, s.window, CurrentTime);
        // XSetSelectionOwner returns no result; asking the server who owns the selection is how a
        // refusal shows.
        const bool owns = XGetSelectionOwner(s.display, s.clipboard) == s.window;
        {
            std::lock_guard lock(s.mutex);
            s.owns = owns;
        }
        if (!owns) return Error::io("The X server gave the clipboard to nobody");
        return {};
    });
}

bool DesktopClipboard::ownsClipboard() const {
    std::lock_guard lock(mState->mutex);
    return mState->owns;
}

void DesktopClipboard::setOwnerChangeHandler(std::function<void()> handler) {
    std::lock_guard lock(mState->mutex);
    mState->ownerChanged = std::move(handler);
}

// Blocks the caller until data, an error or the timeout, and must not be called on the clipboard
// thread. A second reader waits at readLock, because there is one incoming transfer and one result
// slot.
Result<std::vector<std::byte>> DesktopClipboard::read(std::string_view target) {
    State& s = *mState;
    std::lock_guard one(s.readLock);
    const std::string name(target);
    s.post([&s, name] {
        s.incoming.emplace();
        s.incoming->target = XInternAtom(s.display, name.c_str(), False);
        // The eight properties go round: the first read uses index 0, the ninth index 0 again.
        // Late writes for a read that timed out thus land on a property the next read does not
        // watch.
        s.incoming->property = s.properties[s.reads++ % s.properties.size()];
        s.incoming->lastHeard = std::chrono::steady_clock::now();
        XDeleteProperty(s.display, s.window, s.incoming->property);
        XConvertSelection(s.display, s.clipboard, s.incoming->target, s.incoming->property, s.window, CurrentTime);
        XFlush(s.display);
    });
    // The thread tells the end of the read.
    std::unique_lock lock(s.mutex);
    s.changed.wait(lock, [&s] { return s.readResult.has_value() || s.stop; });
    if (!s.readResult) return Error::cancelled("The clipboard closed during the read");
    Result<std::vector<std::byte>> r = std::move(*s.readResult);
    // Emptied, or the next read would find this result and return before its own request was
    // answered.
    s.readResult.reset();
    return r;
}

Result<std::vector<std::string>> DesktopClipboard::targets() {
    Result<std::vector<std::byte>> data = read("TARGETS");
    if (!data.ok()) {
        // A clipboard without an owner or without this target counts as an empty list, not as a
        // failure.
        if (data.error().code == ErrorCode::notFound) return std::vector<std::string>{};
        return data.error();
    }
    std::vector<std::string> names;
    // TARGETS comes as 32-bit items, which takeProperty stores as longs: with 8-byte longs, 64
    // bytes are 8 atoms.
    const size_t n = data->size() / sizeof(long);
    State& s = *mState;
    for (size_t i = 0; i < n; ++i) {
        long atom = 0;
        std::memcpy(&atom, data->data() + i * sizeof(long), sizeof(long));
        // The name lookup uses the connection, so it runs on the clipboard thread, one trip per
        // atom. An atom the server cannot name becomes an empty string, which keeps its place in
        // the list.
        names.push_back(s.onThread<std::string>([&s, atom] {
            char* name = XGetAtomName(s.display, Atom(atom));
            std::string out = name ? name : "";
            if (name) XFree(name);
            return out;
        }));
    }
    return names;
}

}  // namespace pemlark::ui
