#pragma once
// One simulated telephony board line, "Board A" (row 2 of the device table), for whole-call
// tests: the program folder's databases, the line's description and the device table, with
// the simulator's log on and the lines and timers running ten times faster than they read.

#include "support/fixture.h"

#include "core/schema.h"
#include "platform/telephony/sim_driver.h"
#include "telephony/port_table.h"

#include <QTest>

inline constexpr int kBoardLineRow = 2;

inline void setUpBoardLine(ProgramFolderFixture &folder)
{
    QVERIFY(createMissingDatabases());
    folder.writeFile(QStringLiteral("telephony.ini"),
        "[address]\nname=Board A\nprovider=d41mt.tsp\nwaveout=3\naddresstypes=1\nterminals=1\n"
        "AC_MONITORDIGITSUPPORT=6\nAC_ADDRESSCAPFLAGS=0\nAC_CALLFEATURES1=-2147483647\n");
    Tel::SimDriver::reset();
    Tel::SimDriver::setLogging(true);
    BuildPortTable();
    setSimulationSpeed(10);
}
