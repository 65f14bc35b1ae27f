/*
 * Builds the visit-counting GET request with its Host and Referer lines and sends it once per
 * call, ignoring the answer.
 */
#include "core/Counter.h"

#include "net/Services.h"

namespace core {

net::PageRequest counterRequest() {
    net::PageRequest request;
    request.address = std::string(net::kCounterAddress);
    request.headers = "Host:" + std::string(net::kCounterHost) + "\r\nReferer:" + std::string(net::kBoardHomeAddress);
    return request;
}

void countVisit() {
    net::httpRequest(counterRequest());
}

} // namespace core
