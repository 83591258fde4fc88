// Fault injection for tests: a countdown armed with "the nth call from now"
// that strikes exactly once, on that call. Shared by the platform's
// injected faults (memory blocks, printer data reads, spool and port
// writes); thread-safe, counted per process.
#pragma once

#include <atomic>

namespace zephra::base {

class FaultCountdown {
  public:
    // 1 = the next call strikes; 0 disarms.
    void Arm(unsigned nth) { left_ = nth; }
    // True for the call the countdown was armed for.
    bool Strike() {
        unsigned n = left_.load();
        while (n != 0) {
            if (left_.compare_exchange_weak(n, n - 1)) {
                return n == 1;
            }
        }
        return false;
    }

  private:
    std::atomic<unsigned> left_{0};
};

} // namespace zephra::base
