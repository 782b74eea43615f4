/*
 * Wraps one named Qt SQL connection to the project database. open() reconfigures the MariaDB/MySQL
 * driver from the stored settings every time it runs, and each loader first calls ensureOpen(), so
 * a connection that was never opened or has been closed is reconnected on demand. Each loader runs
 * a forward-only query and maps its rows by column name through readRow(). On failure it returns
 * nullopt and puts the driver's error text in the caller's string. LoadProject() uses an outer
 * optional for a failed query and an inner optional for an id that has no row.
 */
#include "database/ProjectQueries.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace tarnix {

namespace {

// The helpers find columns by name, so the order of the SELECT's columns does not matter. A column
// the query lacks yields an empty string or zero instead of an error.
std::string text(const QSqlRecord& r, const QSqlQuery& q, const char* field) {
    const int i = r.indexOf(field); // the first column of that name: projects' before users'
    return i < 0 ? std::string() : q.value(i).toString().toStdString();
}

int number(const QSqlRecord& r, const QSqlQuery& q, const char* field) {
    const int i = r.indexOf(field);
    return i < 0 ? 0 : q.value(i).toInt();
}

// A NULL or unreadable date becomes empty. A valid one becomes ISO text, for example 23 Dec 2004
// becomes "2004-12-23".
std::string date(const QSqlRecord& r, const QSqlQuery& q, const char* field) {
    const int i = r.indexOf(field);
    if (i < 0 || q.value(i).isNull())
        return {};
    const QDate d = q.value(i).toDate();
    return d.isValid() ? d.toString(Qt::ISODate).toStdString() : std::string();
}

ProjectRecord readRow(const QSqlQuery& q) {
    const QSqlRecord r = q.record();
    ProjectRecord p;
    p.id = q.value(r.indexOf("id")).toLongLong();
    p.username = text(r, q, "username");
    p.vantorno = number(r, q, "vantorno");
    p.title = text(r, q, "title");
    p.startdate = date(r, q, "startdate");
    p.qsodate = date(r, q, "qsodate");
    p.description = text(r, q, "description");
    p.comments = text(r, q, "comments");
    p.vantorpcbs = number(r, q, "vantorpcbs");
    p.controller = number(r, q, "controller");
    p.display = number(r, q, "display");
    p.encoder = number(r, q, "encoder");
    p.encoders8 = number(r, q, "encoders8");
    p.touchpanel = text(r, q, "touchpanel");
    p.bpf = number(r, q, "bpf");
    p.mixer = text(r, q, "mixer");
    p.roofer = text(r, q, "roofer");
    p.url = text(r, q, "url");
    p.name = text(r, q, "name");
    p.callsign = text(r, q, "callsign");
    return p;
}

// A null pointer means the caller wants no text. An empty driver message is replaced, so a failure
// never reaches the caller as an empty string.
void setError(std::string* error, const QSqlError& e) {
    if (!error)
        return;
    QString t = e.text().trimmed();
    if (t.isEmpty())
        t = "unknown database error";
    *error = t.toStdString();
}

} // namespace

ProjectDatabase::ProjectDatabase(const DatabaseSettings& settings, QString connectionName)
    : settings_(settings), name_(std::move(connectionName)) {}

// Closing first and then removing the name lets a later object register the same connection name
// afresh.
ProjectDatabase::~ProjectDatabase() {
    close();
    if (QSqlDatabase::contains(name_))
        QSqlDatabase::removeDatabase(name_);
}

bool ProjectDatabase::open(std::string* error) {
    // The driver is checked first, so a missing plugin gives an installation hint instead of a
    // generic driver error.
    if (!QSqlDatabase::isDriverAvailable("QMYSQL")) {
        if (error)
            *error = "The MariaDB/MySQL driver of Qt SQL is not installed (Debian package libqt6sql6-mysql).";
        return false;
    }
    {
        // An existing connection is fetched without auto-opening and closed, so the new host, port
        // and credentials take effect on the open below.
        QSqlDatabase db = QSqlDatabase::contains(name_) ? QSqlDatabase::database(name_, false)
                                                        : QSqlDatabase::addDatabase("QMYSQL", name_);
        db.close();
        db.setHostName(QString::fromStdString(settings_.Host));
        db.setPort(settings_.Port);
        db.setDatabaseName(QString::fromStdString(settings_.Name));
        db.setUserName(QString::fromStdString(settings_.User));
        db.setPassword(QString::fromStdString(settings_.Password));
        // One value covers all three limits: with TimeoutSeconds 3 the options read
        // "MYSQL_OPT_CONNECT_TIMEOUT=3;MYSQL_OPT_READ_TIMEOUT=3;MYSQL_OPT_WRITE_TIMEOUT=3".
        const QString t = QString::number(TimeoutSeconds);
        db.setConnectOptions("MYSQL_OPT_CONNECT_TIMEOUT=" + t + ";MYSQL_OPT_READ_TIMEOUT=" + t +
                             ";MYSQL_OPT_WRITE_TIMEOUT=" + t);
        if (db.open())
            return true;
        if (error) {
            // The prefix names the database, host and port but leaves out settings_.Password.
            setError(error, db.lastError());
            *error = "Cannot connect to the project database " + settings_.Name + " on " + settings_.Host +
                     ":" + std::to_string(settings_.Port) + ": " + *error;
        }
    }
    return false;
}

bool ProjectDatabase::isOpen() const {
    return QSqlDatabase::contains(name_) && QSqlDatabase::database(name_, false).isOpen();
}

void ProjectDatabase::close() {
    if (QSqlDatabase::contains(name_))
        QSqlDatabase::database(name_, false).close();
}

bool ProjectDatabase::ensureOpen(std::string* error) {
    // Short-circuits, so open() runs only when the connection is not already open.
    return isOpen() || open(error);
}

std::optional<std::vector<ProjectRecord>> ProjectDatabase::LoadProjects(std::string* error) {
    if (!ensureOpen(error))
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(name_, false));
    // Rows are read once in order, so forward-only lets the driver skip caching them for scrolling
    // back.
    q.setForwardOnly(true);
    if (!q.exec(ProjectsQueryText)) {
        setError(error, q.lastError());
        return std::nullopt;
    }
    std::vector<ProjectRecord> rows;
    while (q.next())
        rows.push_back(readRow(q));
    return rows;
}

std::optional<ProjectComments> ProjectDatabase::LoadProjectComments(std::string* error) {
    if (!ensureOpen(error))
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(name_, false));
    q.setForwardOnly(true);
    if (!q.exec(CommentsQueryText)) {
        setError(error, q.lastError());
        return std::nullopt;
    }
    ProjectComments c;
    while (q.next()) {
        // Columns are taken by position (0 id, 1 comments). Both vectors grow in step, so the same
        // index pairs an id with its comments.
        c.Comments.push_back(q.value(1).toString().toStdString());
        c.Ids.push_back(q.value(0).toLongLong());
    }
    return c;
}

std::optional<std::optional<ProjectRecord>> ProjectDatabase::LoadProject(long long id, std::string* error) {
    if (!ensureOpen(error))
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(name_, false));
    q.setForwardOnly(true);
    if (!q.prepare(ProjectQueryText)) {
        setError(error, q.lastError());
        return std::nullopt;
    }
    // The id is bound as a parameter and is never spliced into the statement text.
    q.addBindValue(QVariant::fromValue<qlonglong>(id));
    if (!q.exec()) {
        setError(error, q.lastError());
        return std::nullopt;
    }
    std::optional<ProjectRecord> found;
    if (q.next())
        found = readRow(q);
    return std::optional<std::optional<ProjectRecord>>(found);
}

std::optional<std::optional<ProjectRecord>> ProjectDatabase::LoadProject(std::string_view idText,
                                                                         std::string* error) {
    const std::optional<long long> id = ParseProjectId(idText);
    // Text such as "12a" gives an engaged outer optional with an empty inner one: "no project",
    // not an error, and no connection is attempted.
    if (!id) // no query, and no project
        return std::optional<std::optional<ProjectRecord>>(std::in_place);
    return LoadProject(*id, error);
}

} // namespace tarnix
