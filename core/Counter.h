#pragma once
// The visit counter: one request to the statistics service's counting page per start, as a visit
// that comes from the message board's home page. The answer is not read.

#include "net/HttpRequest.h"

namespace core {

// The counting request: GET, with the lines "Host:" + counting host and "Referer:" + the board's
// home page (no blank after either colon); the page request adds its default lines after them.
net::PageRequest counterRequest();
// Sends it and forgets the answer. Blocks; run on a worker.
void countVisit();

} // namespace core
