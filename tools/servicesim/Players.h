#pragma once
// The flash players of the player hosts: at each player path a real SWF that plays a few seconds
// of looping video over a test pattern, showing the site, the play id and the episode it stands
// for. Made with ffmpeg on the first request for an id and kept.

#include <string>
#include <string_view>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace servicesim {

// True for the three player paths (Sohu and LeTV on the player host, iQiyi's own).
bool isPlayerFile(std::string_view host, std::string_view path);

// Answers a request for a player file: the movie for a play id of the catalogue or the trailer,
// the bare player (a movie with nothing in it) when the address names no id, and 404 for an id
// nobody knows. No answer is cached. Only with `allowAnyOrigin` does an answer allow pages of any
// origin to read it (Access-Control-Allow-Origin: *), which real player hosts do not send.
void answerPlayerFile(const httplib::Request &request, httplib::Response &response, bool allowAnyOrigin);

} // namespace servicesim
