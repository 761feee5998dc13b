// The register the period report is tried on, as plain rows and as the dialog reads it from a file:
// each row's issue date, cost price and price taken.
#pragma once

#include <vector>

struct ReportRow {
    const char* issued;
    const char* cost;
    const char* price;
};

inline const std::vector<ReportRow> kReportRegister = {
    {"15.08.2012", "100", "500"}, // August 2012
    {"16.08.2012", "", "300"},    // no cost price
    {"15.08.2013", "50", "80"},   // a year later
    {"", "10", "20"},             // not handed back
    {"01.09.2012", "200", "150"}, // taken less than cost
    {"15.08.2012", "-5", " 7"},   // a negative cost, a price after a blank
};
