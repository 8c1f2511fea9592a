// The page of one Q-series terminal (a PCI card).
#pragma once

#include "console/info/info_view.h"

class InfoViewTerminal : public InfoView {
public:
    InfoViewTerminal();
};
