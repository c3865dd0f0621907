#pragma once
// The files of the program folder a device table is built from: the simulated addresses
// (telephony.ini), the modem descriptions (modems.ini) and the compatibility list (modems.not).

#include "support/fixture.h"

#include "platform/telephony/sim_driver.h"

#include <QByteArray>

#include <memory>

inline QByteArray address(const char *name, const char *provider, int addressTypes = 1, const char *terminals = "1")
{
    return QByteArray("[address]\nname=") + name + "\nprovider=" + provider
        + "\naddresstypes=" + QByteArray::number(addressTypes) + "\nterminals=" + terminals + "\n";
}

inline const QByteArray kFalconModem = "[0000]\nFriendlyName=Other Modem\nManufacturer=X\n"
                                       "[0001]\nFriendlyName=Falcon Voice 56\nManufacturer=Acme Devices\n"
                                       "DriverVersion=1.1\nAttachedto=COM3\nSpeakerPhoneEnable=1\n";

// Refuses driver 1.1 of the Falcon modems of Acme.
inline const QByteArray kFalconList = "Compatibility list of modem drivers\r\n"
                                      "**********\r\n"
                                      "Falcon,\r\n"
                                      "\r\n"
                                      "Acme,ACM,\r\n"
                                      "\r\n"
                                      "1.2\r\n"
                                      "unused\r\n"
                                      "unused\r\n"
                                      "The driver of %CurrModem% does not work.\r\n"
                                      "Please update it.\r\n"
                                      "----------\r\n"
                                      "Other,\r\n"
                                      ",\r\n"
                                      "X,\r\n"
                                      "\r\n"
                                      "9\r\n"
                                      "**********\r\n";

// A fresh program folder of the edition whose device table is built from these files.
inline std::unique_ptr<ProgramFolderFixture> folderWithDevices(
    int edition, const QByteArray &addresses, const QByteArray &modems = {})
{
    auto folder = std::make_unique<ProgramFolderFixture>(edition);
    Tel::SimDriver::reset();
    folder->writeFile(QStringLiteral("telephony.ini"), addresses);
    folder->writeFile(QStringLiteral("modems.ini"), modems);
    return folder;
}
