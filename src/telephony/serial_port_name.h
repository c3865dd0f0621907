#pragma once
// Serial port numbers as the dialogs and the modem descriptions give them ("1" to "16",
// "COM3") turned into device paths. The program folder may hold "serialports.ini", a
// description file with lines such as "COM1=/dev/ttyUSB0"; it is read, never written.
// A number the file does not name is the matching on-board port, COM1 being /dev/ttyS0.

#include <QString>

namespace SerialPorts {

QString mapFilePath(); // gProgramDir + "serialports.ini"
// The device of port number n (from 1); empty for a number below 1.
QString deviceName(int number);
// The device of a port text such as "COM3": its number read from the fourth character on.
QString deviceNameOf(const QString &portText);

} // namespace SerialPorts
