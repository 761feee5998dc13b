// The register the period report is tried on, as plain rows and as the dialog reads it from a file:
// each row's issue date, cost price and price taken.
#pragma once

#include "filesupport.h"
#include "register/record.h"

#include <QByteArray>

#include <string>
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

// `rows` as the bytes of a register file: receipts numbered from 1, each record ready ("OK") with
// the row's hand-back date, cost price and price, and the currency `currency`.
inline QByteArray registerBytes(const std::vector<ReportRow>& rows, const char* currency = "руб.") {
    QByteArray bytes;
    int no = 1;
    for (const ReportRow& r : rows) {
        std::vector<std::string> c(reg::kColumns);
        c[reg::ReceiptNo] = std::to_string(no++);
        c[reg::ClientName] = w("Иванов");
        c[reg::DateReceived] = "01.01.2012";
        c[reg::DateIssued] = r.issued;
        c[reg::Readiness] = "OK";
        c[reg::RepairCost] = r.cost;
        c[reg::PriceCharged] = r.price;
        bytes += recordBytes(fieldsOf(c, {}, {}, {}, {}, w(currency)), no);
    }
    return bytes;
}
