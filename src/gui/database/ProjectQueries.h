#pragma once
// The users' project database through Qt SQL's MariaDB/MySQL driver: one connection per object, the
// browser's queries returning plain rows. Statements are prepared with bound values only. Errors come
// back as texts that never hold the password.
#include "database/ProjectDb.h"
#include "shell/UIniData.h"

#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnix {

class ProjectDatabase {
public:
    // connectionName: unique within the process (each window or tool its own).
    ProjectDatabase(const DatabaseSettings& settings, QString connectionName);
    ~ProjectDatabase();
    ProjectDatabase(const ProjectDatabase&) = delete;
    ProjectDatabase& operator=(const ProjectDatabase&) = delete;

    // Connects (again) with a time-out of a few seconds. False with error set when it fails.
    bool open(std::string* error);
    bool isOpen() const;
    void close();

    // The projects query: one row per project joined with its user, in query order.
    std::optional<std::vector<ProjectRecord>> LoadProjects(std::string* error);
    // "select id, comments from projects" into the comments cache.
    std::optional<ProjectComments> LoadProjectComments(std::string* error);
    // One project by id (bound as a parameter); an empty inner optional when no row comes back.
    std::optional<std::optional<ProjectRecord>> LoadProject(long long id, std::string* error);
    // The same for an id as a user typed it: only a whole decimal number is an id (ParseProjectId);
    // any other text finds no project and never reaches the server.
    std::optional<std::optional<ProjectRecord>> LoadProject(std::string_view idText, std::string* error);

    // Seconds the driver waits for a connection, a read or a write.
    static constexpr int TimeoutSeconds = 3;

private:
    bool ensureOpen(std::string* error);
    DatabaseSettings settings_;
    QString name_;
};

} // namespace tarnix
