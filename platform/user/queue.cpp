// Message queues, one per thread: sending (at once on the window's own
// thread, through the target's queue from another thread), posting,
// getting and dispatching, quit, timers, the order in which a loop sees
// what is waiting (sent messages, then posted ones, then quit, then paint,
// then timers), and the idle and change signals the host waits on.
#include "platform/base/text.h"
#include "platform/user/internal.h"
#include "win_error.h"

#include <algorithm>
#include <chrono>

namespace zephra::user::detail {

namespace {

// Allocated once and not deleted, so that no destructor runs at exit while another thread may
// still be waiting on it. ChangeSignal works the same way.
std::condition_variable& IdleSignal() {
    static auto* c = new std::condition_variable;
    return *c;
}

std::condition_variable& ChangeSignal() {
    static auto* c = new std::condition_variable;
    return *c;
}

// Starts at 1, so a caller that passes 0 to WaitForChange for its first look returns at once. It
// is atomic because ChangeCount reads it without the lock.
std::atomic<uint64_t> g_changes{1};

// The steady clock keeps timers right when the system time is changed. Its starting point is
// arbitrary, so only differences between two readings mean anything.
uint64_t NowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// The filter accepts the window itself and descendants at any depth, found by walking up the
// parents. A range of 0 to 0 accepts all messages; otherwise both ends are included, so 0x100 to
// 0x108 lets 0x102 through.
bool Matches(HWND filter, UINT min, UINT max, const MSG& m) {
    if (filter != nullptr && m.hwnd != filter) {
        Window* w = FindLocked(m.hwnd);
        Window* f = FindLocked(filter);
        bool child = false;
        for (; w != nullptr && f != nullptr; w = w->Parent) {
            child = child || w->Parent == f;
        }
        if (!child) {
            return false;
        }
    }
    return (min == 0 && max == 0) || (m.message >= min && m.message <= max);
}

// Handles one message another thread sent to this one.
void HandleIncomingLocked(Guard& g, Queue* q) {
    // The entry lives on the sender's stack, in SendMessageW, and stays valid because the sender
    // cannot return before Done is set. It is taken off the queue before the procedure runs, so
    // that a message loop inside the procedure does not handle it a second time.
    Sent* s = q->Incoming.front();
    q->Incoming.pop_front();
    Window* w = FindLocked(s->Window);
    if (w == nullptr) {
        // Done must be set although no procedure ran, or the sender would wait for ever.
        s->Done = true;
        if (s->Sender) {
            WakeLocked(s->Sender);
        }
        return;
    }
    WNDPROC proc = w->Proc;
    // A count and not a flag, because the procedure may run a message loop that handles further
    // sent messages. InSendMessage reads it.
    ++q->InSend;
    // The procedure runs without the lock, since it will call functions that take it. The window
    // may be destroyed meanwhile, which is why proc was copied first and w is not used afterwards.
    g.unlock();
    const LRESULT r = proc(s->Window, s->Message, s->WParam, s->LParam);
    g.lock();
    --q->InSend;
    // The result is stored before the sender is released. Once Done is set and the lock is
    // dropped, the entry may vanish with the sender's stack frame, so nothing may touch it after
    // that.
    s->Result = r;
    s->Done = true;
    if (s->Sender) {
        WakeLocked(s->Sender);
    }
}

bool PendingPaintLocked(Queue* q) {
    return NextToPaintLocked(q) != nullptr;
}

// What GetMessageW and PeekMessageW share: FALSE from a peek that found
// nothing, TRUE with a message otherwise.
bool Pump(MSG* out, HWND filter, UINT min, UINT max, bool remove, bool wait) {
    Guard g(Lock());
    Queue* q = CurrentQueueLocked();
    for (;;) {
        // Sent messages are handled here whatever the filter says and even for a peek. Each call
        // drops the lock, so the queue is tested afresh every time.
        while (!q->Incoming.empty()) {
            HandleIncomingLocked(g, q);
        }
        for (auto it = q->Posted.begin(); it != q->Posted.end(); ++it) {
            if (Matches(filter, min, max, *it)) {
                *out = *it;
                q->MessageTime = it->time;
                if (remove) {
                    // Key state changes when the message is taken, not when it is posted, so
                    // GetKeyState agrees with the input the thread has seen so far. A peek that
                    // leaves the message in place changes nothing.
                    if (it->message == WM_KEYDOWN || it->message == WM_KEYUP) {
                        q->KeyDown[it->wParam & 0xFF] = it->message == WM_KEYDOWN;
                    }
                    q->Posted.erase(it);
                }
                return true;
            }
        }
        // Quit is a flag and not a queued message, so matching posted messages are delivered
        // first, even those posted after PostQuitMessage. A peek without removal leaves it set.
        if (q->Quit && (min == 0 || (WM_QUIT >= min && WM_QUIT <= max))) {
            *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q->QuitCode), 0, 0, {0, 0}};
            if (remove) {
                q->Quit = false;
            }
            return true;
        }
        if (Window* w = NextToPaintLocked(q)) {
            if (w->FrameDirty) {
                // The frame is the window system's own drawing: no message.
                w->FrameDirty = false;
                // The handle is copied because the window may be destroyed while the lock is
                // released. FrameDirty is cleared beforehand, so a request made during the
                // painting is kept for another lap.
                const HWND h = w->Handle;
                g.unlock();
                PaintFrame(h);
                g.lock();
                continue;
            }
            // WM_PAINT is made up from the window's state and is not stored in the queue. Fetching
            // it, even with removal, does not end it; validating the update area does.
            MSG m{w->Handle, WM_PAINT, 0, 0, 0, {0, 0}};
            if (Matches(filter, min, max, m)) {
                *out = m;
                return true;
            }
        }
        const uint64_t now = NowMs();
        uint64_t next = UINT64_MAX;
        for (Timer& t : q->Timers) {
            // The callback travels in lParam, where DispatchMessageW looks for it.
            MSG m{
                t.Window, WM_TIMER, t.Id, reinterpret_cast<LPARAM>(t.Proc), static_cast<DWORD>(now),
                {0, 0}};
            if (t.Due <= now && Matches(filter, min, max, m)) {
                if (remove) {
                    // The next tick counts from now and not from the missed deadline, so a late
                    // thread gets one message instead of a burst. A timer of 100 ms due at 1000
                    // and taken at 1350 is next due at 1450.
                    t.Due = now + t.Elapse;
                }
                *out = m;
                return true;
            }
            next = std::min(next, t.Due);
        }
        if (!wait) {
            return false;
        }
        // The flag is set and the idle waiters are told while the lock is held. The wait below
        // releases the lock as it goes to sleep, so they see the thread as waiting only when it
        // has found nothing to do.
        q->Waiting = true;
        IdleSignal().notify_all();
        if (next == UINT64_MAX) {
            q->Wake.wait(g);
        } else {
            // The times are unsigned, so a deadline already past must become 0 rather than wrap to
            // an enormous wait. With next at 1450 and now at 1400 the sleep is 50 ms.
            q->Wake.wait_for(g, std::chrono::milliseconds(next > now ? next - now : 0));
        }
        // A timeout or a spurious wake does not go through WakeLocked, so the flag is cleared here
        // as well.
        q->Waiting = false;
    }
}

} // namespace

// The whole batch is appended under one hold of the lock, so no other post can land between its
// messages. The window and time in the given messages are replaced by the target and the current
// tick count.
bool PostInput(HWND target, const std::vector<MSG>& messages) {
    Guard g(Lock());
    Window* w = FindLocked(target);
    Queue* q = w && !w->Remote ? QueueOfLocked(w->Thread, false) : nullptr;
    if (q == nullptr || q->Gone) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    for (const MSG& m : messages) {
        q->Posted.push_back(MSG{target, m.message, m.wParam, m.lParam, GetTickCount(), {0, 0}});
    }
    WakeLocked(q);
    return true;
}

void WakeLocked(Queue* q) {
    // Cleared by the waker and not left to the sleeping thread, which may take a while to run.
    // Otherwise WaitThreadIdle could still take the thread for idle just after work was given to
    // it.
    q->Waiting = false;
    q->Wake.notify_all();
}

void ChangedLocked() {
    // The count changes before the signal, and the caller holds the lock, so a thread in
    // WaitForChange cannot miss it between its test and its sleep.
    g_changes.fetch_add(1);
    ChangeSignal().notify_all();
}

void NotifyIdleLocked() {
    IdleSignal().notify_all();
}

} // namespace zephra::user::detail

using namespace zephra::user::detail;

extern "C" LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    Guard g(Lock());
    Window* w = FindLocked(hWnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (w->Remote) {
        // Another process's window takes posted messages only.
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    if (w->Thread == CurrentThread()) {
        WNDPROC proc = w->Proc;
        // On the window's own thread this is a plain call: the queue is not involved and InSend
        // does not change, so InSendMessage does not count it.
        g.unlock();
        return proc(hWnd, Msg, wParam, lParam);
    }
    Queue* target = QueueOfLocked(w->Thread, false);
    if (target == nullptr || target->Gone) {
        return 0;
    }
    Queue* me = CurrentQueueLocked();
    Sent s{hWnd, Msg, wParam, lParam};
    s.Sender = me;
    // The target's queue now points into this stack frame, so the function must not return until
    // Done is set.
    target->Incoming.push_back(&s);
    WakeLocked(target);
    // While waiting, this thread answers what is sent to it, so that two
    // threads sending to each other do not wait for ever.
    while (!s.Done) {
        if (!me->Incoming.empty()) {
            HandleIncomingLocked(g, me);
            // Handling a message dropped the lock, and the reply may have arrived meanwhile, so
            // Done is tested again before sleeping.
            continue;
        }
        me->Wake.wait(g);
    }
    return s.Result;
}

extern "C" LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    // Windows of this system are Unicode windows; an 8-bit text message is
    // widened on the way in and narrowed on the way out.
    if (Msg == WM_SETTEXT && lParam != 0) {
        std::u16string w;
        for (const char* p = reinterpret_cast<const char*>(lParam); *p; ++p) {
            // The cast to an unsigned byte keeps characters above 0x7F from turning into negative
            // values.
            w.push_back(zephra::base::AnsiToWide(static_cast<uint8_t>(*p)));
        }
        // The widened text needs to live only until the call returns, because sending is
        // synchronous.
        return SendMessageW(hWnd, Msg, wParam, reinterpret_cast<LPARAM>(w.c_str()));
    }
    if (Msg == WM_GETTEXT && lParam != 0 && wParam > 0) {
        // The default procedure answers with at most wParam - 1 characters, so for a wParam of 10
        // the terminator lands at out[9] at the latest.
        std::vector<WCHAR> w(wParam + 1, 0);
        const LRESULT n = SendMessageW(hWnd, Msg, wParam, reinterpret_cast<LPARAM>(w.data()));
        auto* out = reinterpret_cast<char*>(lParam);
        for (LRESULT i = 0; i < n; ++i) {
            out[i] = static_cast<char>(zephra::base::WideToAnsi(w[static_cast<size_t>(i)]));
        }
        out[n] = 0;
        return n;
    }
    return SendMessageW(hWnd, Msg, wParam, lParam);
}

extern "C" BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    // Handed over before the lock is taken, because PostThreadMessageW takes it too.
    if (hWnd == nullptr) {
        return PostThreadMessageW(CurrentThread(), Msg, wParam, lParam);
    }
    Guard g(Lock());
    Window* w = FindLocked(hWnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (w->Remote) {
        // PostRemote releases the lock during the socket exchange and takes it again before it
        // returns, so this guard still holds it at the end, but w may be stale by then.
        return PostRemote(w, Msg, wParam, lParam) ? TRUE : FALSE;
    }
    Queue* q = QueueOfLocked(w->Thread, false);
    if (q == nullptr || q->Gone) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    q->Posted.push_back(MSG{hWnd, Msg, wParam, lParam, GetTickCount(), {0, 0}});
    WakeLocked(q);
    return TRUE;
}

extern "C" BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
    Guard g(Lock());
    Queue* q = idThread == CurrentThread() ? CurrentQueueLocked() : QueueOfLocked(idThread, false);
    if (q == nullptr || q->Gone) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    q->Posted.push_back(MSG{nullptr, Msg, wParam, lParam, GetTickCount(), {0, 0}});
    WakeLocked(q);
    return TRUE;
}

extern "C" void WINAPI PostQuitMessage(int nExitCode) {
    Guard g(Lock());
    Queue* q = CurrentQueueLocked();
    // No wake is needed: the queue is the caller's own, so its thread is not asleep in it. A
    // second call before the quit is fetched replaces the exit code.
    q->Quit = true;
    q->QuitCode = nExitCode;
}

extern "C" BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    if (lpMsg == nullptr || (hWnd != nullptr && !IsWindow(hWnd))) {
        SetLastError(lpMsg ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return -1;
    }
    // The result can be ignored, as a waiting Pump comes back only with a message. The -1 above is
    // not FALSE, so callers must test for it separately.
    Pump(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true, true);
    return lpMsg->message == WM_QUIT ? FALSE : TRUE;
}

extern "C" BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                                    UINT wRemoveMsg) {
    if (lpMsg == nullptr) {
        return FALSE;
    }
    return Pump(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0, false)
               ? TRUE
               : FALSE;
}

// Characters come to this system's windows as WM_CHAR from the input
// itself (the host types them), so there is nothing to translate.
extern "C" BOOL WINAPI TranslateMessage(const MSG*) {
    return FALSE;
}

extern "C" LRESULT WINAPI DispatchMessageW(const MSG* lpMsg) {
    if (lpMsg == nullptr) {
        return 0;
    }
    // A timer with a callback bypasses the window procedure; one without goes on to it like other
    // messages.
    if (lpMsg->message == WM_TIMER && lpMsg->lParam != 0) {
        reinterpret_cast<TIMERPROC>(lpMsg->lParam)(lpMsg->hwnd, WM_TIMER, lpMsg->wParam,
                                                   GetTickCount());
        return 0;
    }
    WNDPROC proc;
    {
        Guard g(Lock());
        Window* w = FindLocked(lpMsg->hwnd);
        if (w == nullptr || w->Remote) {
            return 0;
        }
        proc = w->Proc;
    }
    const LRESULT r = proc(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
    if (lpMsg->message == WM_PAINT) {
        // A procedure that did not paint does not get the same WM_PAINT for
        // ever.
        ValidateRect(lpMsg->hwnd, nullptr);
    }
    return r;
}

extern "C" LRESULT WINAPI CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam,
                                          LPARAM lParam) {
    return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

extern "C" BOOL WINAPI InSendMessage() {
    Guard g(Lock());
    Queue* q = QueueOfLocked(CurrentThread(), false);
    return q != nullptr && q->InSend > 0;
}

extern "C" UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse,
                                    TIMERPROC lpTimerFunc) {
    Guard g(Lock());
    if (hWnd != nullptr) {
        Window* w = FindLocked(hWnd);
        if (w == nullptr || w->Thread != CurrentThread()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
    }
    Queue* q = CurrentQueueLocked();
    if (hWnd == nullptr) {
        nIDEvent = 0x7000 + q->Timers.size();
    }
    // A request of 0 becomes 10 ms. With no interval at all, a timer would be due again on every
    // lap of the loop.
    const UINT elapse = std::max<UINT>(uElapse, 10);
    for (Timer& t : q->Timers) {
        if (t.Window == hWnd && t.Id == nIDEvent) {
            // Setting the same window and id again replaces the interval and callback and restarts
            // the countdown, so there are never two entries for the pair.
            t = Timer{hWnd, nIDEvent, elapse, lpTimerFunc, NowMs() + elapse};
            return nIDEvent;
        }
    }
    q->Timers.push_back(Timer{hWnd, nIDEvent, elapse, lpTimerFunc, NowMs() + elapse});
    WakeLocked(q);
    return hWnd ? 1 : nIDEvent;
}

extern "C" BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
    Guard g(Lock());
    Queue* q = CurrentQueueLocked();
    const auto before = q->Timers.size();
    // Only the calling thread's timers are searched. Ticks are made on demand in Pump and not
    // queued, so none are left waiting after the removal.
    q->Timers.erase(
        std::remove_if(q->Timers.begin(), q->Timers.end(),
                       [&](const Timer& t) { return t.Window == hWnd && t.Id == uIDEvent; }),
        q->Timers.end());
    return q->Timers.size() != before;
}

extern "C" SHORT WINAPI GetKeyState(int nVirtKey) {
    Guard g(Lock());
    Queue* q = QueueOfLocked(CurrentThread(), false);
    // The top bit marks a key as down and makes the SHORT negative, which is what callers usually
    // test. The toggle state in the low bit is not reported.
    return q && q->KeyDown[nVirtKey & 0xFF] ? static_cast<SHORT>(0x8000) : 0;
}

extern "C" DWORD WINAPI GetMessageTime() {
    Guard g(Lock());
    Queue* q = QueueOfLocked(CurrentThread(), false);
    return q ? q->MessageTime : 0;
}

// ---------------------------------------------------------------- host

namespace zephra::user {

uint64_t ChangeCount() {
    return g_changes.load();
}

// Callers read ChangeCount first, then act, then wait with that number. If 7 was read and the
// count is already 8, this returns at once, so a change in between is not lost. False means that
// the time ran out.
bool WaitForChange(uint64_t since, int timeoutMs) {
    Guard g(Lock());
    return ChangeSignal().wait_for(g, std::chrono::milliseconds(timeoutMs),
                                   [&] { return g_changes.load() != since; });
}

bool WaitThreadIdle(DWORD thread, int timeoutMs) {
    Guard g(Lock());
    auto idle = [&] {
        // The queue is looked up at each test, as it may disappear during the wait; a thread
        // without one counts as idle. Pending timers do not matter, so a thread sleeping until its
        // next tick is idle too.
        Queue* q = QueueOfLocked(thread, false);
        return q == nullptr || q->Gone ||
               (q->Waiting && q->Posted.empty() && q->Incoming.empty() && !PendingPaintLocked(q));
    };
    return IdleSignal().wait_for(g, std::chrono::milliseconds(timeoutMs), idle);
}

bool WaitIdle(HWND window, int timeoutMs) {
    DWORD thread;
    {
        // The lock is released before WaitThreadIdle, which takes it again.
        Guard g(Lock());
        Window* w = FindLocked(window);
        if (w == nullptr || w->Remote) {
            return true; // nothing left to wait for
        }
        thread = w->Thread;
    }
    return WaitThreadIdle(thread, timeoutMs);
}

} // namespace zephra::user
