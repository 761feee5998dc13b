// libpq, loaded when a register on a server needs it rather than linked: the program then starts and
// works without it where no server is used (a shop with one desk installs neither it nor Qt's
// PostgreSQL driver). The code keeps libpq's names; after this header they call the loaded library.
#pragma once

#include <libpq-fe.h>

namespace srv::pq {

struct Functions {
    decltype(&::PQclear) PQclear;
    decltype(&::PQconnectdbParams) PQconnectdbParams;
    decltype(&::PQerrorMessage) PQerrorMessage;
    decltype(&::PQexec) PQexec;
    decltype(&::PQexecParams) PQexecParams;
    decltype(&::PQfinish) PQfinish;
    decltype(&::PQfreemem) PQfreemem;
    decltype(&::PQgetCopyData) PQgetCopyData;
    decltype(&::PQgetResult) PQgetResult;
    decltype(&::PQgetlength) PQgetlength;
    decltype(&::PQgetvalue) PQgetvalue;
    decltype(&::PQnfields) PQnfields;
    decltype(&::PQntuples) PQntuples;
    decltype(&::PQresultErrorMessage) PQresultErrorMessage;
    decltype(&::PQresultStatus) PQresultStatus;
    decltype(&::PQstatus) PQstatus;
};

// The library's functions, looked up once. Every caller works on a connection Qt's PostgreSQL driver
// opened, and that driver links libpq, so the library is in the process by then; where it is not
// (a broken installation), the program ends with a message naming it.
const Functions& functions();

} // namespace srv::pq

#ifndef ORLAKT_LIBPQ_LOADER
#define PQclear (::srv::pq::functions().PQclear)
#define PQconnectdbParams (::srv::pq::functions().PQconnectdbParams)
#define PQerrorMessage (::srv::pq::functions().PQerrorMessage)
#define PQexec (::srv::pq::functions().PQexec)
#define PQexecParams (::srv::pq::functions().PQexecParams)
#define PQfinish (::srv::pq::functions().PQfinish)
#define PQfreemem (::srv::pq::functions().PQfreemem)
#define PQgetCopyData (::srv::pq::functions().PQgetCopyData)
#define PQgetResult (::srv::pq::functions().PQgetResult)
#define PQgetlength (::srv::pq::functions().PQgetlength)
#define PQgetvalue (::srv::pq::functions().PQgetvalue)
#define PQnfields (::srv::pq::functions().PQnfields)
#define PQntuples (::srv::pq::functions().PQntuples)
#define PQresultErrorMessage (::srv::pq::functions().PQresultErrorMessage)
#define PQresultStatus (::srv::pq::functions().PQresultStatus)
#define PQstatus (::srv::pq::functions().PQstatus)
#endif
