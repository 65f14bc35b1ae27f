#include "Players.h"

#include "catalog/Catalog.h"
#include "net/Services.h"
#include "text/Text.h"

#include <httplib.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <future>
#include <map>
#include <mutex>

namespace servicesim {
namespace {

constexpr std::string_view kSohuPath = "/sohu_20140917.swf";
constexpr std::string_view kLetvPath = "/20150110_letv.swf";
constexpr std::string_view kIqiyiPath = "/player/20140730103714/Player.swf";
// The trailer of the nineteenth movie.
constexpr std::string_view kTrailerId = "78767656";

// What a play id stands for, as the video says it.
struct Subject {
    std::string site;    // "sohu", "letv", "iqiyi"
    std::string caption; // UTF-8, such as "搜狐  第12集（日语）"
};

// Row numbers of a compiled-in table's values.
std::map<std::string, int> rowsOf(catalog::TableId table) {
    std::map<std::string, int> rows;
    const std::vector<std::string> values = text::numberedListValues(catalog::compiledList(table));
    for (size_t i = 0; i < values.size(); ++i)
        rows.emplace(values[i], static_cast<int>(i + 1));
    return rows;
}

// The caption of a play id a site's player may be asked for; false for an id nobody knows.
bool describe(std::string_view site, std::string_view parameter, const std::string &id, std::string *caption) {
    struct Source {
        std::string_view site, parameter;
        catalog::TableId table;
        std::string_view kind; // what a row of the table is
    };
    static const Source sources[] = {
        {"sohu", "id", catalog::TableId::JapaneseSohuIds, "集（日语）"},
        {"sohu", "vid", catalog::TableId::MandarinSohuIds, "集（国语）"},
        {"letv", "id", catalog::TableId::MandarinLetvIds, "集（国语）"},
        {"letv", "id", catalog::TableId::MovieVideoIds, "部剧场版"},
        {"iqiyi", "definitionID", catalog::TableId::MandarinIqiyiIds, "集（国语）"},
    };
    static const auto rows = [] {
        std::map<catalog::TableId, std::map<std::string, int>> byTable;
        for (const Source &source : sources)
            byTable.emplace(source.table, rowsOf(source.table));
        return byTable;
    }();
    static const std::map<std::string_view, std::string_view> siteNames = {
        {"sohu", "搜狐"}, {"letv", "乐视"}, {"iqiyi", "爱奇艺"}};

    // The trailer plays in whichever player is asked for it.
    if (id == kTrailerId) {
        *caption = std::string(siteNames.at(site)) + "  岚影剧场版19 预告";
        return true;
    }
    for (const Source &source : sources) {
        if (source.site != site || source.parameter != parameter)
            continue;
        const auto &table = rows.at(source.table);
        if (const auto row = table.find(id); row != table.end()) {
            *caption = std::string(siteNames.at(site)) + "  第" + std::to_string(row->second) + std::string(source.kind);
            return true;
        }
    }
    return false;
}

// A movie with no frames of content: what a player answers when no id is named.
std::string barePlayer() {
    std::string swf = "FWS";
    swf += '\x0A';
    swf += std::string("\x15\x00\x00\x00\x78\x00\x05\x5F\x00\x00\x0F\xA0\x00\x00\x18\x01\x00\x40\x00\x00\x00", 21);
    return swf;
}

std::string makeMovie(std::string_view id, const std::string &caption) {
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    QTemporaryDir work;
    if (ffmpeg.isEmpty() || !work.isValid())
        return {};
    // The texts go through files, so no id or caption ever needs escaping for the filter.
    const auto writeText = [&](const QString &name, const std::string &text) {
        QFile file(work.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(text.data(), static_cast<qint64>(text.size()));
        return file.fileName();
    };
    const QString captionFile = writeText(QStringLiteral("caption.txt"), caption);
    const QString idFile = writeText(QStringLiteral("id.txt"), "id " + std::string(id));
    const QString text = QStringLiteral("drawtext=font='Noto Sans CJK SC':textfile=%1:fontsize=%2:fontcolor=white:"
                                        "box=1:boxcolor=black@0.65:boxborderw=8:x=(w-tw)/2:y=%3");
    const QString filter = text.arg(captionFile).arg(30).arg(QStringLiteral("h-110")) + QLatin1Char(',') +
                           text.arg(idFile).arg(20).arg(QStringLiteral("h-52"));
    const QString output = work.filePath(QStringLiteral("movie.swf"));
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The movie streams a tone with its frames, as the sites' videos stream their sound, so
    // playing it costs what a fan's play costs and its sound can be followed.
    process.start(ffmpeg, {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                           QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("testsrc=size=640x360:rate=15:duration=4"), QStringLiteral("-f"),
                           QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=frequency=440:sample_rate=22050:duration=4"), QStringLiteral("-vf"),
                           filter, QStringLiteral("-c:v"), QStringLiteral("flv1"), QStringLiteral("-q:v"),
                           QStringLiteral("4"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                           QStringLiteral("-b:a"), QStringLiteral("64k"), QStringLiteral("-y"), output});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(5000);
        return {};
    }
    QFile movie(output);
    if (!movie.open(QIODevice::ReadOnly))
        return {};
    return movie.readAll().toStdString();
}

// The movie of a play id, made by the first request that asks for it; others asking meanwhile
// wait for it. Empty when ffmpeg could not make it (the next request tries again).
std::string movieFor(std::string_view site, std::string_view parameter, const std::string &id,
                     const std::string &caption) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_future<std::string>> movies;
    const std::string key = std::string(site) + " " + std::string(parameter) + "=" + id;
    std::promise<std::string> made;
    std::shared_future<std::string> movie;
    bool maker = false;
    {
        std::lock_guard lock(mutex);
        const auto it = movies.find(key);
        if (it != movies.end()) {
            movie = it->second;
        } else {
            movie = made.get_future().share();
            movies.emplace(key, movie);
            maker = true;
        }
    }
    if (maker) {
        made.set_value(makeMovie(id, caption));
        if (movie.get().empty()) {
            std::lock_guard lock(mutex);
            movies.erase(key);
        }
    }
    return movie.get();
}

} // namespace

bool isPlayerFile(std::string_view host, std::string_view path) {
    return (host == net::kPlayerHost && (path == kSohuPath || path == kLetvPath)) ||
           (host == net::kIqiyiPlayerHost && path == kIqiyiPath);
}

void answerPlayerFile(const httplib::Request &request, httplib::Response &response, bool allowAnyOrigin) {
    if (allowAnyOrigin)
        response.set_header("Access-Control-Allow-Origin", "*");
    // Every play reaches the simulator, so a test sees each request and what it was answered.
    response.set_header("Cache-Control", "no-store");
    const std::string_view path = request.path;
    const std::string_view site = path == kSohuPath ? "sohu" : path == kLetvPath ? "letv" : "iqiyi";
    std::string parameter, id;
    for (const char *name : {"id", "vid", "definitionID"}) {
        if (request.has_param(name)) {
            parameter = name;
            id = request.get_param_value(name);
            break;
        }
    }
    if (parameter == "definitionID" && request.has_param("tvId"))
        id += "&tvId=" + request.get_param_value("tvId");
    if (parameter.empty()) {
        response.set_content(barePlayer(), "application/x-shockwave-flash");
        return;
    }
    std::string caption;
    if (!describe(site, parameter, id, &caption)) {
        response.status = 404;
        response.set_content("<html><body><h1>404 Not Found</h1><p>No such video.</p></body></html>", "text/html");
        return;
    }
    const std::string movie = movieFor(site, parameter, id, caption);
    if (movie.empty()) {
        response.status = 503;
        response.set_content("<html><body><h1>503</h1><p>ffmpeg could not make the movie.</p></body></html>",
                             "text/html");
        return;
    }
    response.set_content(movie, "application/x-shockwave-flash");
}

} // namespace servicesim
