// A program that writes plays to a history file as the player would, for the tests that kill it
// or run two of it at once. Usage: history_writer <file> <first episode> <count>
// Records the episodes first..first+count-1 one after another, each after the previous one was
// committed, and prints each committed episode's number on its own line.

#include "history/WatchHistory.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: history_writer <file> <first episode> <count>\n");
        return 2;
    }
    const int first = arguments[2].toInt();
    const int last = first + arguments[3].toInt() - 1;

    history::WatchHistory history(arguments[1]);
    QObject::connect(&history, &history::WatchHistory::recorded, &application, [&](const history::PlayRecord &play) {
        std::printf("%d\n", play.episode);
        std::fflush(stdout);
        if (play.episode < last)
            history.record({0, 0, play.episode + 1, 0, {}});
        else
            application.quit();
    });
    history.record({0, 0, first, 0, {}});
    return application.exec();
}
