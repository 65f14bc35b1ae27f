#pragma once
// The local player page: which of four page templates and which play id the current choice
// (series, audio, site, episode) gives, the page text, and the page file written from them. The
// page file is GBK on disk (writePlayerPageFile encodes it).

#include "core/ProgramState.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// The four page templates, each with the placeholder "播放id" where the play id goes.
const QString &sohuIdPageTemplate();
const QString &sohuVidPageTemplate();
const QString &letvPageTemplate();
const QString &iqiyiPageTemplate();

// The id the trailer page plays.
inline const QString kTrailerPlayId = QStringLiteral("78767656");

// True for the id forms the catalogue holds: digits; 32 hexadecimal digits + "&tvId=" + digits;
// "*" + lower-case letters and digits (a Tencent Video id).
bool hasPlayIdForm(QStringView id);
// Markup characters as HTML character references.
QString htmlEscaped(QStringView text);
// The page text of a template for an id. An id of another form is HTML-escaped, so a crafted
// catalogue row or newly aired entry can never put markup or script into the page.
QString playerPageText(QStringView pageTemplate, QStringView id);

// Tencent Video's cover page of a Tencent id, the id percent-encoded (an address, as the request
// line carries it).
std::string tencentCoverAddress(QStringView tencentId);
// A play id holding "*" marks an episode that plays on Tencent Video: the cover page of the id
// after the last "*". Nothing for any other id.
std::optional<std::string> markedEpisodeAddress(QStringView playId);

// The sites the mini player offers for a series and audio: Sohu alone for Japanese episodes, the
// three sites for Mandarin ones, LeTV alone for movies.
std::vector<Site> sitesFor(Series series, Audio audio);
// The play ids of TV episode n from the catalogue (Japanese: [Sohu]; Mandarin: [Sohu, LeTV,
// iQiyi]), or nothing when a table has no such row.
std::optional<QStringList> episodeIdsOf(Audio audio, int n);

// Chooses the site and play id of the episode in `playing` when the mini player fills: Sohu for
// Japanese episodes, the site kept from before (Sohu at first) for Mandarin ones, LeTV and the
// movie's video id for movies. A missing id leaves the play id as it was.
void choosePlaySite(NowPlaying &playing, Series series, Audio audio);
// After a step to another episode: rebuilds the played episode's ids from the catalogue (TV) and
// sets the play id for the site (TV and movies). Rows outside a table leave everything unchanged.
void collectEpisodeIds(NowPlaying &playing, Series series, Audio audio);
// The template for the series, audio and site (Sohu by vid when no site is chosen).
const QString &pageTemplateFor(Series series, Audio audio, std::optional<Site> site);

// Steps of writing the page file.
void deletePlayerPage(const QString &path);
// The page file holds the page text in GBK.
bool writePlayerPageFile(const QString &path, QStringView pageTemplate, QStringView id);
void hidePlayerPage(const QString &path);
// Deletes, writes and hides the page file. Answers whether the page was written.
bool writePlayerPage(const QString &path, QStringView pageTemplate, QStringView id);

} // namespace core
