#include "net/HttpRequest.h"

#include "net/Address.h"
#include "net/Transfer.h"
#include "text/Gbk.h"
#include "text/Text.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace net {
namespace {

using namespace std::chrono_literals;

// Connect within 60 s, no silence of 30 s, and the page request's own bounds.
const detail::Limits kPageLimits{{60s, 30s, kPageDeadline}, kPageBodyLimit};

// Every blank (ASCII or full-width space) removed, wherever it stands; tabs stay.
std::string removeBlanks(std::string_view s) {
    return text::replaceMany(s, {{" ", ""}, {"\xA1\xA1", ""}}, -1, 0, true);
}

bool contains(std::string_view haystack, std::string_view needle) { return text::findForward(haystack, needle) > 0; }

// The agent: the text after "User-Agent:" (any case) up to the line end, trimmed; else the default.
std::string agentOf(std::string_view headers) {
    constexpr std::string_view marker = "User-Agent:";
    const int pos = text::findForward(headers, marker, 1, true);
    if (pos < 0)
        return std::string(kDefaultAgent);
    std::string_view rest = headers.substr(static_cast<size_t>(pos - 1) + marker.size());
    const size_t end = rest.find("\r\n");
    return text::trimBlanks(rest.substr(0, end), text::Blanks::Text);
}

// Appends the default lines the caller's text lacks (each search is case-sensitive).
std::string completeHeaders(std::string headers, std::string_view address, std::string_view cookies) {
    if (!contains(headers, "Referer:")) {
        if (headers.empty())
            headers = "Referer: " + std::string(address);
        else
            headers += "\r\nReferer: " + std::string(address);
    }
    if (!contains(headers, "Accept:"))
        headers += "\r\nAccept: */*";
    if (!contains(headers, "Accept-Language:"))
        headers += "\r\nAccept-Language: zh-cn";
    if (!contains(headers, "Content-Type:"))
        headers += "\r\nContent-Type: application/x-www-form-urlencoded";
    if (!cookies.empty())
        headers += "\r\nCookie: " + std::string(cookies);
    return headers;
}

// The composed text's lines, empty ones left out.
std::vector<std::string> headerLines(std::string_view composed) {
    std::vector<std::string> lines;
    for (std::string_view line : text::splitLines(composed)) {
        if (!line.empty())
            lines.emplace_back(line);
    }
    return lines;
}

std::vector<std::string> cookieItems(std::string_view text) {
    std::vector<std::string> items;
    for (std::string_view item : text::splitFields(text, ';')) {
        if (!item.empty())
            items.emplace_back(item);
    }
    return items;
}

std::string cookieName(std::string_view item) {
    return text::trimBlanks(item.substr(0, item.find('=')), text::Blanks::Text);
}

// Merges the response's cookies into the caller's: a new cookie replaces the old one of its name,
// of several old ones with one name the first survives, and "=deleted" items are dropped.
void mergeCookies(std::string &cookies, std::string &returnedCookies) {
    returnedCookies = removeBlanks(returnedCookies);
    std::vector<std::string> merged = cookieItems(returnedCookies);
    for (std::string &old : cookieItems(removeBlanks(cookies))) {
        const std::string name = cookieName(old);
        bool present = false;
        for (const std::string &item : merged)
            present = present || cookieName(item) == name;
        if (!present)
            merged.push_back(std::move(old));
    }
    constexpr std::string_view deleted = "=deleted";
    std::string out;
    for (const std::string &item : merged) {
        if (item.size() >= deleted.size() && item.compare(item.size() - deleted.size(), deleted.size(), deleted) == 0)
            continue;
        if (!out.empty())
            out += "; ";
        out += item;
    }
    cookies = std::move(out);
}

// Reads the Location value and the Set-Cookie items out of the raw header text.
void scanHeaderLines(std::string_view raw, std::string &location, std::string &returnedCookies) {
    location.clear();
    returnedCookies.clear();
    constexpr std::string_view setCookie = "Set-Cookie:";
    for (std::string_view line : text::splitLines(raw)) {
        if (contains(line, "Location:"))
            location = text::trimBlanks(line.substr(line.find(':') + 1), text::Blanks::Text);
        if (contains(line, "Set-Cookie")) {
            // The cookie is the text after "Set-Cookie:" up to its first ";", or to the line end
            // when it carries no attributes.
            const int pos = text::findForward(line, setCookie, 1, true);
            if (pos < 0)
                continue;
            std::string_view value = line.substr(static_cast<size_t>(pos - 1) + setCookie.size());
            const int semicolon = text::findForward(value, ";");
            if (semicolon > 0)
                value = value.substr(0, static_cast<size_t>(semicolon - 1));
            const std::string item = text::trimBlanks(value, text::Blanks::Text);
            if (item.empty())
                continue;
            if (!returnedCookies.empty())
                returnedCookies += "; ";
            returnedCookies += item;
        }
    }
}

std::string untilNul(std::string text) {
    const size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    return text;
}

// One page request on its transfer: composed from the request, and its answer read into a result.
class PageTransfer {
public:
    explicit PageTransfer(const PageRequest &request)
        : request_(request)
        , transfer_(detail::Reuse::Pooled) {
        result_.cookies = request_.cookies;
    }

    detail::Transfer &transfer() { return transfer_; }

    // Sets the transfer up; false (the result then says why) when nothing can be sent.
    bool prepare() {
        if (detail::abortRequested()) {
            result_.error = {Failure::Stopped, "stopped before it was sent"};
            return false;
        }
        const std::optional<RequestTarget> target = splitPageAddress(request_.address);
        if (!target) {
            result_.error = {Failure::BadAddress, "no host, or a control character in the address"};
            return false;
        }
        if (!transfer_.valid()) {
            result_.error = {Failure::Other, "the transfer library could not start a transfer"};
            return false;
        }

        // The proxy applies to the http scheme only.
        std::string proxy;
        if (!request_.proxy.empty() && !target->secure)
            proxy = "http://" + request_.proxy;
        transfer_.configure(curlUrl(*target), kPageLimits, proxy);
        CURL *easy = transfer_.easy();
        agent_ = agentOf(request_.headers);
        transfer_.setHeaderLines(headerLines(requestHeaderText(request_)));
        curl_easy_setopt(easy, CURLOPT_USERAGENT, agent_.c_str());
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request_.followRedirects ? 1L : 0L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 20L);

        if (request_.method == PageRequest::Method::Get) {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request_.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request_.body.data());
            if (request_.method == PageRequest::Method::GetWithBody)
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "GET");
            // A kept connection that the server has closed meanwhile makes libcurl send the
            // request again on a new one, which may repeat a post the server did act on: a
            // request with a body always goes out on a connection of its own.
            curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        }
        transfer_.onBody([this](std::string_view piece) {
            result_.body.append(piece);
            return true;
        });
        return true;
    }

    // After the transfer ended (or could not start): the answer as the result. The cookies are
    // merged with the answer's, or only tidied when no whole answer came.
    PageResult finish() {
        if (!transfer_.finished() && !result_.error.failed())
            transfer_.finish(CURLE_ABORTED_BY_CALLBACK);
        if (result_.error.failed()) // nothing was sent
            return std::move(result_);
        result_.error = transfer_.error();
        result_.headerBlock = transfer_.headerBlock();
        curl_easy_getinfo(transfer_.easy(), CURLINFO_RESPONSE_CODE, &result_.status);
        const bool completed = !result_.error.failed();
        // A body cut short by a failed transfer is no body.
        if (!completed)
            result_.body.clear();
        HeaderReading reading = readHeaderBlock(
            completed ? std::string_view(result_.headerBlock) : std::string_view(), request_.cookies);
        result_.location = std::move(reading.location);
        result_.setCookies = std::move(reading.setCookies);
        result_.cookies = std::move(reading.cookies);

        const bool success = result_.status >= 200 && result_.status < 300;
        const bool redirectAsked = !request_.followRedirects && result_.status >= 300 && result_.status < 400;
        if (completed && !success && !redirectAsked) {
            const std::string_view block = result_.headerBlock;
            result_.error = {Failure::Status, std::string(block.substr(0, block.find("\r\n")))};
        }
        return std::move(result_);
    }

private:
    const PageRequest &request_;
    detail::Transfer transfer_;
    std::string agent_;
    PageResult result_;
};

// The host part of an address, the key under which its connections are kept.
std::string originOf(std::string_view address) {
    const std::optional<RequestTarget> target = splitPageAddress(address);
    return target ? curlUrl({target->host, target->port, {}, target->secure}) : std::string();
}

} // namespace

std::string requestHeaderText(const PageRequest &request) {
    return completeHeaders(request.headers, request.address, request.cookies);
}

HeaderReading readHeaderBlock(std::string_view block, std::string_view cookies) {
    HeaderReading reading;
    if (block.size() < kHeaderScanLimit)
        scanHeaderLines(block, reading.location, reading.setCookies);
    reading.cookies = cookies;
    mergeCookies(reading.cookies, reading.setCookies);
    return reading;
}

PageResult httpRequest(const PageRequest &request) {
    PageTransfer page(request);
    if (page.prepare())
        page.transfer().drive();
    return page.finish();
}

PageResult httpRequest(std::string_view address) {
    PageRequest request;
    request.address = address;
    return httpRequest(request);
}

std::string PageResult::text() const {
    return untilNul(body);
}

std::string PageResult::utf8Text() const {
    return untilNul(text::utf8ToGbk(body));
}

void httpRequestMany(const std::vector<std::string> &addresses, int parallel, const PageSink &onPage,
                     const std::function<bool()> &stop) {
    struct Running {
        std::size_t index;
        PageRequest request;
        std::unique_ptr<PageTransfer> page;
    };
    if (addresses.empty())
        return;
    detail::Pump pump(detail::Reuse::Pooled, originOf(addresses.front()));
    std::vector<std::unique_ptr<Running>> running;
    // Pages still running when the loop ends are taken out unread.
    struct Unhook {
        detail::Pump &pump;
        std::vector<std::unique_ptr<Running>> &running;
        ~Unhook() {
            for (const auto &r : running)
                pump.remove(r->page->transfer());
        }
    } unhook{pump, running};

    const std::size_t most = static_cast<std::size_t>(std::max(1, parallel));
    std::size_t next = 0;
    for (;;) {
        if (detail::abortRequested() || (stop && stop()))
            return;
        // Start pages up to the limit; one that cannot even be sent has failed at once.
        while (running.size() < most && next < addresses.size()) {
            auto page = std::make_unique<Running>();
            page->index = next++;
            page->request.address = addresses[page->index];
            page->page = std::make_unique<PageTransfer>(page->request);
            if (!page->page->prepare() || !pump.add(page->page->transfer())) {
                if (!onPage(page->index, page->page->finish()))
                    return;
                continue;
            }
            running.push_back(std::move(page));
        }
        if (running.empty())
            return;

        pump.perform();
        if (detail::abortRequested())
            return; // what the abort ended is no answer
        int waitMs = 100; // `stop` is asked at least this often
        for (auto &r : running) {
            detail::Transfer &transfer = r->page->transfer();
            if (!transfer.finished() && transfer.silentTooLong(waitMs))
                transfer.finish(CURLE_OPERATION_TIMEDOUT);
        }
        bool goOn = true;
        for (auto it = running.begin(); it != running.end() && goOn;) {
            detail::Transfer &transfer = (*it)->page->transfer();
            if (!transfer.finished()) {
                ++it;
                continue;
            }
            pump.remove(transfer);
            std::unique_ptr<Running> done = std::move(*it);
            it = running.erase(it);
            goOn = onPage(done->index, done->page->finish());
        }
        if (!goOn)
            return;
        // A place that came free is filled at once; otherwise wait for the network.
        if (running.size() == most || next == addresses.size())
            pump.wait(waitMs);
    }
}

} // namespace net
