// SPDX-License-Identifier: Apache-2.0
#include "run/report_name.h"

std::string derive_report_name(std::string_view argument) {
    std::string name(argument.substr(0, argument.find('.')));
    name += ".out";
    return name;
}
