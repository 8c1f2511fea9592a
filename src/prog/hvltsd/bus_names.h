// The daemon's three services on the system bus.
#pragma once

// Each path spells its bus name with slashes for dots; the daemon must own all three names before
// it serves, at start and after reconnecting.
constexpr const char* kTerminalServerName = "com.Halvermoot.TerminalServer";
constexpr const char* kStationServerName = "com.Halvermoot.StationServer";
constexpr const char* kSystemServerName = "com.Halvermoot.SystemServer";
constexpr const char* kTerminalServerPath = "/com/Halvermoot/TerminalServer";
constexpr const char* kStationServerPath = "/com/Halvermoot/StationServer";
constexpr const char* kSystemServerPath = "/com/Halvermoot/SystemServer";
