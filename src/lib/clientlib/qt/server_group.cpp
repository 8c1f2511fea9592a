/*
 * Stores a group as its name followed by one "serverNames" entry for each server, and reads the
 * entries back by position.
 */
#include "clientlib/qt/server_group.h"

void KeldSrvGroup::Write(IXmlWrite& store) const {
    store.WriteText("groupName", groupName);
    for (const QString& server : serverNames) store.WriteText("serverNames", server);
}

void KeldSrvGroup::Read(IXmlRead& store) {
    groupName = store.ReadText("groupName");
    // Reading replaces the list; otherwise servers already held would stay in front of the stored
    // ones.
    serverNames.clear();
    QString server;
    for (int i = 0; store.ReadTextAt("serverNames", i, server); ++i) serverNames << server;
}
