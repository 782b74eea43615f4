#pragma once
// The users' project database as plain data (its connection settings are in shell/UIniData.h): the browser
// password rule, the code tables of the hardware columns, the query texts, one project row and its preview
// text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnix {

// The fixed browser password: the typed text must equal it exactly (letter case counts).
constexpr const char* BrowserPassword = "tarnx";
bool BrowserPasswordOk(std::string_view typed);

// The six coded hardware columns.
enum class CodeColumn { Controller, VantorPcbs, Encoder, Display, Encoders8, Bpf };
// The text of a code: "  --  " for 0, "" for a negative code, "?" for a code beyond its table.
std::string CodeText(CodeColumn column, int code);
// The column's name in the projects table ("controller", "vantorpcbs", ...).
const char* CodeColumnName(CodeColumn column);
std::optional<CodeColumn> CodeColumnByName(std::string_view name);
constexpr CodeColumn AllCodeColumns[] = {CodeColumn::Controller, CodeColumn::VantorPcbs, CodeColumn::Encoder,
                                         CodeColumn::Display,    CodeColumn::Encoders8,  CodeColumn::Bpf};

// The queries. The projects query's text is kept as the browser sets it (two blanks after "select");
// the one-project query takes the id as a bound parameter, never as text pasted into the statement.
constexpr const char* ProjectsQueryText =
    "select  * from projects,users where users.username = projects.username";
constexpr const char* CommentsQueryText = "select id, comments from projects";
constexpr const char* ProjectQueryText =
    "select * from projects,users where projects.username = users.username and projects.id = ?";

// One row of the joined projects and users. Dates are "YYYY-MM-DD" (empty when not set); texts UTF-8.
struct ProjectRecord {
    long long id = 0;
    std::string username;
    int vantorno = 0;
    std::string title;
    std::string startdate;
    std::string qsodate;
    std::string description;
    std::string comments;
    int vantorpcbs = 0, controller = 0, display = 0, encoder = 0, encoders8 = 0;
    std::string touchpanel;
    int bpf = 0;
    std::string mixer;
    std::string roofer;
    std::string url;
    std::string name;
    std::string callsign;

    int code(CodeColumn c) const;
};

// The comments cache: the comments texts and the project ids, in query order.
struct ProjectComments {
    std::vector<std::string> Comments;
    std::vector<long long> Ids;
    // The comments of a project (first match of a linear search); empty when the id is not there.
    std::string lookup(long long id) const;
};

// The preview under a grid row: "  DESCRIPTION:" LF CR description, LF CR when comments follow,
// "  COMMENTS:" LF CR comments; each part only when its text is not empty.
std::string PreviewText(const std::string& description, const std::string& comments);

// A project id typed by a user: a whole decimal number, nothing else (so "1 OR 1=1" is no id).
std::optional<long long> ParseProjectId(std::string_view text);

// A "YYYY-MM-DD" date in the environment's short date format; other texts are returned unchanged.
std::string ShortDateText(const std::string& isoDate);

// One tab-separated line per project for listings: id, username, name, callsign, title, start date,
// first contact date, the six code texts, touchpanel, mixer, roofer, url.
std::string ProjectListLine(const ProjectRecord& p);

// Whether a project's web address may open on a click: http, https and mailto only. Anything else
// (javascript:, file:, a scheme of some local program) comes from whoever wrote the database row and is
// shown as text.
bool OpensAsLink(std::string_view url);

} // namespace tarnix
