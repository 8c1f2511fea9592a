// Re-launching the console with root rights through a graphical privilege
// tool when a normal user starts it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

// The tools, in the order they are tried.
inline constexpr const char* kPrivilegeTools[] = {"gksudo", "gnomesu", "kdesu", "gksu"};

inline constexpr int kPrivilegeToolStartMs = 30000;

inline constexpr const char* kNoPrivilegeText =
    "You do not have sufficient security privileges to run HV-Console on this computer. Please, contact your site "
    "administrator or log off and log on again as an administrator and try again.";

// The directories of a PATH value, in order; empty entries are left out.
QStringList PathDirectories(const QByteArray& path_value);

// The first tool of kPrivilegeTools, in tool order before directory order,
// for which directory + "/" + tool exists; none when no directory has one.
std::optional<QString> FindPrivilegeTool(const QStringList& directories);

// `path` as one word of a shell-like command line: unchanged when it holds
// only characters such a line never splits or expands, else single-quoted.
QString QuoteForCommandLine(const QString& path);

// The absolute path of the running program (not argv[0], which whoever starts
// the program chooses), quoted for the tools; none when it cannot be read.
std::optional<QString> RelaunchCommand();

// Starts the chosen tool from the variable named exactly PATH with the
// console's own command, waits for it to end and ends the process with
// status 1; without a tool, or when it does not start, shows the refusal box
// over `parent` and ends with status 1. Never returns, and the caller's
// objects are not destroyed, so the main window saves nothing.
[[noreturn]] void RelaunchAsRoot(QWidget* parent);
