#include "core/Counter.h"

#include "net/Services.h"

namespace core {

net::RequestArgs counterRequest() {
    net::RequestArgs request;
    request.address = std::string(net::kCounterAddress);
    request.headers = "Host:" + std::string(net::kCounterHost) + "\r\nReferer:" + std::string(net::kBoardHomeAddress);
    return request;
}

void countVisit() {
    net::RequestArgs request = counterRequest();
    net::httpRequest(request);
}

} // namespace core
