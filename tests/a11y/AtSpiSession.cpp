// SPDX-License-Identifier: GPL-3.0-or-later
#include "AtSpiSession.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Builds a private desktop for accessibility tests: a virtual X server, a session bus and the
// accessibility bus that the session bus starts on request. The constructor starts them in that
// order, since each step needs the display or address read from the one before, and puts the
// results into this process's environment. An application object must therefore be created after
// the session. Spawn returns both a process id and the first line printed, which is how display
// number and bus addresses arrive. Stop ends everything in reverse and serves both the destructor
// and a failed constructor.
extern char** environ;

namespace {

// Starts Argv with Env (null: this process's), its output fd OutFd writing into a pipe whose
// first line is returned in Line (empty after TimeoutMs). Returns the process id.
pid_t Spawn(const std::vector<std::string>& Argv, int OutFd, QString& Line, char** Env = environ,
            int TimeoutMs = 10000) {
    int p[2];
    if (pipe(p) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The read end may sit on OutFd itself: it goes first, then the write end takes OutFd.
    if (p[0] != OutFd) posix_spawn_file_actions_addclose(&fa, p[0]);
    // With OutFd 3 and a pipe on 3 and 4, dup2 replaces the child's read end on 3 by the write
    // end, then 4 is closed.
    posix_spawn_file_actions_adddup2(&fa, p[1], OutFd);
    if (p[1] != OutFd) posix_spawn_file_actions_addclose(&fa, p[1]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (OutFd != 1) posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : Argv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), Env);
    posix_spawn_file_actions_destroy(&fa);
    // While this process held a write end too, read would never report the end of output, and a
    // child that exits silently would cost the whole timeout.
    close(p[1]);
    if (rc != 0) {
        close(p[0]);
        throw std::runtime_error("cannot start " + Argv[0]);
    }
    QByteArray out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (!out.contains('\n') && std::chrono::steady_clock::now() < end) {
        pollfd pf{p[0], POLLIN, 0};
        // Waiting in slices of 100 ms lets the loop check the deadline even when the child stays
        // silent.
        if (poll(&pf, 1, 100) <= 0) continue;
        char buf[256];
        const ssize_t n = read(p[0], buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<qsizetype>(n));
    }
    close(p[0]);
    const qsizetype nl = out.indexOf('\n');
    // Output that ends without a newline is still returned, as far as it came.
    Line = QString::fromLocal8Bit(nl < 0 ? out : out.left(nl)).trimmed();
    return pid;
}

// Runs a short command and returns its output.
QString Output(const std::vector<std::string>& Argv) {
    // Only the first line comes back. The exit status is ignored: a command that fails prints its
    // error to the discarded stderr, so callers see an empty string.
    QString line;
    const pid_t pid = Spawn(Argv, 1, line);
    int st = 0;
    waitpid(pid, &st, 0);
    return line;
}

// Signal 0 only tests for existence; an error other than ESRCH, such as EPERM, means the process
// is still there.
bool Gone(pid_t Pid) {
    if (kill(Pid, 0) != 0) return errno == ESRCH;
    // A process that ended but whose parent (not this one) has not reaped it yet.
    FILE* f = std::fopen(QStringLiteral("/proc/%1/stat").arg(Pid).toLocal8Bit().constData(), "r");
    if (!f) return true;
    char buf[512] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    // The command name stands in parentheses and may itself contain some, so the state letter is
    // found from the last one: in "42 (a) b) Z 1" it is the Z.
    const char* paren = std::strrchr(buf, ')');
    return n == 0 || !paren || paren[1] == '\0' || paren[2] == 'Z';
}

// Ends one process by its id: politely, then for sure. Reaps it when it is a child.
void StopPid(pid_t& Pid) {
    // kill takes 0 and -1 as whole groups of processes, so ids that are not positive must stop
    // here. Resetting Pid to -1 makes a repeated call harmless.
    if (Pid <= 0) return;
    kill(Pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        // waitpid reaps a child; for a process started by a bus it fails, and Gone decides. The
        // 300 rounds of 10 ms give about 3 seconds.
        if (waitpid(Pid, nullptr, WNOHANG) == Pid || Gone(Pid)) {
            Pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(Pid, SIGKILL);
    waitpid(Pid, nullptr, WNOHANG);
    Pid = -1;
}

} // namespace

TAtSpiSession::TAtSpiSession() {
    QString tmpl = QDir::tempPath() + QStringLiteral("/tarvo-atspi-XXXXXX");
    QByteArray t = tmpl.toLocal8Bit();
    // mkdtemp writes the final name over the X's, hence the mutable byte array.
    if (!mkdtemp(t.data())) throw std::runtime_error("mkdtemp");
    fDir = QString::fromLocal8Bit(t);
    QDir(fDir).mkpath(QStringLiteral("run"));
    QFile::setPermissions(fDir + QStringLiteral("/run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A constructor that throws gets no destructor call, so the catch block has to stop what
    // already runs.
    try {
        QString line;
        fXvfb =
            Spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x800x24"}, 3, line);
        if (line.isEmpty()) throw std::runtime_error("Xvfb did not start");
        fDisplay = QLatin1Char(':') + line;

        // The buses and what they start keep their files in the session's folder.
        std::vector<std::string> env;
        const auto replaced = [](const std::string& S) {
            for (const char* k : {"HOME=", "XDG_RUNTIME_DIR=", "DISPLAY=", "DBUS_SESSION_BUS_ADDRESS="})
                if (S.rfind(k, 0) == 0) return true;
            return false;
        };
        for (char** e = environ; *e; ++e)
            if (!replaced(*e)) env.emplace_back(*e);
        env.push_back("HOME=" + fDir.toStdString());
        env.push_back("XDG_RUNTIME_DIR=" + fDir.toStdString() + "/run");
        env.push_back("DISPLAY=" + fDisplay.toStdString());
        env.push_back("GSETTINGS_BACKEND=memory");
        std::vector<char*> envp;
        // The pointers refer into env, so it must be complete first: another push_back could move
        // the strings.
        for (std::string& s : env)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        // With --nofork the daemon remains the spawned process, so fBus is the id to stop later.
        fBus = Spawn({"dbus-daemon", "--session", "--nofork", "--print-address=3"}, 3, line, envp.data());
        if (line.isEmpty()) throw std::runtime_error("dbus-daemon did not start");
        fSessionBus = line;

        // Spawn's default argument reads environ at each call, so the dbus-send calls below
        // already reach the new session bus.
        setenv("XDG_RUNTIME_DIR", (fDir + QStringLiteral("/run")).toLocal8Bit().constData(), 1);
        setenv("DISPLAY", fDisplay.toLocal8Bit().constData(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", fSessionBus.toLocal8Bit().constData(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);

        // Asking for the accessibility bus lets the session bus start its launcher.
        const QString reply = Output({"dbus-send", "--session", "--print-reply=literal",
                                      "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"});
        fA11yBus = reply.trimmed();
        if (fA11yBus.isEmpty()) throw std::runtime_error("the accessibility bus did not start");
        // These two are not children of this process, so their ids are asked from the buses.
        fLauncher = OwnerPid(fSessionBus, QStringLiteral("org.a11y.Bus"));
        fA11yDaemon = OwnerPid(fA11yBus, QStringLiteral("org.freedesktop.DBus"));
    } catch (...) {
        Stop();
        throw;
    }
}

TAtSpiSession::~TAtSpiSession() {
    Stop();
}

pid_t TAtSpiSession::OwnerPid(const QString& Address, const QString& Name) {
    const QString out =
        Output({"dbus-send", "--bus=" + Address.toStdString(), "--print-reply=literal",
                "--dest=org.freedesktop.DBus", "/", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                "string:" + Name.toStdString()});
    bool ok = false;
    // A reply such as "uint32 4242" yields 4242 from its last word; an empty one fails to parse
    // and gives -1, which StopPid skips.
    const pid_t pid = static_cast<pid_t>(out.section(QLatin1Char(' '), -1).toLongLong(&ok));
    return ok && pid > 0 ? pid : -1;
}

void TAtSpiSession::Stop() {
    // The registry starts when the first program joins the accessibility bus, if at all.
    if (!fA11yBus.isEmpty()) {
        // The registry's id can only be asked while the accessibility bus still answers, so this
        // precedes stopping its daemon.
        pid_t registry = OwnerPid(fA11yBus, QStringLiteral("org.a11y.atspi.Registry"));
        StopPid(registry);
    }
    StopPid(fA11yDaemon);
    StopPid(fLauncher);
    StopPid(fBus);
    StopPid(fXvfb);
    // The folder goes last because the processes keep their files in it.
    if (!fDir.isEmpty()) QDir(fDir).removeRecursively();
}
