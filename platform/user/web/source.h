// The browser front's view of this process's window system: a WindowSource
// over the host API. It turns window trees into the page's JSON and the
// page's actions into host-API input, refusing input that a user could not
// give (a control that does not exist, is disabled or hidden, or lives in
// a window that a modal window has disabled).
#pragma once

#include "platform/user/web/front.h"

#include <atomic>

namespace zephra::user::web {

class HostWindowSource final : public WindowSource {
  public:
    std::string Snapshot() override;
    std::uint64_t Version() override;
    std::uint64_t WaitForChange(std::uint64_t seen, std::chrono::milliseconds timeout) override;
    bool Surface(std::uint64_t window, std::string& png) override;
    InputResult Post(const Input& input) override;
    bool Finished() override { return finished_; }

    // Called by the host when the sheet or dialog it shows has ended.
    void SetFinished() { finished_ = true; }
    // A dialog asked for its help file: the page opens the help page.
    void NoteHelp() { ++help_; }

  private:
    // The page's version: the window system's changes, the end of the
    // session and the help requests.
    std::uint64_t VersionAt(std::uint64_t changes) const;

    std::atomic<bool> finished_{false};
    std::atomic<unsigned> help_{0};
};

} // namespace zephra::user::web
