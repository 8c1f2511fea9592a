/*
 * Checks a web address, finds a desktop opener and runs it with the encoded address as last
 * argument. Open refuses bad addresses before any search, and FindOpener fills the two members
 * that later calls reuse.
 */
#include "console/core/url_opener.h"

#include "console/core/console_routines.h"
#include "sys/log.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

bool UrlOpener::FindOpener() {
    const struct {
        const char* program;
        QStringList extra_arguments;
    } openers[] = {
        {"gnome-open", {}},
        {"kfmclient", {QStringLiteral("exec")}},
    };
    // The table order is the preference, so kfmclient is tried only when gnome-open is missing.
    for (const auto& opener : openers) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(opener.program));
        if (!path.isEmpty()) {
            program_ = path;
            extra_arguments_ = opener.extra_arguments;
            return true;
        }
    }
    return false;
}

bool UrlOpener::Open(const QString& url) {
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != "http" && scheme != "https") || parsed.host().isEmpty()) {
        HV_LOG(LOG_LEVEL_WARN, "refused to open the address %s", qPrintable(url.left(200)));
        return false;
    }
    if (program_.isEmpty() && !FindOpener()) return false;
    QStringList arguments = extra_arguments_;
    arguments << parsed.toString(QUrl::FullyEncoded);
    // Blocks until the opener ends; a failed start or a crash gives a negative value and so false.
    return QProcess::execute(program_, arguments) == 0;
}

bool OpenUrl(const QString& url) {
    static UrlOpener opener;
    return opener.Open(url);
}
