/*
 * Each call builds its own short-lived XML store, so loading and saving share nothing in memory,
 * only the file at the path.
 */
#include "console/core/console_files.h"

#include "clientlib/qt/xml_store.h"

bool LoadConsoleFile(const QString& path, const QString& root, IXmlStorable& record) {
    CXmlStore store;
    if (!store.Load(path)) return false;
    store.ReadChild(root, record);
    return true;
}

bool SaveConsoleFile(const QString& path, const QString& root, const IXmlStorable& record) {
    CXmlStore store;
    store.WriteChild(root, record);
    return store.Save(path);
}
