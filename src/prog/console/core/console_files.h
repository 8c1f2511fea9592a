// Reading and writing the console's own files ("HvConsole.xml",
// "Devices.xml") through the XML store.
#pragma once

#include "clientlib/qt/xml_storable.h"

#include <QString>

// Reads `record` from the element `root` of the file. False, with `record`
// untouched, when the file is missing or does not parse.
bool LoadConsoleFile(const QString& path, const QString& root, IXmlStorable& record);
// Replaces the file atomically (mode 0600) with `record` under `root`.
bool SaveConsoleFile(const QString& path, const QString& root, const IXmlStorable& record);
