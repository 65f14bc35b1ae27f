// The simulator answers like the services it stands in for, as the program reads them.

#include "NetTest.h"
#include "net/HttpRequest.h"
#include "text/Gbk.h"
#include "text/Text.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>

namespace nettest {
namespace {

using text::gbk;

// Adds nothing to NetTest; it only gives these tests their own suite name while keeping the base
// fixture's setup and teardown around each one.
class SimulatorTest : public NetTest {};

// Turns response bytes into a picture so tests can check its dimensions; bytes that are no
// readable image give a null QImage, whose size of -1 by -1 fails the size checks instead of
// passing.
QImage decode(const std::string &bytes) {
    return QImage::fromData(reinterpret_cast<const uchar *>(bytes.data()), static_cast<int>(bytes.size()));
}

// Each scenario field comes back between its marker and its closing text on the note page, and the
// page escapes it: "a & b\r\nc" reads back as "a &amp; b</p><p>c". The aired episodes become one
// [number|title|id] group each, with no separator between groups.
TEST_F(SimulatorTest, NotePageCarriesTheFourFields) {
    servicesim::Scenario scenario;
    scenario.version = "1.3";
    scenario.announcement = "a & b\r\nc";
    scenario.newlyAired = {{774, "新的一集", "s774"}, {775, "又一集", "s775"}};
    sim().setScenario(scenario);

    const std::string page = net::httpRequest(std::string(net::kNotePageAddress)).utf8Text();
    EXPECT_EQ(text::textBetween(page, gbk("版本=["), "];"), "1.3");
    EXPECT_EQ(text::textBetween(page, gbk("公告=["), "];"), "a &amp; b</p><p>c");
    // updateDescription is left at the Scenario default, so the page must carry whatever that
    // default is.
    EXPECT_EQ(text::textBetween(page, gbk("更新说明=["), "];"), gbk(scenario.updateDescription));
    EXPECT_EQ(text::textBetween(page, gbk("最新集数=【"), gbk("】")),
              gbk("[774|新的一集|s774][775|又一集|s775]"));

    // With noteHasFields off, the same page no longer holds the version marker; findForward
    // answers -1 when the text is absent.
    scenario.noteHasFields = false;
    sim().setScenario(scenario);
    EXPECT_EQ(
        text::findForward(net::httpRequest(std::string(net::kNotePageAddress)).utf8Text(), gbk("版本=[")),
        -1);
}

TEST_F(SimulatorTest, MessageBoardVisitListAndFeedback) {
    servicesim::Scenario scenario;
    scenario.version = "1.3";
    scenario.boardEntries = {{"1.1", "http://dl.lanyingmi.net/release/old.exe"}};
    scenario.captchaText = "4711";
    sim().setScenario(scenario);

    // The board code from the home page, then the content page's cookies.
    const std::string home = net::httpRequest(std::string(net::kBoardHomeAddress)).text();
    // The board code is cut from the home page's content link; it must equal the scenario's code
    // before the content address is built from it.
    const std::string code = text::textBetween(home, "Ccenter.aspx?z=", gbk("#引号"));
    ASSERT_EQ(code, scenario.boardCode);
    const std::string contentAddress = std::string(net::kBoardContentAddress) + code;
    // The first visit to the content page hands out the session cookie. Every later request here
    // sends these cookies back, and the captcha check below depends on them.
    const net::PageResult visit = net::httpRequest(contentAddress);
    ASSERT_NE(visit.setCookies.find("ASP.NET_SessionId="), std::string::npos);
    const std::string cookies = visit.setCookies;

    // The list page names the new version's file.
    net::PageRequest list;
    list.address = contentAddress;
    list.method = net::PageRequest::Method::Post;
    // The form fields are positional, Yz0 to Yz4: this list request fills Yz0 and Yz1 and sends
    // the rest empty, as the post below does with different values.
    list.body = "Yz0=dq&Yz1=" + std::string(net::kBoardListId) + "&Yz2=&Yz3=&Yz4=";
    list.cookies = cookies;
    const std::string listPage = net::httpRequest(list).text();
    EXPECT_NE(listPage.find("<li><font>1.3</font>"), std::string::npos);
    // Each board entry links through "/note/fd.htm?" followed by its file address. The scenario's
    // current version gets the address from updateFileAddressFor, while the older entry keeps the
    // address the scenario gave it.
    EXPECT_NE(listPage.find("/note/fd.htm?" + servicesim::updateFileAddressFor("1.3") + "'"), std::string::npos);
    EXPECT_NE(listPage.find("/note/fd.htm?http://dl.lanyingmi.net/release/old.exe'"), std::string::npos);

    // The captcha picture, then a post with a wrong and with the right captcha.
    net::PageRequest captcha;
    captcha.address = std::string(net::kCaptchaAddress);
    captcha.cookies = cookies;
    // The captcha is fetched with the session cookies and must decode as a 100 by 35 picture.
    EXPECT_EQ(decode(net::httpRequest(captcha).body).size(), QSize(100, 35));

    // Posts a message with the given captcha text and cookies, and answers the text of the reply
    // page.
    auto post = [&](const std::string &captchaText, const std::string &sessionCookies) {
        net::PageRequest form;
        form.address = contentAddress;
        form.method = net::PageRequest::Method::Post;
        // "匿名" and "匿名：hi", every byte escaped.
        form.body = "Yz0=lytj&Yz1=n1&Yz2=%C4%E4%C3%FB&Yz3=%C4%E4%C3%FB%A3%BA%68%69&Yz4=" + captchaText;
        form.cookies = sessionCookies;
        return net::httpRequest(form).text();
    };
    const std::string wrong = gbk("验证码不正确,请重新输入");
    // Three posts in order: wrong text with a session, right text without a session, and right
    // text with the session. Only the last one may be accepted.
    EXPECT_NE(post("1234", cookies).find(wrong), std::string::npos);
    EXPECT_NE(post("4711", "").find(wrong), std::string::npos); // no session, no captcha
    const std::string accepted = post("4711", cookies);
    EXPECT_EQ(accepted.find(wrong), std::string::npos);
    EXPECT_NE(accepted.find(gbk("匿名：hi")), std::string::npos);

    // The simulator records each of the three posts in the order they arrived, rejected ones
    // included, so the accepted post is at index 2.
    const auto posts = sim().feedbackPosts();
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[2].nickname, gbk("匿名"));
    EXPECT_EQ(posts[2].content, gbk("匿名：hi"));
    EXPECT_TRUE(posts[2].accepted);
    EXPECT_FALSE(posts[0].accepted);
}

TEST_F(SimulatorTest, PreviewPagesAndPictures) {
    servicesim::Scenario scenario;
    // A duration of -1 leaves the page with nothing between the duration marker and the following
    // comma, so textBetween answers "" for 9002.
    scenario.durations = {{"9001", 3725}, {"9002", -1}};
    // Sheet index 1 is missing: its address answers 404, while sheet 0 still serves a 1600 by 900
    // picture.
    scenario.missingSpriteSheets = {1};
    sim().setScenario(scenario);

    const std::string page =
        net::httpRequest(std::string(net::kPptvPageAddress) + "/show/9001.html").utf8Text();
    // The sprite id is read from the page, then checked against spriteIdFor, so the sheet
    // addresses below use the id the page gave.
    const std::string spriteId = text::textBetween(page, gbk("{#引号id#引号:"), ",");
    EXPECT_EQ(spriteId, servicesim::spriteIdFor("9001"));
    EXPECT_EQ(text::textBetween(page, gbk("#引号duration#引号:"), ","), "3725");
    EXPECT_EQ(
        text::textBetween(net::httpRequest(std::string(net::kPptvPageAddress) + "/show/9002.html").utf8Text(),
                          gbk("#引号duration#引号:"), ","),
        "");

    auto sheetAddress = [&](int n) {
        return std::string(net::kPptvImageAddress) + "/0/" + spriteId + "_6_10x10_" + std::to_string(n) + "_720.jpg";
    };
    EXPECT_EQ(decode(net::httpRequest(sheetAddress(0)).body).size(), QSize(1600, 900));
    EXPECT_EQ(net::httpRequest(sheetAddress(1)).status, 404); // missing

    // This thumbnail address is set up by no scenario field; the test only checks that it decodes
    // at 160 by 90.
    const std::string thumb =
        net::httpRequest("http://pic7.iqiyipic.com/image/20150410/5a/3c/v_109457281_m_601_160_90.jpg").body;
    EXPECT_EQ(decode(thumb).size(), QSize(160, 90));
}

TEST_F(SimulatorTest, PlayerFilesVideoPagesAndUpdateFile) {
    for (const std::string &address :
         {std::string(net::kPlayerHostAddress) + "/sohu_20140917.swf",
          std::string(net::kPlayerHostAddress) + "/20150110_letv.swf",
          std::string(net::kIqiyiPlayerAddress) + "/player/20140730103714/Player.swf"}) {
        // Each player file must begin with "FWS", the signature of an uncompressed SWF file.
        EXPECT_EQ(net::httpRequest(address).body.substr(0, 3), "FWS") << address;
    }
    // The video pages echo the id taken from the requested address.
    EXPECT_NE(net::httpRequest(std::string(net::kYoukuShowAddress) + "/v_show/id_XMTIz.html")
                  .utf8Text()
                  .find("XMTIz"),
              std::string::npos);
    EXPECT_NE(net::httpRequest(std::string(net::kTencentVideoAddress) + "/cover/5/53q0eh78q97e4d1/t123.html")
                  .utf8Text()
                  .find("t123"),
              std::string::npos);
    servicesim::Scenario scenario;
    scenario.updateFileSize = 4321;
    sim().setScenario(scenario);
    // The update file's bytes follow from its size alone. EXPECT_TRUE over == keeps a failure from
    // printing both bodies.
    EXPECT_TRUE(net::httpRequest(servicesim::updateFileAddressFor("1.3")).body ==
                servicesim::updateFileBytes(4321));
}

// The simulator as a process answers curl for every service host.
TEST(ServiceSimProcess, AnswersCurlForEveryHost) {
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty())
        GTEST_SKIP() << "curl is not installed";
    // Port 0: the simulator takes a port nobody holds and says which; a port chosen here and handed
    // over could be taken by a parallel test in between.
    QProcess sim;
    // Only standard output is read, for the line that names the port; standard error goes to the
    // null device.
    sim.setProcessChannelMode(QProcess::SeparateChannels);
    sim.setStandardErrorFile(QProcess::nullDevice());
    // A small update file: the program-like default is slowed down for the demo.
    sim.start(QStringLiteral(SERVICE_SIM_PATH),
              {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--update-size"), QStringLiteral("4096")});
    QByteArray line;
    // Reads until one whole line has arrived, or until ten seconds pass with no new output.
    while (!line.endsWith('\n') && sim.waitForReadyRead(10000))
        line += sim.readLine();
    const qsizetype at = line.indexOf("127.0.0.1:");
    ASSERT_GE(at, 0) << "service-sim did not start: " << line.toStdString();
    const int port = line.mid(at + 10).split(' ').front().trimmed().toInt();
    ASSERT_GT(port, 0) << line.toStdString();

    const std::string sprite = servicesim::spriteIdFor("1");
    // One address for each service host; the board content address gets a code appended, as the
    // real board's links do.
    const std::vector<std::string> addresses = {
        std::string(net::kPlayerHostAddress) + "/sohu_20140917.swf",
        std::string(net::kIqiyiPlayerAddress) + "/player/20140730103714/Player.swf",
        "http://pic0.iqiyipic.com/image/20150410/5a/3c/v_1_m_601_160_90.jpg",
        "http://pic9.iqiyipic.com/image/20150410/5a/3c/v_2_m_601_160_90.jpg",
        std::string(net::kYoukuShowAddress) + "/v_show/id_a.html",
        std::string(net::kTencentVideoAddress) + "/cover/5/53q0eh78q97e4d1/b.html",
        std::string(net::kPptvPageAddress) + "/show/1.html",
        std::string(net::kPptvImageAddress) + "/0/" + sprite + "_6_10x10_0_720.jpg",
        std::string(net::kNotePageAddress),
        std::string(net::kBoardHomeAddress),
        std::string(net::kBoardContentAddress) + "hx71840a",
        std::string(net::kCaptchaAddress),
        std::string(net::kCounterAddress),
        servicesim::updateFileAddressFor("1.2"),
    };
    for (const std::string &address : addresses) {
        QProcess client;
        // --connect-to sends every request to the simulator's port whatever host the address
        // names, while the request still carries that host. The body goes to /dev/null, and -w
        // prints only the status code.
        client.start(curl, {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                            QStringLiteral("-w"), QStringLiteral("%{http_code}"), QStringLiteral("--connect-to"),
                            QStringLiteral("::127.0.0.1:%1").arg(port), QString::fromStdString(address)});
        ASSERT_TRUE(client.waitForFinished(20000));
        EXPECT_EQ(client.readAllStandardOutput().toStdString(), "200") << address;
    }
    // After terminate, the simulator must finish within five seconds with exit code 0.
    sim.terminate();
    EXPECT_TRUE(sim.waitForFinished(5000));
    EXPECT_EQ(sim.exitCode(), 0);
}

} // namespace
} // namespace nettest
