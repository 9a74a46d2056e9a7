#pragma once
// The demo's web pages: the depot's announcements (on the login page) and each version's notes (on the
// main page). They are drawn over the launcher's own background, below its header line, so they bring
// only light text and a top margin; each sets its title once it has been drawn, so a watcher can tell.
#include <string>

namespace zarndemo {

// The colour of the pages' body text, 0xRRGGBB.
constexpr unsigned kPageTextRgb = 0xe9dfc8;

std::string AnnouncementsPage();
extern const char kAnnouncementsTitle[];

std::string NotesPage(const std::string& version);
std::string NotesTitle(const std::string& version);

} // namespace zarndemo
