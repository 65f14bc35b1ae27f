#pragma once
// A process and every process below it, for the benchmarks that measure what a program costs
// with its helper processes (a web engine's renderer, GPU and utility processes).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <vector>

namespace benchside {

// `root` first, then its children, their children and so on (from /proc/<pid>/task/*/children).
inline std::vector<int> processTree(int root) {
    std::vector<int> tree{root};
    for (size_t i = 0; i < tree.size(); ++i) {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(tree[i]);
        for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile children(tasks + QLatin1Char('/') + task + QStringLiteral("/children"));
            if (children.open(QIODevice::ReadOnly))
                for (const QByteArray &child : children.readAll().split(' '))
                    if (child.trimmed().toInt() > 0)
                        tree.push_back(child.trimmed().toInt());
        }
    }
    return tree;
}

} // namespace benchside
