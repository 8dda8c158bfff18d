#pragma once

#include <QString>

namespace norvane::help {

// The contact data that the product information shows, one caption per key
// of the section "contact" in "contact.ini" beside the program.
struct ContactInfo
{
    QString name1;
    QString name2;
    QString addr1;
    QString addr2;
    QString addr3;
    QString fon;
    QString fax;
    QString email;
    QString www;
};

// Reads the nine keys in the order of the struct. A missing file or key
// gives an empty caption. The INI reader keeps "contact" as its file and
// section afterwards.
ContactInfo ReadContactInfo();

} // namespace norvane::help
