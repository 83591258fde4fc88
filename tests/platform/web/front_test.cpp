// The browser front's server against a scripted window source: the session
// guard (token, cookie, Host, Origin, site), bounded requests, the input
// route and the change stream. What the page draws is tested in Chromium.
#include "platform/user/web/front.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace zephra::user::web {
namespace {

// Stands in for the window system, so a test decides what the front sees. Version and recorded
// inputs share one mutex, because the test thread and the front's server threads both reach them.
class FakeSource : public WindowSource {
  public:
    std::string Snapshot() override {
        // Version() takes the mutex itself and std::mutex is not recursive, so this method must
        // not hold the lock when it calls it.
        return "{\"version\":" + std::to_string(Version()) + ",\"windows\":[]}";
    }
    std::uint64_t Version() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return version_;
    }
    std::uint64_t WaitForChange(std::uint64_t seen, std::chrono::milliseconds timeout) override {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is tested before sleeping, so a caller whose seen value is already stale
        // returns at once. With version_ at 1, a seen of 0 does not wait and a seen of 1 waits for
        // Bump() or the timeout. After a timeout the result equals seen, which tells the caller
        // that nothing changed.
        changed_.wait_for(lock, timeout, [&] { return version_ != seen; });
        return version_;
    }
    bool Surface(std::uint64_t window, std::string& png) override {
        if (window != 7) {
            return false;
        }
        // The hex escape ends at P, which is no hex digit, so this is four bytes: 0x89, P, N, G.
        png = "\x89PNG";
        return true;
    }
    InputResult Post(const Input& input) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Control 999 is turned down before it is recorded, so Posted() holds accepted inputs only
        // and can be checked for emptiness even after this refusal.
        if (input.control == 999) {
            return {404, "the window has no control 999"};
        }
        posted_.push_back(input);
        return {};
    }
    bool Finished() override { return false; }

    void Bump() {
        std::lock_guard<std::mutex> lock(mutex_);
        // The version changes under the lock, so a waiter cannot miss it between testing its
        // predicate and going to sleep.
        ++version_;
        changed_.notify_all();
    }
    std::vector<Input> Posted() {
        std::lock_guard<std::mutex> lock(mutex_);
        return posted_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t version_ = 1;
    std::vector<Input> posted_;
};

class WebFrontTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        front_ = WebFront::Start(source_, FrontOptions{}, error);
        ASSERT_NE(front_, nullptr) << error;
        host_ = "127.0.0.1:" + std::to_string(front_->Port());
        std::string address = front_->Address();
        // Skips the six characters of "token=" and takes the rest of the address, so the token has
        // to be its last part.
        token_ = address.substr(address.find("token=") + 6);
    }

    // httplib keeps no cookies and does not follow redirects by default. Each request must
    // therefore carry its cookie itself, and the tests can see the 303 directly.
    httplib::Client Client() {
        httplib::Client client("127.0.0.1", front_->Port());
        client.set_connection_timeout(5);
        client.set_read_timeout(5);
        return client;
    }

    // The first browser: exchanges the token and returns its cookie.
    std::string Claim() {
        auto client = Client();
        auto res = client.Get(("/?token=" + token_).c_str());
        // EXPECT with an early return is used because ASSERT works only in functions that return
        // void.
        EXPECT_TRUE(res);
        if (!res) {
            return {};
        }
        EXPECT_EQ(res->status, 303);
        std::string set = res->get_header_value("Set-Cookie");
        // Keeps the name and value and drops the attributes: "zephra_session=ab; HttpOnly" becomes
        // "zephra_session=ab", the form a Cookie header needs.
        return set.substr(0, set.find(';'));
    }

    httplib::Result PostInput(const std::string& cookie, const std::string& body,
                              httplib::Headers extra = {}) {
        auto client = Client();
        // Headers is a multimap, so this adds a Cookie entry and leaves one already in extra in
        // place.
        extra.emplace("Cookie", cookie);
        return client.Post("/api/input", extra, body, "application/json");
    }

    // Declared before front_ and so destroyed after it, because the front is started on this
    // source.
    FakeSource source_;
    std::unique_ptr<WebFront> front_;
    std::string host_;
    std::string token_;
};

TEST_F(WebFrontTest, AddressIsLoopbackWithToken) {
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(front_->Address().rfind("http://127.0.0.1:", 0), 0u);
    EXPECT_GE(token_.size(), 32u);
}

TEST_F(WebFrontTest, TokenBecomesStrictHttpOnlyCookie) {
    auto client = Client();
    auto res = client.Get(("/?token=" + token_).c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 303);
    EXPECT_EQ(res->get_header_value("Location"), "/");
    std::string cookie = res->get_header_value("Set-Cookie");
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
    // Searches the whole header, so the token may not appear in an attribute either.
    EXPECT_EQ(cookie.find(token_), std::string::npos) << "the cookie is not the printed token";

    auto page = client.Get("/", {{"Cookie", cookie.substr(0, cookie.find(';'))}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("/app.js"), std::string::npos);
}

TEST_F(WebFrontTest, RefusesWhatTheSessionDidNotSend) {
    std::string cookie = Claim();
    struct Case {
        const char* name;
        httplib::Headers headers;
        int status;
    };
    const Case cases[] = {
        {"no cookie", {}, 403},
        {"wrong cookie", {{"Cookie", "zephra_session=00"}}, 403},
        {"foreign host", {{"Cookie", cookie}, {"Host", "evil.example:80"}}, 403},
        {"dns rebinding host", {{"Cookie", cookie}, {"Host", "127.0.0.1.evil.example"}}, 403},
        {"foreign origin", {{"Cookie", cookie}, {"Origin", "http://evil.example"}}, 403},
        {"other port origin", {{"Cookie", cookie}, {"Origin", "http://127.0.0.1:1"}}, 403},
        {"cross-site fetch", {{"Cookie", cookie}, {"Sec-Fetch-Site", "cross-site"}}, 403},
        {"same site fetch", {{"Cookie", cookie}, {"Sec-Fetch-Site", "same-site"}}, 403},
    };
    for (const Case& c : cases) {
        auto res = PostInput("", R"({"action":"click","window":1,"control":1})", c.headers);
        ASSERT_TRUE(res) << c.name;
        EXPECT_EQ(res->status, c.status) << c.name;
        // The same headers are tried on a reading route, so the guard is shown to cover state as
        // well as input.
        auto state = Client().Get("/api/state", c.headers);
        ASSERT_TRUE(state) << c.name;
        EXPECT_EQ(state->status, c.status) << c.name;
    }
    EXPECT_TRUE(source_.Posted().empty()) << "nothing refused reaches the windows";

    // The body is the one refused above; with matching Origin and fetch site it passes, which
    // shows that the headers decided the earlier cases.
    auto own = PostInput(cookie, R"({"action":"click","window":1,"control":1})",
                         {{"Origin", "http://" + host_}, {"Sec-Fetch-Site", "same-origin"}});
    ASSERT_TRUE(own);
    EXPECT_EQ(own->status, 202);
    ASSERT_EQ(source_.Posted().size(), 1u);
}

TEST_F(WebFrontTest, SecondBrowserIsToldTheSettingsAreInUse) {
    // The session must be claimed first, since the 409 answers below depend on a browser already
    // holding it.
    std::string cookie = Claim();
    auto again = Client().Get(("/?token=" + token_).c_str());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 409);
    EXPECT_NE(again->body.find("Another browser"), std::string::npos);
    auto without = Client().Get("/");
    ASSERT_TRUE(without);
    EXPECT_EQ(without->status, 409);
    // A wrong token gets 403 even while the session is taken; only the right token or none at all
    // is told about the other browser.
    auto wrong = Client().Get("/?token=deadbeef");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 403);
    auto first = Client().Get("/", {{"Cookie", cookie}});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200) << "the first browser keeps its session";
}

TEST_F(WebFrontTest, BadInputIsRefusedAndChangesNothing) {
    std::string cookie = Claim();
    struct Case {
        const char* name;
        std::string body;
        int status;
    };
    // Each body breaks one rule. The 65536 spaces are not JSON either, so 413 instead of 400 shows
    // that the size is checked before parsing. The last row is well formed and gets its 404 from
    // the fake source.
    const Case cases[] = {
        {"not json", "{click", 400},
        {"no action", R"({"window":1})", 400},
        {"window as text", R"({"action":"click","window":"1"})", 400},
        {"fractional control", R"({"action":"click","window":1,"control":1.5})", 400},
        {"value as object", R"({"action":"type","window":1,"control":1,"value":{}})", 400},
        {"long value",
         R"({"action":"type","window":1,"control":1,"value":")" + std::string(2000, '1') + "\"}",
         400},
        {"oversized", std::string(64 * 1024, ' '), 413},
        {"unknown control", R"({"action":"click","window":1,"control":999})", 404},
    };
    for (const Case& c : cases) {
        auto res = PostInput(cookie, c.body);
        ASSERT_TRUE(res) << c.name;
        EXPECT_EQ(res->status, c.status) << c.name;
    }
    // The cookie is valid, so the content type alone causes the refusal. Browsers let a page send
    // this type to another origin without a preflight request, unlike application/json.
    auto form = Client().Post("/api/input", {{"Cookie", cookie}}, "action=click",
                              "application/x-www-form-urlencoded");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->status, 415) << "a plain form from elsewhere cannot post input";
    EXPECT_TRUE(source_.Posted().empty());

    auto still = Client().Get("/api/state", {{"Cookie", cookie}});
    ASSERT_TRUE(still);
    EXPECT_EQ(still->status, 200) << "the server still serves";
}

TEST_F(WebFrontTest, SurfacesAndHelpNamesAreBounded) {
    std::string cookie = Claim();
    auto known = Client().Get("/api/surface/7.png", {{"Cookie", cookie}});
    ASSERT_TRUE(known);
    EXPECT_EQ(known->status, 200);
    EXPECT_EQ(known->get_header_value("Content-Type"), "image/png");
    auto unknown = Client().Get("/api/surface/8.png", {{"Cookie", cookie}});
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    auto help = Client().Get("/help/", {{"Cookie", cookie}});
    ASSERT_TRUE(help);
    EXPECT_EQ(help->status, 200);
    EXPECT_NE(help->body.find("Document Settings"), std::string::npos);
    // %2f decodes to a slash, so the requested name becomes ../../etc/passwd.html and must be
    // answered as an unknown page.
    auto traversal = Client().Get("/help/..%2f..%2fetc%2fpasswd.html", {{"Cookie", cookie}});
    ASSERT_TRUE(traversal);
    EXPECT_EQ(traversal->status, 404);
}

TEST_F(WebFrontTest, ChangesArePushedToTheBrowser) {
    std::string cookie = Claim();
    // Atomic because the reader thread counts while the test thread polls.
    std::atomic<int> changes{0};
    std::thread reader([&] {
        auto client = Client();
        client.Get("/api/events", {{"Cookie", cookie}}, [&](const char* data, std::size_t length) {
            std::string chunk(data, length);
            if (chunk.find("event: change") != std::string::npos) {
                ++changes;
            }
            // Returning false makes httplib abort the request. The stream has no natural end here,
            // so this is what lets the reader finish after the second event.
            return changes < 2;
        });
    });
    // Waits up to 200 times 10 ms, two seconds, for the first event. Bumping earlier could merge
    // both changes into one event or one chunk, and the reader counts a chunk once.
    for (int i = 0; i < 200 && changes < 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    source_.Bump();
    reader.join();
    EXPECT_EQ(changes.load(), 2) << "the first state and the change";
}

} // namespace
} // namespace zephra::user::web
