#pragma once
// Full-text search of the help pages: the pages' text without their markup, searched for every word
// of a query, case-insensitively. The help viewer gives it the pages of its collection.
#include <string>
#include <string_view>
#include <vector>

namespace tarnix {

struct HelpPage {
    std::string name; // the page's file name ("task-backup.html")
    std::string html;
};

struct HelpHit {
    std::string name;
    std::string title; // the page's <title>, else its name
    int score = 0;     // how often the words occur; a word in the title counts ten times
};

// The readable text of a page: tags, styles and scripts left out, entities decoded, white space
// folded to single spaces.
std::string helpPageText(std::string_view html);
// The page's <title>, its text only; empty when it has none.
std::string helpPageTitle(std::string_view html);
// The pages (*.html) of a help folder; error says why when the folder cannot be read.
std::vector<HelpPage> readHelpPages(const std::string& folder, std::string* error);
// The pages that hold every word of the query, best first (then by name); none for an empty query.
std::vector<HelpHit> searchHelp(const std::vector<HelpPage>& pages, std::string_view query);

} // namespace tarnix
