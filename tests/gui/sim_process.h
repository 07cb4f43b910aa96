// kedr-sim for the window tests: started on a pty with the given options and a log file, ended
// with the test.
#pragma once

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

struct SimForWindow {
    QProcess process;
    QTemporaryDir dir;
    QString line;

    // false (with the test skipped by the caller) when the simulator is not built.
    bool start(const QStringList& options) {
        const QString exe = qEnvironmentVariable("ORLICON_BIN_DIR", QStringLiteral(ORLICON_BIN_DIR)) +
                            QStringLiteral("/kedr-sim");
        if (!QFileInfo::exists(exe)) return false;
        process.start(exe, QStringList{QStringLiteral("--log"), logPath()} + options);
        if (!process.waitForStarted() || !process.waitForReadyRead(5000)) return false;
        line = QString::fromLocal8Bit(process.readLine()).trimmed();
        return !line.isEmpty();
    }
    QString logPath() const { return dir.filePath(QStringLiteral("sim.log")); }
    QString log() const {
        QFile f(logPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    ~SimForWindow() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(3000)) process.kill();
            process.waitForFinished(3000);
        }
    }
};
