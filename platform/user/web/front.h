// The browser front of the window system: a small, strict HTTP server on
// the loopback interface that shows a process's top-level windows as a web
// page and sends the user's input back into the window thread's queue.
//
// The server knows no dialog. It serves what a WindowSource describes (the
// window trees as JSON, painted surfaces as PNG) and hands every input to
// the source, which posts it as the platform would deliver it. The source
// is the only place that touches the window system, so the server's
// threads never block the window thread: a slow or closed browser only
// holds its own connection.
//
// Security: loopback only, a random token in the printed address that the
// first request exchanges for an HttpOnly, SameSite=Strict cookie; every
// request without that cookie, with a foreign Host or Origin, or sent by a
// page of another site is refused with 403 and changes nothing. One browser
// session drives the windows; another gets an "in use" page.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace zephra::user::web {

// One user action as the page sends it. `window` is the top-level window's
// handle as the snapshot gives it; `control` a control id, `item` an option
// tree item id (-1 when not used); `value` the text, number or key.
struct Input {
    std::string action;
    std::uint64_t window = 0;
    long control = -1;
    long item = -1;
    std::string value;
    long x = 0;
    long y = 0;
};

// What posting an input gave: accepted (posted into the queue), or refused
// with an HTTP status and a sentence for the user.
struct InputResult {
    int status = 202;
    std::string message;
};

class WindowSource {
  public:
    virtual ~WindowSource() = default;
    // Every top-level window of the process with its control tree, as JSON:
    // {"version": N, "windows": [...]} (see docs/web-front.md).
    virtual std::string Snapshot() = 0;
    // A number that changes whenever a window, a control or a painted
    // surface changes.
    virtual std::uint64_t Version() = 0;
    // Waits until Version() differs from `seen` or the timeout passes, and
    // returns the version then.
    virtual std::uint64_t WaitForChange(std::uint64_t seen, std::chrono::milliseconds timeout) = 0;
    // The painted surface of a window as a PNG file's bytes; false when the
    // window is unknown or has never been painted.
    virtual bool Surface(std::uint64_t window, std::string& png) = 0;
    // Checks the input against the window tree as it is now (unknown,
    // disabled or hidden targets are refused) and posts it.
    virtual InputResult Post(const Input& input) = 0;
    // True once the session the front shows is over (the sheet or dialog
    // ended): the server then says so and stops.
    virtual bool Finished() = 0;
};

struct FrontOptions {
    // Bound to 127.0.0.1 only; 0 asks for a free port.
    int port = 0;
    // Largest request body and header block accepted.
    std::size_t max_body = 16 * 1024;
};

class WebFront {
  public:
    // Starts serving on a thread of its own; nullptr and a sentence in
    // `error` when the socket cannot be bound.
    static std::unique_ptr<WebFront> Start(WindowSource& source, const FrontOptions& options,
                                           std::string& error);
    virtual ~WebFront() = default;

    // http://127.0.0.1:PORT/?token=... : the one address to open.
    virtual std::string Address() const = 0;
    virtual int Port() const = 0;
    // Stops accepting requests and joins the server thread.
    virtual void Stop() = 0;
};

} // namespace zephra::user::web
