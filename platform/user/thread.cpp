// Window threads for hosts, and waiting for windows to come and go.
#include "platform/user/host.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zephra::user {

// Runs a host's function on a thread of its own and lets other threads wait for windows to appear.
// State is shared by the WindowThread object and its running thread: Mutex guards Id, Started and
// Finished, and Cv signals a change of either flag. The two wait functions at the end share one
// loop, WaitFor, and differ in the search they pass to it.
struct WindowThread::State {
    std::mutex Mutex;
    std::condition_variable Cv;
    bool Started = false;
    bool Finished = false;
    DWORD Id = 0;
    std::thread Thread;
};

WindowThread::WindowThread(std::function<void()> run) : state_(std::make_shared<State>()) {
    // The lambda holds its own reference, so State lives as long as either side uses it.
    auto s = state_;
    s->Thread = std::thread([s, run = std::move(run)] {
        {
            std::lock_guard<std::mutex> l(s->Mutex);
            s->Id = GetCurrentThreadId();
            s->Started = true;
        }
        s->Cv.notify_all();
        run();
        {
            std::lock_guard<std::mutex> l(s->Mutex);
            s->Finished = true;
        }
        s->Cv.notify_all();
    });
    std::unique_lock<std::mutex> l(s->Mutex);
    // Waiting for Started means that Id() gives the real thread id as soon as the constructor
    // returns.
    s->Cv.wait(l, [&] { return s->Started; });
}

WindowThread::~WindowThread() {
    if (state_->Thread.joinable()) {
        state_->Thread.join();
    }
}

DWORD WindowThread::Id() const {
    std::lock_guard<std::mutex> l(state_->Mutex);
    return state_->Id;
}

bool WindowThread::Done() const {
    std::lock_guard<std::mutex> l(state_->Mutex);
    return state_->Finished;
}

bool WindowThread::Join(int timeoutMs) {
    {
        std::unique_lock<std::mutex> l(state_->Mutex);
        if (!state_->Cv.wait_for(l, std::chrono::milliseconds(timeoutMs),
                                 [&] { return state_->Finished; })) {
            // The thread goes on running and stays joinable, so a later Join or the destructor can
            // still collect it.
            return false;
        }
    }
    if (state_->Thread.joinable()) {
        state_->Thread.join();
    }
    return true;
}

namespace {

template <class F> HWND WaitFor(F found, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Taken before the search, so that a change made during the search is not slept through.
        const uint64_t seen = ChangeCount();
        if (HWND h = found()) {
            return h;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return nullptr;
        }
        // At most 50 ms per wait: with 120 ms left and no change the waits are about 50, 50 and
        // 20.
        WaitForChange(seen, static_cast<int>(std::min<long long>(left.count(), 50)));
    }
}

} // namespace

HWND WaitForActiveChange(HWND previous, int timeoutMs) {
    return WaitFor(
        [&]() -> HWND {
            HWND a = ActiveWindow();
            if (a != nullptr && a != previous) {
                // A new dialog counts once it has finished starting.
                WaitIdle(a, 1000);
                return a;
            }
            return nullptr;
        },
        timeoutMs);
}

HWND WaitForWindow(const std::function<bool(const WindowInfo&)>& match, int timeoutMs) {
    return WaitFor(
        [&]() -> HWND {
            for (HWND h : TopLevelWindows()) {
                WindowInfo info;
                if (Describe(h, &info) && match(info)) {
                    WaitIdle(h, 1000);
                    return h;
                }
            }
            return nullptr;
        },
        timeoutMs);
}

} // namespace zephra::user
