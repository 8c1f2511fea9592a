// The version information page, under the product node.
#pragma once

#include "console/info/info_view.h"

class InfoViewVersion : public InfoView {
public:
    InfoViewVersion();
};
