// The page of one station of a Q-series terminal.
#pragma once

#include "console/info/info_view.h"

class InfoViewStation : public InfoView {
public:
    InfoViewStation();
};
