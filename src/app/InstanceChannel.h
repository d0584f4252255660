// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Requests of a later start to the running instance, and its answers, as files in a folder beside
// the single-instance lock that only the user may enter: "<pid>-<n>.req" holds a request,
// "<pid>-<n>.ans" its answer, both JSON objects. The running instance takes only regular files
// of the user's own, and derives the answer's name from a request name of digits alone.

#include <QJsonObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QFileSystemWatcher;

// The entries of the requests and answers.
namespace InstanceRequest {
inline const QString Kind = QStringLiteral("kind");       // "start" or "apply"
inline const QString Device = QStringLiteral("device");   // the device name, blanks decoded
inline const QString Param = QStringLiteral("param");     // "/Emu:48000", "/Jack", "/Jack:studio"
inline const QString Server = QStringLiteral("server");   // the graph's server as messages name it
inline const QString Routing = QStringLiteral("routing"); // apply: the routing, in the graph's file form
// Answers. start: "same", and the running window's "device" and "param". apply: "taken" (false:
// not this window's graph), then "code", "absent" (ports) and "message".
inline const QString Same = QStringLiteral("same");
inline const QString Taken = QStringLiteral("taken");
inline const QString Code = QStringLiteral("code");
inline const QString Absent = QStringLiteral("absent");
inline const QString Message = QStringLiteral("message");
inline const QString Start = QStringLiteral("start");
inline const QString Apply = QStringLiteral("apply");
} // namespace InstanceRequest

class TInstanceChannel {
public:
    using TAnswer = std::function<QJsonObject(const QJsonObject& Request)>;
    static constexpr qint64 MaxRequestBytes = qint64{16} * 1024 * 1024;

    // LockFile: the single-instance lock; the folder is named after it.
    explicit TInstanceChannel(const QString& LockFile);
    ~TInstanceChannel();

    QString Folder() const { return fFolder; }
    // The running instance answers each request as it comes. False when the folder cannot be
    // made, or is not the user's alone.
    bool Listen(TAnswer Answer);
    // A later start: nullopt when no instance listens or none answered within Ms.
    std::optional<QJsonObject> Ask(const QJsonObject& Request, int Ms) const;

private:
    void Serve();
    QString fFolder;
    TAnswer fAnswer;
    std::unique_ptr<QFileSystemWatcher> fWatcher;
};
