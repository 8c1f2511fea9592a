/*
 * Looks for a privilege tool in the PATH directories, reads the console's own path, runs the tool
 * with it and ends this process. RelaunchAsRoot drives the steps; a missing tool or an unreadable
 * path arrives there as an empty optional, and RunTool reports whether the tool started. All
 * routes finish in EndProcess, and those without a started tool show the refusal box first.
 */
#include "console/shell/privilege_relaunch.h"

#include "console/core/console_prompt.h"
#include "sys/log.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <unistd.h>
#include <climits>
#include <cstdio>
#include <cstdlib>

QStringList PathDirectories(const QByteArray& path_value) {
    return QString::fromLocal8Bit(path_value).split(':', Qt::SkipEmptyParts);
}

std::optional<QString> FindPrivilegeTool(const QStringList& directories) {
    for (const char* tool : kPrivilegeTools) {
        const QString name = QString::fromLatin1(tool);
        for (const QString& directory : directories) {
            if (QFileInfo::exists(directory + '/' + name)) return name;
        }
    }
    return std::nullopt;
}

QString QuoteForCommandLine(const QString& path) {
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_@%+=:,./-]+")));
    if (plain.match(path).hasMatch()) return path;
    QString quoted = path;
    // A quote cannot stand inside single quotes, so each one closes the string, adds an escaped
    // quote and reopens it: a'b becomes 'a'\''b'.
    quoted.replace('\'', QStringLiteral("'\\''"));
    return '\'' + quoted + '\'';
}

std::optional<QString> RelaunchCommand() {
    char target[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", target, sizeof target);
    // readlink cuts a long path silently and adds no terminator. A completely filled buffer may
    // therefore be a cut path and is refused.
    if (length <= 0 || length == static_cast<ssize_t>(sizeof target) || target[0] != '/') return std::nullopt;
    return QuoteForCommandLine(QString::fromLocal8Bit(target, static_cast<int>(length)));
}

namespace {

[[noreturn]] void EndProcess() {
    // exit, not a return: the main window above must not save its stale
    // settings over what the root instance saved.
    std::fflush(nullptr);
    std::exit(1);
}

// True when the tool ran; it has ended by then.
bool RunTool(const QString& tool, const QString& command) {
    QProcess process;
    // The command is passed as one argument, which QProcess does not split; the quoting is for the
    // tool that interprets it.
    process.start(tool, {command}, QIODevice::ReadWrite);
    if (!process.waitForStarted(kPrivilegeToolStartMs)) {
        HV_LOG(LOG_LEVEL_WARN, "the privilege tool %s did not start: %s", qPrintable(tool),
               qPrintable(process.errorString()));
        return false;
    }
    // Qt reaps its own children; it tells us here when this one has ended.
    process.waitForFinished(-1);
    return true;
}

}  // namespace

void RelaunchAsRoot(QWidget* parent) {
    std::optional<QString> tool;
    if (qEnvironmentVariableIsSet("PATH")) tool = FindPrivilegeTool(PathDirectories(qgetenv("PATH")));
    const std::optional<QString> command = RelaunchCommand();
    if (!command) HV_LOG(LOG_LEVEL_WARN, "the console's own path cannot be read from /proc/self/exe");
    // A started tool counts as success whatever its exit status, so cancelling in the tool shows
    // no refusal box.
    if (tool && command && RunTool(*tool, *command)) EndProcess();
    ConsoleBox::Critical(parent, QCoreApplication::translate("HvConsole", kNoPrivilegeText));
    EndProcess();
}
