#pragma once
// One running copy of the program per user and set of files. The copy that starts first holds a
// lock and listens on a local socket; a copy started after it (or at the same moment) hands its
// start over through that socket, so the first copy's main window comes to the front, and ends
// without touching any of the program's files. A lock left by a copy that was killed is stale and
// taken over.
//
// On Unix the socket is a plain one watched by the event loop, so the program's start loads no
// network library for it; on Windows it is Qt's local server (a named pipe).

#include <QDeadlineTimer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

namespace app {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        First,      // this copy runs: no other held the files
        HandedOver, // another copy runs and came to the front
        Unreachable // another copy holds the files but did not answer
    };

    // `key` names what the copies share (the program's folder and the user's documents folder).
    explicit SingleInstance(const QString &key);
    ~SingleInstance() override;

    // Claims the files for this copy, or hands the start over to the copy that holds them.
    Outcome claim();
    // The program is ending: a later copy is no longer answered, and runs once this one has let
    // go of the files (when this object goes).
    void stopListening();

    // The listening end, per platform; it hands each request line to answer().
    class Listener;

signals:
    // A later copy asked this one to come to the front.
    void activationRequested();

private:
    Outcome becomeFirst();
    // What this copy answers to a later copy's request line.
    QByteArray answer(const QByteArray &request);

    QString socketName_;
    QLockFile lock_;
    std::unique_ptr<Listener> listener_;
};

} // namespace app
