#pragma once
// The installed edition 8 answering an IP line with the message script: the set-up the tests
// that leave a message on an IP line of the installed program share.

#include "script/default_scripts.h"

#include "e2e_support.h"
#include "installed_program.h"

#include <QByteArray>
#include <QString>

namespace AnsweringIpLine {

// Installs edition 8 as the program the test runs, with telephony.ini as given (its line named
// "IP Line 1") and the message script run on line 1 as it activates; why not, or empty.
inline QString install(InstalledProgram &installed, const QByteArray &telephony)
{
    if (!installed.install(8, QStringLiteral("parlomax-edition-8")))
        return QStringLiteral("edition 8 does not install");
    if (!E2e::useInstalledProgram(installed))
        return QStringLiteral("the installed program is not the one the test runs");
    if (!E2e::writeFile(installed.program() + QStringLiteral("telephony.ini"), telephony))
        return QStringLiteral("telephony.ini cannot be written");
    ScriptModel script;
    DefaultScripts::fillAnswerPhoneFlow(script);
    QString error;
    if (!E2e::autoActivateOnLineOne(
            script, installed.program() + QStringLiteral("scripts/answer.cfe"), &error, QStringLiteral("IP Line 1")))
        return error.isEmpty() ? QStringLiteral("the message script is not run on line 1") : error;
    return {};
}

} // namespace AnsweringIpLine
