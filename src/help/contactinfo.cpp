/*
 * Points the INI reader at contact.ini beside the program and reads each contact caption from it.
 */
#include "contactinfo.h"

#include "config/ncregistry.h"
#include "platform/paths.h"

namespace norvane::help {

ContactInfo ReadContactInfo()
{
    // These module variables stay set, so later INI reads elsewhere read this file until someone
    // changes them.
    NCRegistry::IniBase = QStringLiteral("contact");
    NCRegistry::IniSection = QStringLiteral("contact");
    NCRegistry::IniDir = platform::programDirectory();

    ContactInfo info;
    // Each read loads and parses the file anew.
    NCRegistry::IniReadString(QStringLiteral("name1"), info.name1);
    NCRegistry::IniReadString(QStringLiteral("name2"), info.name2);
    NCRegistry::IniReadString(QStringLiteral("addr1"), info.addr1);
    NCRegistry::IniReadString(QStringLiteral("addr2"), info.addr2);
    NCRegistry::IniReadString(QStringLiteral("addr3"), info.addr3);
    NCRegistry::IniReadString(QStringLiteral("fon"), info.fon);
    NCRegistry::IniReadString(QStringLiteral("fax"), info.fax);
    NCRegistry::IniReadString(QStringLiteral("email"), info.email);
    NCRegistry::IniReadString(QStringLiteral("www"), info.www);
    return info;
}

} // namespace norvane::help
