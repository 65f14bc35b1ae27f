/*
 * Answers as the program's many web services on one loopback httplib server and puts two relays in
 * front of it: a plain one, and a TLS one when the options ask for it. Both relays share one Link,
 * so latency, bandwidth and connection numbers are common to them. The State's mutex guards the
 * scenario, faults, throttles, canned answers and everything recorded. The relays' planner reads
 * those per request and their recorder fills the request log. The pre- and post-routing handlers
 * turn status, empty-body and oversized-header faults into server answers. A Simulator starts at
 * most once, and stop tears it down in a fixed order.
 */
#include "Simulator.h"

#include "Pictures.h"
#include "Players.h"
#include "Relay.h"
#include "Tls.h"
#include "UpdateSigning.h"
#include "catalog/Catalog.h"
#include "net/Control.h"
#include "text/Gbk.h"
#include "text/Text.h"

#include <cstdlib>
#include <httplib.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <regex>
#include <thread>

namespace servicesim {
namespace {

// After each replacement the search resumes past the inserted text, so replacement text that
// contains `from` is not matched again ("&" to "&amp;" ends after one pass).
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
        text.replace(pos, from.size(), to);
    return text;
}

using text::gbk;

// The fields of a form body; values stay percent-encoded.
std::map<std::string, std::string> formFields(std::string_view body) {
    // Empty pairs, as in "a=1&&b=2", are skipped, and a pair with no '=' maps its whole text to an
    // empty value. When a name repeats, the later pair wins.
    std::map<std::string, std::string> fields;
    for (std::string_view pair : text::splitFields(body, '&')) {
        const size_t equals = pair.find('=');
        if (!pair.empty())
            fields[std::string(pair.substr(0, equals))] =
                equals == std::string_view::npos ? std::string() : std::string(pair.substr(equals + 1));
    }
    return fields;
}

// Lower-cased, with any ":port" dropped. A bracketed IPv6 host is kept whole, port included,
// because cutting at its first ':' would split the address. The relay derives
// RecordedRequest::host by the same rule, so recorded hosts and the keys used here agree.
std::string hostOf(const httplib::Request &request) {
    std::string host = text::asciiLower(request.get_header_value("Host"));
    if (!host.empty() && host.front() != '[')
        host = host.substr(0, host.find(':'));
    return host;
}

// A match counts only at the start of the header or after a space or ';', so a cookie whose name
// merely ends in `name` is skipped. The value runs to the next ';' or to the end. For "a=1;
// sid=abc; b=2", the name "sid" gives "abc". The first match wins, and an absent cookie gives "".
std::string cookieValue(const httplib::Request &request, std::string_view name) {
    const std::string cookies = request.get_header_value("Cookie");
    const std::string marker = std::string(name) + "=";
    size_t pos = 0;
    while ((pos = cookies.find(marker, pos)) != std::string::npos) {
        if (pos == 0 || cookies[pos - 1] == ' ' || cookies[pos - 1] == ';') {
            const size_t begin = pos + marker.size();
            return cookies.substr(begin, cookies.find(';', begin) - begin);
        }
        pos += marker.size();
    }
    return {};
}

bool isPictureHost(std::string_view host) {
    return std::find(net::kIqiyiPictureHosts.begin(), net::kIqiyiPictureHosts.end(), host) !=
           net::kIqiyiPictureHosts.end();
}

// Paths of the services that carry an id.
const std::regex kShowPage(R"(/show/([^/]+)\.html)");
// Captures the sprite id and a sheet number of one or two digits; handle() answers 404 above 9.
const std::regex kSpriteSheet(R"(/0/(\d+)_6_10x10_(\d{1,2})_720\.jpg)");
const std::regex kYoukuPage(R"(/v_show/id_([^/]+)\.html)");
const std::regex kTencentPage(R"(/cover/5/53q0eh78q97e4d1/([^/]+)\.html)");
// The first capture is the eight-digit folder and the second the id before "_m_601_160_90.jpg".
// thumbnail() uses the second as the picture's text and seed.
const std::regex kThumbnail(R"(/image/(\d{8})/.*v_(\w+?)_m_601_160_90\.jpg)");

// Episode numbers of the catalogue's thumbnail addresses (host and path, lower-cased host), so a
// thumbnail shows the episode it belongs to.
const std::map<std::string, int> &thumbnailEpisodes() {
    // Built once, on first use; a function-local static's initialisation is thread-safe. Row i
    // gives episode i + 1. For a duplicated address, emplace keeps the first row. An address
    // without '/' keeps its whole text as the host and gets an empty path.
    static const std::map<std::string, int> episodes = [] {
        std::map<std::string, int> byAddress;
        const std::vector<std::string> addresses =
            text::numberedListValues(catalog::compiledList(catalog::TableId::MandarinThumbUrls));
        for (size_t row = 0; row < addresses.size(); ++row) {
            std::string address = addresses[row];
            if (address.rfind("http://", 0) == 0)
                address = address.substr(7);
            const size_t slash = address.find('/');
            byAddress.emplace(text::asciiLower(address.substr(0, slash)) + address.substr(std::min(slash, address.size())),
                              static_cast<int>(row + 1));
        }
        return byAddress;
    }();
    return episodes;
}

// The names the TLS certificate covers: fixed local test names plus every service host, so a
// client routed to the TLS relay accepts it for any service.
std::vector<std::string> certificateNames() {
    std::vector<std::string> names = {"localhost", "sim.test", "*.sim.test"};
    for (std::string_view host : net::serviceHosts())
        names.emplace_back(host);
    return names;
}

} // namespace

// These strings are what faultFromName matches against, so renaming one changes which names parse.
// A value outside the switch falls through to "none".
const char *faultName(Fault fault) {
    switch (fault) {
    case Fault::None: return "none";
    case Fault::Refuse: return "refuse";
    case Fault::Reset: return "reset";
    case Fault::Stall: return "stall";
    case Fault::StallMidBody: return "stall-mid-body";
    case Fault::ShortBody: return "short-body";
    case Fault::Status404: return "404";
    case Fault::Status500: return "500";
    case Fault::OversizedHeaders: return "oversized-headers";
    case Fault::EmptyBody: return "empty-body";
    case Fault::Trickle: return "trickle";
    case Fault::Hangup: return "hangup";
    }
    return "none";
}

// None is not in the list, so "none" and any unknown name both give Fault::None.
Fault faultFromName(std::string_view name) {
    for (Fault fault : {Fault::Refuse, Fault::Reset, Fault::Stall, Fault::StallMidBody, Fault::ShortBody,
                        Fault::Status404, Fault::Status500, Fault::OversizedHeaders, Fault::EmptyBody,
                        Fault::Trickle, Fault::Hangup}) {
        if (name == faultName(fault))
            return fault;
    }
    return Fault::None;
}

std::string updateFileAddressFor(std::string_view version) {
    return std::string(net::kUpdateFileAddressPrefix) + "lanyingmi-" + std::string(version) + ".exe";
}

// The 32-bit hash is folded into 10000000..99999999, so every id is eight digits, and the same
// PPTV id always yields the same sprite id. That lets a page's "id" and the sprite sheet requested
// for it agree.
std::string spriteIdFor(std::string_view pptvId) {
    std::uint32_t hash = 2166136261u; // FNV-1a
    for (char c : pptvId)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return std::to_string(10000000 + hash % 90000000);
}

// A xorshift generator from a fixed seed, taking the low byte of each state. The same size always
// gives the same bytes, and a shorter file is a prefix of a longer one. The manifest's signature
// and the served file therefore agree whenever they are built separately. Sizes 0 and 1 skip the
// "MZ" mark.
std::string updateFileBytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 0x2545F491u;
    for (size_t i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = static_cast<char>(state);
    }
    if (size >= 2) { // it is a program file, after all
        bytes[0] = 'M';
        bytes[1] = 'Z';
    }
    return bytes;
}

// The trimmed value of the first line of that name in any case; "" when there is none.
std::string RecordedRequest::header(std::string_view name) const { return headerIn(headerLines, name); }

// Counts lines of that name in any case, so a header sent twice counts 2.
int RecordedRequest::headerCount(std::string_view name) const {
    return static_cast<int>(std::count_if(headerLines.begin(), headerLines.end(),
                                          [name](const std::string &line) { return isHeaderNamed(line, name); }));
}

// One simulator's state. The fields up to the server are shared by the server's handler threads
// and the relays' worker threads. Those from the server on are touched only by start, stop and the
// port accessors.
struct Simulator::State {
    Options options;
    mutable std::mutex mutex; // guards everything below up to the server
    Scenario scenario;
    std::map<std::string, Fault> faults;
    std::map<std::string, std::size_t> throttles;
    std::map<std::string, CannedResponse> canned; // by host + " " + path
    std::vector<RecordedRequest> requests;
    std::vector<std::string> abandoned; // "host path" of answers the client stopped reading
    std::vector<FeedbackPost> feedback;
    int visits = 0;
    std::set<std::string> sessions;
    // Drawn pictures are cached, because spriteSheetJpeg is called once per number rather than per
    // request.
    std::map<int, std::string> sheets;                     // sprite sheet pictures by number
    // The update file's bytes and the size they were built for; they are rebuilt when the scenario
    // asks for another size.
    std::pair<std::size_t, std::shared_ptr<const std::string>> updateFile;
    // Seeded per run, so session ids differ between runs. It is used only under `mutex`, since
    // mt19937 is not thread-safe.
    std::mt19937 random{std::random_device{}()};

    httplib::Server server;
    std::thread serverThread;
    int upstreamPort = 0;
    std::unique_ptr<TlsIdentity> tls;
    std::unique_ptr<Relay> plain;
    std::unique_ptr<Relay> secure;
    std::shared_ptr<Link> link = std::make_shared<Link>();
    bool running = false;

    // Keys are lower-cased by setFault, so `host` must be lower-cased too, as hostOf makes it.
    Fault faultFor(const std::string &host) const {
        std::lock_guard lock(mutex);
        const auto it = faults.find(host);
        return it == faults.end() ? Fault::None : it->second;
    }
    Scenario currentScenario() const {
        std::lock_guard lock(mutex);
        return scenario;
    }

    void handle(const httplib::Request &request, httplib::Response &response);
    void notePage(httplib::Response &response);
    void boardContent(const httplib::Request &request, httplib::Response &response);
    void thumbnail(const std::string &host, const httplib::Request &request, httplib::Response &response);
    std::string sheet(int number);
    std::shared_ptr<const std::string> updateBytes(std::size_t size);
};

// A canned answer for host and path (the path has no query string) takes precedence over every
// built-in service. Its chunked body is copied into a shared pointer so the provider can still
// read it after the lock is released or the entry replaced. The provider writes the whole rest on
// its first call and ends on the next.
void Simulator::State::handle(const httplib::Request &request, httplib::Response &response) {
    const std::string host = hostOf(request);
    {
        std::lock_guard lock(mutex);
        const auto it = canned.find(host + " " + request.path);
        if (it != canned.end()) {
            response.status = it->second.status;
            for (const auto &[name, value] : it->second.headers)
                response.headers.emplace(name, value);
            if (it->second.chunked) {
                auto body = std::make_shared<const std::string>(it->second.body);
                response.set_chunked_content_provider(it->second.contentType.c_str(),
                                                      [body](size_t offset, httplib::DataSink &sink) {
                                                          if (offset < body->size())
                                                              sink.write(body->data() + offset, body->size() - offset);
                                                          else
                                                              sink.done();
                                                          return true;
                                                      });
            } else {
                response.set_content(it->second.body, it->second.contentType.c_str());
            }
            return;
        }
    }
    // One copy for the whole request, so a concurrent setScenario cannot mix two scenarios in one
    // answer.
    const Scenario scene = currentScenario();
    std::smatch match;
    const std::string &path = request.path;

    // Services are tried in order and the first match answers; a host with no matching path falls
    // to the final 404.
    if (host == net::kNoteHost && path == net::kNotePagePath) {
        notePage(response);
    } else if (host == net::kBoardHomeHost) {
        response.set_content(
            gbk("<html><head><meta charset=\"gb2312\"><title>岚影迷的留言板</title></head><body><h1>岚影迷</h1>"
                "<a href=\"http://") +
                std::string(net::kBoardContentHost) + "/Ccenter.aspx?z=" + scene.boardCode + gbk("\">进入留言板</a></body></html>"),
            "text/html; charset=gb2312");
    } else if (host == net::kBoardContentHost && path == "/Ccenter.aspx") {
        boardContent(request, response);
    } else if (host == net::kBoardContentHost && path == "/sjzx/ys_vf_img.aspx") {
        response.set_content(captchaJpeg(scene.captchaText), "image/jpeg");
    } else if (host == net::kCounterHost && path == "/stat.htm") {
        {
            std::lock_guard lock(mutex);
            ++visits;
        }
        response.set_content("document.write('');", "text/html");
    } else if (isPictureHost(host)) {
        thumbnail(host, request, response);
    } else if (host == net::kPptvPageHost && std::regex_match(path, match, kShowPage)) {
        const std::string id = match[1];
        const auto it = scene.durations.find(id);
        const int duration = it == scene.durations.end() ? scene.defaultDuration : it->second;
        std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>名侦探岚影 - PPTV</title>"
                           "</head><body><div id=\"player\"></div><script>var webcfg = {\"id\":" +
                           spriteIdFor(id) + ",\"title\":\"名侦探岚影\",";
        // A negative duration, from the map or the default, leaves the field out of the page.
        if (duration >= 0)
            page += "\"duration\":" + std::to_string(duration) + ",";
        page += "\"pl\":\"" + id + "\"};</script></body></html>";
        response.set_content(page, "text/html; charset=utf-8");
    } else if (host == net::kPptvImageHost &&
               std::regex_match(path, match, kSpriteSheet)) {
        // The regex admits one or two digits, so 10 to 99 are well-formed but answered 404, as are
        // the sheets the scenario lists as missing.
        const int number = static_cast<int>(text::decimalValue(match[2].str()).value_or(99));
        if (number > 9 || scene.missingSpriteSheets.count(number)) {
            response.status = 404;
            response.set_content("<html><body>404 Not Found</body></html>", "text/html");
        } else {
            response.set_content(sheet(number), "image/jpeg");
        }
    } else if (isPlayerFile(host, path)) {
        answerPlayerFile(request, response, scene.playerCors);
        // A movie answered (the status is still unset, -1, for a success).
        if (scene.playerEndHeld.count() > 0 && response.status <= 200) {
            // The movie is sent as it stands; then the provider's next call sleeps for the held
            // time before ending the stream. The client has every byte but sees the answer end
            // only late.
            auto body = std::make_shared<std::string>(std::move(response.body));
            response.body.clear();
            const auto held = scene.playerEndHeld;
            response.set_chunked_content_provider(response.get_header_value("Content-Type").c_str(),
                                                  [body, held](size_t offset, httplib::DataSink &sink) {
                                                      if (offset < body->size()) {
                                                          sink.write(body->data() + offset, body->size() - offset);
                                                      } else {
                                                          std::this_thread::sleep_for(held);
                                                          sink.done();
                                                      }
                                                      return true;
                                                  });
        }
    } else if (host == net::kYoukuHost && std::regex_match(path, match, kYoukuPage)) {
        response.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>优酷视频</title></head>"
                             "<body><h1>优酷 剧场版</h1><p>视频 " + std::string(match[1]) + "</p></body></html>",
                             "text/html; charset=utf-8");
    } else if (host == net::kTencentHost &&
               std::regex_match(path, match, kTencentPage)) {
        response.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>腾讯视频</title></head>"
                             "<body><h1>腾讯视频 名侦探岚影</h1><p>视频 " + std::string(match[1]) + "</p></body></html>",
                             "text/html; charset=utf-8");
    } else if (host == net::kUpdateFileHost && path.rfind("/release/", 0) == 0 && isManifestPath(path)) {
        // Signed for the version the file's name carries, or the note page's for another name.
        const std::string version = manifestVersion(path);
        // The manifest is built over the bytes of the scenario's file size, the same bytes the
        // file route below serves.
        response.set_content(updateManifest(version.empty() ? scene.version : version,
                                            *updateBytes(scene.updateFileSize)),
                             "text/plain; charset=utf-8");
    } else if (host == net::kUpdateFileHost && path.rfind("/release/", 0) == 0) {
        // The shared pointer keeps these bytes alive for the provider even if updateBytes later
        // replaces the cached file. Each call writes at most 64 KiB from `offset`, and httplib
        // calls again until the declared size is sent.
        const auto bytes = updateBytes(scene.updateFileSize);
        response.set_content_provider(bytes->size(), "application/octet-stream",
                                      [bytes](size_t offset, size_t length, httplib::DataSink &sink) {
                                          return sink.write(bytes->data() + offset,
                                                            std::min<size_t>(length, 65536));
                                      });
    } else {
        response.status = 404;
        response.set_content("<html><body><h1>404 Not Found</h1><p>No such service here.</p></body></html>",
                             "text/html");
    }
}

// With fields, the page carries "name=[value];" paragraphs and a 【】 list of
// "[number|title|sohuId]" entries. Without fields, only a placeholder appears. Titles and field
// values go through markup, but sohu ids do not.
void Simulator::State::notePage(httplib::Response &response) {
    const Scenario scene = currentScenario();
    // The page markup the note service writes: lines become paragraphs, "&" an entity.
    auto markup = [](std::string text) {
        text = replaceAll(std::move(text), "&", "&amp;");
        return replaceAll(std::move(text), "\r\n", "</p><p>");
    };
    std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>岚影迷 - 云笔记</title></head>"
                       "<body><div class=\"note-content\"><p>";
    if (scene.noteHasFields) {
        page += "版本=[" + markup(scene.version) + "];</p><p>";
        page += "公告=[" + markup(scene.announcement) + "];</p><p>";
        page += "更新说明=[" + markup(scene.updateDescription) + "];</p><p>";
        page += "最新集数=【";
        for (const NewEpisode &episode : scene.newlyAired)
            page += '[' + std::to_string(episode.number) + '|' + markup(episode.title) + '|' + episode.sohuId + ']';
        page += "】";
    } else {
        page += "这里什么也没有。";
    }
    page += "</p></div></body></html>";
    response.set_content(page, "text/html; charset=utf-8");
}

// A wrong or missing "z" code gets the not-found page for every method. GET and HEAD open a new
// session with cookies. A POST acts on its "Yz0" field: "dq" lists the releases and needs a known
// session, "lytj" records a message, and anything else gets a parameter error.
void Simulator::State::boardContent(const httplib::Request &request, httplib::Response &response) {
    const Scenario scene = currentScenario();
    const std::string code = request.has_param("z") ? request.get_param_value("z") : std::string();
    const std::string session = cookieValue(request, "ASP.NET_SessionId");
    // Looked up before any branch, so a session created by this same request's GET can never
    // count.
    bool knownSession;
    {
        std::lock_guard lock(mutex);
        knownSession = !session.empty() && sessions.count(session) > 0;
    }
    if (code != scene.boardCode) {
        response.set_content(gbk("<html><body><p>留言板不存在。</p></body></html>"), "text/html; charset=gb2312");
        return;
    }
    if (request.method == "GET" || request.method == "HEAD") {
        // Thirty-two symbols, so `random() % 32` picks each of them evenly; 24 of them make a
        // session id.
        static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz012345";
        std::string id;
        {
            std::lock_guard lock(mutex);
            for (int i = 0; i < 24; ++i)
                id += kAlphabet[random() % 32];
            sessions.insert(id);
        }
        response.headers.emplace("Set-Cookie", "ASP.NET_SessionId=" + id + "; path=/; HttpOnly");
        response.headers.emplace("Set-Cookie", "lyb_z=" + code + "; path=/");
        response.set_content(gbk("<html><head><title>岚影迷的留言板</title></head><body><h1>留言板</h1>"
                                 "<form method=\"post\"></form></body></html>"),
                             "text/html; charset=gb2312");
        return;
    }

    std::map<std::string, std::string> form = formFields(request.body);
    if (form["Yz0"] == "dq") {
        if (!knownSession) {
            response.set_content(gbk("<html><body><p>会话已过期，请刷新页面。</p></body></html>"),
                                 "text/html; charset=gb2312");
            return;
        }
        std::vector<BoardEntry> entries = scene.boardEntries;
        // The scenario's own version is listed even when the scenario's entries leave it out, with
        // the standard update file address.
        if (std::none_of(entries.begin(), entries.end(), [&](const BoardEntry &e) { return e.title == scene.version; }))
            entries.push_back({scene.version, updateFileAddressFor(scene.version)});
        std::string page = gbk("<html><head><title>留言列表</title></head><body><ul class=\"list\">\r\n");
        for (const BoardEntry &entry : entries) {
            page += gbk("<li><font>" + entry.title + "</font><span>岚影迷 " + entry.title +
                        " 版发布</span><a href='http://") +
                    std::string(net::kBoardContentHost) + "/note/fd.htm?" + entry.fileAddress +
                    gbk("' target='_blank'>下载</a></li>\r\n");
        }
        page += "</ul></body></html>";
        response.set_content(page, "text/html; charset=gb2312");
        return;
    }
    if (form["Yz0"] == "lytj") {
        FeedbackPost post;
        post.nickname = text::percentDecoded(form["Yz2"]);
        post.content = text::percentDecoded(form["Yz3"]);
        post.captcha = form["Yz4"];
        // Every post is recorded, rejected ones included. It is accepted only with a known session
        // and a captcha equal to the scenario's in any case.
        post.accepted = knownSession && text::asciiLower(post.captcha) == text::asciiLower(scene.captchaText);
        {
            std::lock_guard lock(mutex);
            feedback.push_back(post);
        }
        if (post.accepted) {
            response.set_content(gbk("<html><body><div class=\"ly\"><b>") + post.nickname + gbk("</b><p>") +
                                     post.content + gbk("</p></div><script>alert('留言成功！');</script></body></html>"),
                                 "text/html; charset=gb2312");
        } else {
            response.set_content(gbk("<html><body><script>alert('验证码不正确,请重新输入');history.back();"
                                     "</script></body></html>"),
                                 "text/html; charset=gb2312");
        }
        return;
    }
    response.set_content(gbk("<html><body><p>参数错误。</p></body></html>"), "text/html; charset=gb2312");
}

// An address from the catalogue gets a picture captioned with its episode and seeded by the
// episode number. Any other matching address gets a picture of its id with the host's first label
// and the folder, seeded by a hash of the id. The same id therefore looks the same within one run.
void Simulator::State::thumbnail(const std::string &host, const httplib::Request &request,
                                 httplib::Response &response) {
    std::smatch match;
    if (!std::regex_match(request.path, match, kThumbnail)) {
        response.status = 404;
        response.set_content("<html><body>404 Not Found</body></html>", "text/html");
        return;
    }
    const std::string digits = match[2];
    const auto &episodes = thumbnailEpisodes();
    const auto episode = episodes.find(host + request.path);
    if (episode != episodes.end()) {
        response.set_content(thumbnailJpeg("第" + std::to_string(episode->second) + "集", "v_" + digits,
                                           episode->second),
                             "image/jpeg");
    } else {
        const int seed = static_cast<int>(std::hash<std::string>{}(digits) % 1000);
        response.set_content(thumbnailJpeg(digits, host.substr(0, host.find('.')) + " " + std::string(match[1]), seed),
                             "image/jpeg");
    }
}

// The picture is drawn outside the lock so other requests are not held up. Two threads may both
// draw the same number, and emplace keeps whichever arrives first. Callers get their own copy.
std::string Simulator::State::sheet(int number) {
    {
        std::lock_guard lock(mutex);
        const auto it = sheets.find(number);
        if (it != sheets.end())
            return it->second;
    }
    std::string picture = spriteSheetJpeg(number);
    std::lock_guard lock(mutex);
    sheets.emplace(number, picture);
    return picture;
}

// Answers already streaming hold their own pointer, so replacing the cached file for a new size
// leaves them intact.
std::shared_ptr<const std::string> Simulator::State::updateBytes(std::size_t size) {
    std::lock_guard lock(mutex);
    if (!updateFile.second || updateFile.first != size)
        updateFile = {size, std::make_shared<const std::string>(updateFileBytes(size))};
    return updateFile.second;
}

Simulator::Simulator() : Simulator(Options{}) {}

// The options' latency and bandwidth go straight into the shared link; later setLatency and
// setBandwidth calls change them for connections already open too.
Simulator::Simulator(Options options) : state_(std::make_unique<State>()) {
    state_->options = std::move(options);
    state_->link->setLatency(state_->options.latency);
    state_->link->setBandwidth(state_->options.bandwidth);
}

Simulator::~Simulator() { stop(); }

bool Simulator::start() {
    State &s = *state_;
    if (s.running)
        return true;
    if (s.upstreamPort != 0) // a stopped simulator is not started again
        return false;
    // One request per upstream connection: the relay in front hands each request over whole and
    // reads its answer to the server's close (the relay keeps its own clients' connections).
    s.server.set_keep_alive_max_count(1);
    s.server.set_read_timeout(5, 0);
    s.server.set_write_timeout(5, 0);
    // Every method of interest, on any path, goes to handle; routing is done there by host and
    // path.
    auto handler = [&s](const httplib::Request &request, httplib::Response &response) { s.handle(request, response); };
    s.server.Get(".*", handler);
    s.server.Post(".*", handler);
    s.server.Put(".*", handler);
    s.server.Delete(".*", handler);
    s.server.Options(".*", handler);
    // Runs before handle. A host faulted with 404 or 500 gets that page, and one faulted with
    // EmptyBody gets a 200 with Content-Length 0. Both count as handled, so handle never runs for
    // such hosts.
    s.server.set_pre_routing_handler([&s](const httplib::Request &request, httplib::Response &response) {
        const Fault fault = s.faultFor(hostOf(request));
        if (fault == Fault::Status404 || fault == Fault::Status500) {
            response.status = fault == Fault::Status404 ? 404 : 500;
            response.set_content(fault == Fault::Status404
                                     ? "<html><body><h1>404 Not Found</h1></body></html>"
                                     : "<html><body><h1>500 Internal Server Error</h1></body></html>",
                                 "text/html");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (fault == Fault::EmptyBody) {
            response.status = 200;
            response.set_header("Content-Length", "0");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Pads the head of a host faulted with OversizedHeaders. Each of the 90 lines is 15 + 90 + 2 =
    // 107 bytes, so the head grows by 9630 bytes plus the cookie line.
    s.server.set_post_routing_handler([&s](const httplib::Request &request, httplib::Response &response) {
        if (s.faultFor(hostOf(request)) != Fault::OversizedHeaders)
            return;
        response.headers.emplace("Set-Cookie", "padding=1; path=/");
        for (int i = 0; i < 90; ++i)
            response.headers.emplace("X-Padding-" + std::to_string(100 + i), std::string(90, 'p'));
    });
    // Loopback only and an ephemeral port; the relays connect to it as their upstream.
    s.upstreamPort = s.server.bind_to_any_port("127.0.0.1");
    if (s.upstreamPort <= 0)
        return false;
    s.serverThread = std::thread([&s] { s.server.listen_after_bind(); });
    // Waits for the server to accept, so a relay's first upstream connect is not refused.
    while (!s.server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    auto recorder = [&s](RecordedRequest request) {
        std::lock_guard lock(s.mutex);
        s.requests.push_back(std::move(request));
    };
    // Called by a relay for each request. Under the lock it takes the raw canned answer, the
    // host's fault and its throttle. The abandoned callback takes the lock only when called later,
    // by which time this lock is released.
    auto planner = [&s](const std::string &host, const std::string &path) {
        std::lock_guard lock(s.mutex);
        ConnectionPlan plan;
        if (const auto it = s.canned.find(host + " " + path); it != s.canned.end())
            plan.rawAnswer = it->second.raw;
        if (const auto it = s.faults.find(host); it != s.faults.end())
            plan.fault = it->second;
        if (const auto it = s.throttles.find(host); it != s.throttles.end())
            plan.bytesPerSecond = it->second;
        plan.abandoned = [&s, answer = host + " " + path] {
            std::lock_guard lock(s.mutex);
            s.abandoned.push_back(answer);
        };
        return plan;
    };
    // Both relays share one link, so bandwidth bookings and connection numbers span plain and TLS
    // clients. The TLS relay always takes an ephemeral port, which tlsPort reads back.
    s.plain = std::make_unique<Relay>(recorder, planner, s.upstreamPort, nullptr, s.link);
    bool ok = s.plain->listen(s.options.address, s.options.port);
    if (ok && s.options.tls) {
        s.tls = TlsIdentity::create(certificateNames());
        ok = s.tls != nullptr;
        if (ok) {
            s.secure = std::make_unique<Relay>(recorder, planner, s.upstreamPort, s.tls->context(), s.link);
            ok = s.secure->listen(s.options.address, 0);
        }
    }
    // Set before the check so that stop, which returns at once when not running, tears down a
    // partial start.
    s.running = true;
    if (!ok)
        stop();
    return ok;
}

// Relays stop first: their workers may be waiting on the upstream server, and stopping wakes and
// joins them before the server goes. The relays are then destroyed, so port() and tlsPort() read
// 0. upstreamPort stays set, which makes a later start() fail.
void Simulator::stop() {
    State &s = *state_;
    if (!s.running)
        return;
    if (s.plain)
        s.plain->stop();
    if (s.secure)
        s.secure->stop();
    s.server.stop();
    if (s.serverThread.joinable())
        s.serverThread.join();
    s.plain.reset();
    s.secure.reset();
    s.running = false;
}

int Simulator::port() const { return state_->plain ? state_->plain->port() : 0; }
int Simulator::tlsPort() const { return state_->secure ? state_->secure->port() : 0; }
std::string Simulator::certificatePem() const { return state_->tls ? state_->tls->certificatePem() : std::string(); }

// When the TLS relay exists, an entry for port 443 leads to it and precedes the port-0 entry for
// the plain relay.
std::vector<net::Route> Simulator::routes() const {
    std::vector<net::Route> table;
    if (tlsPort() > 0)
        table.push_back({"", 443, "127.0.0.1", tlsPort()});
    table.push_back({"", 0, "127.0.0.1", port()});
    return table;
}

// Installs the routes and trusts this simulator's certificate; without TLS the certificate is "".
void Simulator::routeAllHosts() const {
    net::setRoutes(routes());
    net::testing::setCertificateAuthority(certificatePem());
}

void Simulator::setScenario(Scenario scenario) {
    std::lock_guard lock(state_->mutex);
    state_->scenario = std::move(scenario);
}

Scenario Simulator::scenario() const { return state_->currentScenario(); }

// The host is lower-cased to match hostOf. None removes the entry, so the map holds only active
// faults.
void Simulator::setFault(std::string_view host, Fault fault) {
    std::lock_guard lock(state_->mutex);
    if (fault == Fault::None)
        state_->faults.erase(text::asciiLower(host));
    else
        state_->faults[text::asciiLower(host)] = fault;
}

// Throttles are cleared too.
void Simulator::clearFaults() {
    std::lock_guard lock(state_->mutex);
    state_->faults.clear();
    state_->throttles.clear();
}

// A rate of 0 removes the throttle rather than storing it.
void Simulator::setThrottle(std::string_view host, std::size_t bytesPerSecond) {
    std::lock_guard lock(state_->mutex);
    if (bytesPerSecond == 0)
        state_->throttles.erase(text::asciiLower(host));
    else
        state_->throttles[text::asciiLower(host)] = bytesPerSecond;
}

void Simulator::setLatency(std::chrono::milliseconds latency) { state_->link->setLatency(latency); }

void Simulator::setBandwidth(std::size_t bytesPerSecond) { state_->link->setBandwidth(bytesPerSecond); }

void Simulator::setKeepAliveIdle(std::chrono::milliseconds idle) { state_->link->setKeepAliveIdle(idle); }

// One entry serves two readers: handle() answers from its status, headers and body, and the
// planner hands its raw text to the relay, which then never reaches the server.
void Simulator::setResponse(std::string_view host, std::string_view path, CannedResponse response) {
    std::lock_guard lock(state_->mutex);
    state_->canned[text::asciiLower(host) + " " + std::string(path)] = std::move(response);
}

void Simulator::clearResponses() {
    std::lock_guard lock(state_->mutex);
    state_->canned.clear();
}

std::vector<RecordedRequest> Simulator::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::vector<std::string> Simulator::abandonedAnswers() const {
    std::lock_guard lock(state_->mutex);
    return state_->abandoned;
}

// The argument is lower-cased before comparing, so any case of a host name finds its requests.
std::vector<RecordedRequest> Simulator::requestsTo(std::string_view host) const {
    std::vector<RecordedRequest> matching;
    for (RecordedRequest &request : requests()) {
        if (request.host == text::asciiLower(host))
            matching.push_back(std::move(request));
    }
    return matching;
}

// Sessions, cached pictures and the update file are kept; only what tests read back is cleared.
void Simulator::clearRequests() {
    std::lock_guard lock(state_->mutex);
    state_->requests.clear();
    state_->abandoned.clear();
    state_->feedback.clear();
    state_->visits = 0;
}

std::vector<FeedbackPost> Simulator::feedbackPosts() const {
    std::lock_guard lock(state_->mutex);
    return state_->feedback;
}

int Simulator::counterVisits() const {
    std::lock_guard lock(state_->mutex);
    return state_->visits;
}

// Restores the link to its defaults, with the 5 s keep-alive equal to Link's initial value. It
// then drops all faults, throttles, canned answers, scenario and records, and routes all hosts
// here again.
void Simulator::resetForTest() {
    setLatency(std::chrono::milliseconds(0));
    setBandwidth(0);
    setKeepAliveIdle(std::chrono::seconds(5));
    clearFaults();
    clearResponses();
    setScenario({});
    clearRequests();
    routeAllHosts();
}

namespace {
// Not guarded by a lock; sharedSimulator and stopSharedSimulator must not race.
Simulator *g_shared = nullptr;
} // namespace

// Created and started on first use. A start that fails aborts the process, since no test could run
// without it.
Simulator &sharedSimulator() {
    if (!g_shared) {
        g_shared = new Simulator;
        if (!g_shared->start())
            std::abort();
    }
    return *g_shared;
}

// Stops and frees the simulator; a second call finds nothing and returns, and a later
// sharedSimulator() builds a new one.
void stopSharedSimulator() {
    if (g_shared)
        g_shared->stop();
    delete g_shared;
    g_shared = nullptr;
}

} // namespace servicesim
