// The browser front's server: routes, the session guard and the event
// stream. See front.h for what it promises.
#include "platform/user/web/front.h"

#include "platform/user/web/assets.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <sys/random.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <regex>
#include <thread>

namespace zephra::user::web {

namespace {

// Serves a WindowSource to one browser over HTTP. Start builds a Server, whose Bind registers the
// handlers, binds the socket and then runs the accept loop on thread_. Guard sees a request before
// its route and either answers it, by a refusal or the token exchange, or lets it through to a
// handler. Handlers run on the library's worker threads, so claimed_ is kept under session_mutex_
// and stopping_ is atomic, while the token, the secret and the port are fixed before serving
// begins.
constexpr const char* kCookieName = "zephra_session";

// Gives two hex digits per byte, so 24 bytes make 48 characters that need no escaping in an
// address or a cookie. getrandom may deliver fewer bytes than asked or be interrupted by a signal,
// so the loop goes on from what it has.
std::string RandomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    std::size_t got = 0;
    while (got < bytes) {
        ssize_t n = getrandom(raw.data() + got, bytes - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        }
    }
    static const char* digits = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes * 2);
    for (unsigned char c : raw) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Compares secrets in time that does not depend on where they differ.
bool SameSecret(const std::string& a, const std::string& b) {
    // The early return can show only the length, which the constructor fixes for both secrets. A
    // missing cookie arrives as an empty string and fails here.
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

// Takes the first pair whose name matches in full. In "a=1; zephra_session=ab" the second piece
// loses its leading space, then the 15 characters of "zephra_session=", and "ab" is left. No match
// gives an empty string.
std::string CookieValue(const httplib::Request& req, const std::string& name) {
    std::string cookies = req.get_header_value("Cookie");
    std::size_t pos = 0;
    while (pos < cookies.size()) {
        std::size_t end = cookies.find(';', pos);
        if (end == std::string::npos) {
            end = cookies.size();
        }
        std::string pair = cookies.substr(pos, end - pos);
        std::size_t start = pair.find_first_not_of(' ');
        if (start != std::string::npos) {
            pair = pair.substr(start);
        }
        if (pair.compare(0, name.size() + 1, name + "=") == 0) {
            return pair.substr(name.size() + 1);
        }
        pos = end + 1;
    }
    return {};
}

// Nothing is escaped here, so both arguments must be fixed text, never part of a request.
std::string HtmlPage(const std::string& title, const std::string& sentence) {
    return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title +
           "</title></head><body><h1>" + title + "</h1><p>" + sentence + "</p></body></html>";
}

void Refuse(httplib::Response& res, int status, const std::string& sentence) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(HtmlPage(status == 409 ? "In use" : "Refused", sentence),
                    "text/html; charset=utf-8");
}

// source_ is only borrowed and must outlive the server, and its methods may be called from several
// threads at a time.
class Server final : public WebFront {
  public:
    Server(WindowSource& source, const FrontOptions& options)
        : source_(source), options_(options), token_(RandomHex(24)), secret_(RandomHex(32)) {}

    ~Server() override { Stop(); }

    bool Bind(std::string& error) {
        Configure();
        // bind_to_any_port returns the port it got, bind_to_port only success or failure; both end
        // as the real port or a value that is not positive. The guard compares against port_, so
        // it must be set before the thread starts.
        port_ = options_.port == 0
                    ? http_.bind_to_any_port("127.0.0.1")
                    : (http_.bind_to_port("127.0.0.1", options_.port) ? options_.port : -1);
        if (port_ <= 0) {
            error = "cannot listen on 127.0.0.1" +
                    (options_.port ? ":" + std::to_string(options_.port) : std::string());
            return false;
        }
        thread_ = std::thread([this] { http_.listen_after_bind(); });
        // A stop before the accept loop runs would be lost and the join
        // would wait for ever, so Start returns only once it serves.
        for (int waited = 0; !http_.is_running(); ++waited) {
            if (waited == 5000) {
                error = "the web front did not start serving";
                Stop();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::string Address() const override {
        return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_;
    }
    int Port() const override { return port_; }

    void Stop() override {
        // Set before the join: an open event stream looks at this flag between waits of up to 500
        // ms and would otherwise keep its worker busy.
        stopping_ = true;
        http_.stop();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

  private:
    bool HostAllowed(const std::string& host) const {
        std::string port = ":" + std::to_string(port_);
        return host == "127.0.0.1" + port || host == "localhost" + port;
    }

    bool OriginAllowed(const std::string& origin) const {
        std::string port = ":" + std::to_string(port_);
        return origin == "http://127.0.0.1" + port || origin == "http://localhost" + port;
    }

    // The guard every request passes before its route. Returns true when
    // it has answered (refused) the request.
    bool Guard(const httplib::Request& req, httplib::Response& res) {
        if (!HostAllowed(req.get_header_value("Host"))) {
            Refuse(res, 403, "This address serves only requests for its own host.");
            return true;
        }
        // Browsers leave Origin out of ordinary navigation, so its absence is not a reason to
        // refuse.
        if (req.has_header("Origin") && !OriginAllowed(req.get_header_value("Origin"))) {
            Refuse(res, 403, "Requests from other sites are refused.");
            return true;
        }
        // Clients that do not send this header are left to the other checks. "none" is an address
        // the user typed or opened directly; "same-site" is refused, because pages on other ports
        // of the same host count as that.
        std::string site = req.get_header_value("Sec-Fetch-Site");
        if (!site.empty() && site != "same-origin" && site != "none") {
            Refuse(res, 403, "Requests from other sites are refused.");
            return true;
        }
        // Exchange answers in every case, so a request with a token never reaches a route.
        if (req.has_param("token")) {
            return Exchange(req, res);
        }
        std::string cookie = CookieValue(req, kCookieName);
        std::lock_guard<std::mutex> lock(session_mutex_);
        if (claimed_ && SameSecret(cookie, secret_)) {
            return false;
        }
        if (claimed_ && req.path == "/") {
            Refuse(res, 409,
                   "Another browser is showing these settings. Close it, or finish the "
                   "settings there.");
            return true;
        }
        Refuse(res, 403, "Open the address the command printed, with its token.");
        return true;
    }

    // The first request with the right token gets the session cookie and is
    // sent on to the page without the token in its address.
    bool Exchange(const httplib::Request& req, httplib::Response& res) {
        if (req.method != "GET" || req.path != "/" ||
            !SameSecret(req.get_param_value("token"), token_)) {
            Refuse(res, 403, "This token is not valid here.");
            return true;
        }
        // Held across the test and the setting of claimed_, so that of two requests arriving
        // together with the token only one gets the cookie.
        std::lock_guard<std::mutex> lock(session_mutex_);
        if (claimed_) {
            if (SameSecret(CookieValue(req, kCookieName), secret_)) {
                res.status = 303;
                res.set_header("Location", "/");
                return true;
            }
            Refuse(res, 409,
                   "Another browser is showing these settings. Close it, or finish the "
                   "settings there.");
            return true;
        }
        claimed_ = true;
        res.status = 303;
        res.set_header("Set-Cookie", std::string(kCookieName) + "=" + secret_ +
                                         "; Path=/; HttpOnly; SameSite=Strict");
        res.set_header("Location", "/");
        res.set_header("Cache-Control", "no-store");
        return true;
    }

    // Bind calls this before it opens the socket, so no request can arrive without the guard in
    // place.
    void Configure() {
        http_.set_payload_max_length(options_.max_body);
        http_.set_read_timeout(5, 0);
        http_.set_write_timeout(5, 0);
        http_.set_keep_alive_max_count(1000);
        // Idle connections must not hold a stopping server for long.
        http_.set_keep_alive_timeout(1);
        http_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            return Guard(req, res) ? httplib::Server::HandlerResponse::Handled
                                   : httplib::Server::HandlerResponse::Unhandled;
        });
        http_.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Content-Type-Options", "nosniff");
            res.set_header("X-Frame-Options", "DENY");
            res.set_header("Referrer-Policy", "no-referrer");
            res.set_header("Content-Security-Policy",
                           "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'");
        });
        // Fills in only empty bodies, such as those of requests the library itself turns down, so
        // the texts from Refuse and Json stay.
        http_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            if (res.body.empty()) {
                std::string sentence = res.status == 413   ? "The request is too large."
                                       : res.status == 404 ? "There is no such page."
                                                           : "The request was refused.";
                res.set_content(HtmlPage("Refused", sentence), "text/html; charset=utf-8");
            }
        });

        http_.Get("/", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Cache-Control", "no-store");
            res.set_content(std::string(assets::kIndexHtml), "text/html; charset=utf-8");
        });
        http_.Get("/app.js", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(assets::kAppJs), "text/javascript; charset=utf-8");
        });
        http_.Get("/app.css", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(assets::kAppCss), "text/css; charset=utf-8");
        });
        http_.Get("/api/state", [this](const httplib::Request&, httplib::Response& res) {
            res.set_header("Cache-Control", "no-store");
            res.set_content(source_.Snapshot(), "application/json");
        });
        http_.Get("/api/events", [this](const httplib::Request&, httplib::Response& res) {
            res.set_header("Cache-Control", "no-store");
            // The largest value stands for nothing sent yet, so the first call reports the current
            // version without waiting. The library calls the provider repeatedly after this
            // handler has returned, so the value lives in a shared_ptr. With version 7 the stream
            // gives "data: 7" at once, an idle comment after each quiet 500 ms, and "data: 8" once
            // the version moves to 8.
            auto seen = std::make_shared<std::uint64_t>(~std::uint64_t{0});
            res.set_chunked_content_provider(
                "text/event-stream", [this, seen](std::size_t, httplib::DataSink& sink) {
                    if (stopping_) {
                        sink.done();
                        return false;
                    }
                    std::uint64_t now =
                        *seen == ~std::uint64_t{0}
                            ? source_.Version()
                            : source_.WaitForChange(*seen, std::chrono::milliseconds(500));
                    std::string line;
                    if (now != *seen) {
                        *seen = now;
                        line = "event: change\ndata: " + std::to_string(now) + "\n\n";
                    } else {
                        // A comment keeps proxies and the browser from
                        // timing the stream out, and finds a closed tab.
                        line = ": idle\n\n";
                    }
                    // A failed write means the browser has gone; returning false ends the stream
                    // and frees its worker.
                    if (!sink.is_writable() || !sink.write(line.data(), line.size())) {
                        return false;
                    }
                    if (source_.Finished()) {
                        // Sent after any pending change, so the page hears of that version first.
                        // The browser would drop an event without data, hence the 1.
                        std::string end = "event: finished\ndata: 1\n\n";
                        sink.write(end.data(), end.size());
                        sink.done();
                    }
                    return true;
                });
        });
        http_.Get(R"(/api/surface/(\d{1,20})\.png)",
                  [this](const httplib::Request& req, httplib::Response& res) {
                      std::uint64_t window = std::stoull(req.matches[1].str());
                      std::string png;
                      if (!source_.Surface(window, png)) {
                          Refuse(res, 404, "That window has no painted surface.");
                          return;
                      }
                      res.set_header("Cache-Control", "no-store");
                      res.set_content(std::move(png), "image/png");
                  });
        http_.Post("/api/input", [this](const httplib::Request& req, httplib::Response& res) {
            PostInput(req, res);
        });
        // The one help page is compiled in; nothing is read from disk.
        for (const char* path : {"/help/", "/help/index.html"}) {
            http_.Get(path, [](const httplib::Request&, httplib::Response& res) {
                res.set_content(std::string(assets::kHelpHtml), "text/html; charset=utf-8");
            });
        }
    }

    static void Json(httplib::Response& res, int status, const std::string& message) {
        res.status = status;
        res.set_content(nlohmann::json{{"message", message}}.dump(), "application/json");
    }

    void PostInput(const httplib::Request& req, httplib::Response& res) {
        // A prefix match, so "application/json; charset=utf-8" passes too. A plain HTML form
        // cannot send this type.
        if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
            Json(res, 415, "input is sent as application/json");
            return;
        }
        // With exceptions off, a syntax error gives a discarded value. The tests below depend on
        // their order, as the key lookups need an object. A window of -1, 3.0 or "3" is refused.
        nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
        if (body.is_discarded() || !body.is_object() || !body.contains("action") ||
            !body["action"].is_string() || !body.contains("window") ||
            !body["window"].is_number_unsigned()) {
            Json(res, 400, "an input names an action and a window");
            return;
        }
        Input input;
        input.action = body["action"].get<std::string>();
        input.window = body["window"].get<std::uint64_t>();
        // A missing key keeps the default from Input, -1 for control and item and 0 for x and y.
        // Only a present key of another type fails, so 1.0 is refused while 1 passes.
        auto number = [&](const char* key, long& out) {
            if (!body.contains(key)) {
                return true;
            }
            if (!body[key].is_number_integer()) {
                return false;
            }
            out = body[key].get<long>();
            return true;
        };
        if (!number("control", input.control) || !number("item", input.item) ||
            !number("x", input.x) || !number("y", input.y)) {
            Json(res, 400, "control, item, x and y are whole numbers");
            return;
        }
        if (body.contains("value")) {
            if (body["value"].is_string()) {
                input.value = body["value"].get<std::string>();
            } else if (body["value"].is_number_integer()) {
                input.value = std::to_string(body["value"].get<long long>());
            } else {
                Json(res, 400, "a value is text or a whole number");
                return;
            }
        }
        // Both limits count bytes, not characters: a value of 1024 passes, and one of 1025 is
        // refused before the source sees it.
        if (input.action.size() > 32 || input.value.size() > 1024) {
            Json(res, 400, "the input is too long");
            return;
        }
        InputResult result = source_.Post(input);
        Json(res, result.status, result.message.empty() ? "posted" : result.message);
    }

    WindowSource& source_;
    FrontOptions options_;
    std::string token_;
    std::string secret_;
    httplib::Server http_;
    std::thread thread_;
    int port_ = -1;
    std::atomic<bool> stopping_{false};
    std::mutex session_mutex_;
    // Goes from false to true once and is not reset, so closing the browser does not free the
    // front for another.
    bool claimed_ = false;
};

} // namespace

std::unique_ptr<WebFront> WebFront::Start(WindowSource& source, const FrontOptions& options,
                                          std::string& error) {
    auto server = std::make_unique<Server>(source, options);
    // On failure error is already filled in, and the unique_ptr destroys the server, whose
    // destructor runs Stop.
    if (!server->Bind(error)) {
        return nullptr;
    }
    return server;
}

} // namespace zephra::user::web
