// Opening web addresses in the desktop's browser.
#pragma once

#include <QString>
#include <QStringList>

// Finds the desktop's opener on PATH once and keeps it; a search that finds
// none is made again at the next call.
class UrlOpener {
public:
    // Only http and https addresses are opened: the console runs as root,
    // and the openers run local files and desktop entries they are given.
    bool Open(const QString& url);

private:
    bool FindOpener();

    QString program_;
    QStringList extra_arguments_;
};
