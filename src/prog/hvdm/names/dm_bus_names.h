// hvdm's names on the system bus, apart from its service, so that a client
// includes these and nothing else of hvdm.
#pragma once

constexpr const char* kDmBusName = "com.Halvermoot.DisplayManager";
constexpr const char* kDmObjectPath = "/com/Halvermoot/DisplayManager";
constexpr const char* kDmInterface = "com.Halvermoot.DisplayManager";
constexpr const char* kDmStartFailedError = "com.Halvermoot.DisplayManager.Error.StartFailed";
constexpr const char* kDmStartFailedMessage = "start() routine returned NULL";
