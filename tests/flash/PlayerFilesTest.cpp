// The simulator's player files: a movie of real video for the ids it knows, 404 for others.

#include "Simulator.h"
#include "catalog/Catalog.h"
#include "text/Text.h"

#include <httplib.h>

#include <gtest/gtest.h>

namespace flashtest {

servicesim::Simulator &simulator();

namespace {

struct PlayerAnswer {
    int status = 0;
    std::string type, body, allowedOrigin, caching;
};

PlayerAnswer fetch(std::string_view host, const std::string &target) {
    httplib::Client client("127.0.0.1", simulator().port());
    client.set_read_timeout(60, 0);
    PlayerAnswer answer;
    if (auto result = client.Get(target, {{"Host", std::string(host)}})) {
        answer.status = result->status;
        answer.type = result->get_header_value("Content-Type");
        answer.body = result->body;
        answer.allowedOrigin = result->get_header_value("Access-Control-Allow-Origin");
        answer.caching = result->get_header_value("Cache-Control");
    }
    return answer;
}

std::string row(catalog::TableId table, int n) {
    return text::numberedListValues(catalog::compiledText(table)).at(n - 1).toStdString();
}

TEST(PlayerFiles, KnownIdsPlayMoviesOthersAreNotFound) {
    ASSERT_TRUE(simulator().start());
    simulator().resetForTest();
    const std::string iqiyi = row(catalog::TableId::MandarinIqiyiIds, 12);
    const size_t tv = iqiyi.find("&tvId=");
    ASSERT_NE(tv, std::string::npos);
    struct Case {
        std::string_view host;
        std::string target;
        int status;
    } cases[] = {
        {net::kPlayerHost, "/sohu_20140917.swf?id=" + row(catalog::TableId::JapaneseSohuIds, 12) + "&topBar=0", 200},
        {net::kPlayerHost, "/sohu_20140917.swf?vid=" + row(catalog::TableId::MandarinSohuIds, 12) + "&skinNum=1", 200},
        {net::kPlayerHost, "/20150110_letv.swf?autoPlay=1&id=" + row(catalog::TableId::MandarinLetvIds, 12), 200},
        {net::kPlayerHost, "/20150110_letv.swf?autoPlay=1&id=" + row(catalog::TableId::MovieVideoIds, 3), 200},
        {net::kPlayerHost, "/20150110_letv.swf?autoPlay=1&id=78767656", 200},
        {net::kPlayerHost, "/sohu_20140917.swf?id=78767656", 200},
        {net::kIqiyiPlayerHost,
         "/player/20140730103714/Player.swf?definitionID=" + iqiyi.substr(0, tv) + "&tvId=" + iqiyi.substr(tv + 6) +
             "&menu=false",
         200},
        // An id the player host does not know, or a known id in the wrong parameter.
        {net::kPlayerHost, "/sohu_20140917.swf?id=1&topBar=0", 404},
        {net::kPlayerHost, "/20150110_letv.swf?autoPlay=1&id=" + row(catalog::TableId::JapaneseSohuIds, 12), 404},
        {net::kIqiyiPlayerHost, "/player/20140730103714/Player.swf?definitionID=0&tvId=1", 404},
    };
    for (const Case &c : cases) {
        const PlayerAnswer answer = fetch(c.host, c.target);
        EXPECT_EQ(answer.status, c.status) << c.target;
        EXPECT_EQ(answer.allowedOrigin, "") << c.target; // as real player hosts answer
        EXPECT_EQ(answer.caching, "no-store") << c.target;
        if (c.status != 200)
            continue;
        EXPECT_EQ(answer.type, "application/x-shockwave-flash") << c.target;
        // A movie of some seconds of video, not the bare player.
        EXPECT_EQ(answer.body.substr(0, 3), "FWS") << c.target;
        EXPECT_GT(answer.body.size(), 20000u) << c.target;
    }
    // The same id again is the same movie, kept from the first request.
    EXPECT_EQ(fetch(net::kPlayerHost, cases[0].target).body, fetch(net::kPlayerHost, cases[0].target).body);
    // The switch that lets pages of any origin read the players.
    servicesim::Scenario scenario;
    scenario.playerCors = true;
    simulator().setScenario(scenario);
    EXPECT_EQ(fetch(net::kPlayerHost, cases[0].target).allowedOrigin, "*");
    EXPECT_EQ(fetch(net::kPlayerHost, cases[7].target).allowedOrigin, "*");
    simulator().setScenario({});
    // No id at all: the bare player.
    const PlayerAnswer bare = fetch(net::kPlayerHost, "/sohu_20140917.swf");
    EXPECT_EQ(bare.status, 200);
    EXPECT_EQ(bare.body.substr(0, 3), "FWS");
    EXPECT_LT(bare.body.size(), 100u);
}

} // namespace
} // namespace flashtest
