#include "support/fixture.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/end_process.h"
#include "core/odbc_workspace.h"
#include "core/routines.h"
#include "core/settings.h"
#include "core/timer.h"
#include "core/user_message.h"
#include "platform/telephony/backend.h"
#include "platform/telephony/sim_driver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace {

// The resets of the layers above, by row: a test runs those of the libraries it links.
std::multimap<int, void (*)()> &layerResets()
{
    static std::multimap<int, void (*)()> resets;
    return resets;
}

struct FolderHooks {
    void (*setUp)();
    void (*tearDown)();
};

std::vector<FolderHooks> &folderHooks()
{
    static std::vector<FolderHooks> hooks;
    return hooks;
}

} // namespace

bool addGlobalReset(int row, void (*reset)())
{
    layerResets().emplace(row, reset);
    return true;
}

bool addFolderHooks(void (*setUp)(), void (*tearDown)())
{
    folderHooks().push_back({ setUp, tearDown });
    return true;
}

void resetAllGlobals()
{
    Msg::setMessageFunction(nullptr);
    resetAppState();
    resetDebugLogState();
    setSimulationSpeed(1);
    Conv::setClock(nullptr);
    Timer::setObserver(nullptr);
    gODBCWorkspace.close();
    Tel::SimDriver::reset();
    setEndProcessHook(nullptr);
    for (const auto &[row, reset] : layerResets())
        reset();
}

void setSimulationSpeed(double factor)
{
    Timer::setTimeScale(factor);
    Tel::SimDriver::setSpeedUp(factor);
}

void applyEdition(int edition)
{
    gEditionCode = QString::number(edition);
    applyEditionRecord();
    // Tests start from a program that was set up once: the dialer asks for its first setup
    // on a timer after its window loads, and the setup dialog it then opens would wait for
    // a user in the middle of any test that is still waiting for something else.
    if (!gSettingsRoot.isEmpty()
        && Settings::read(QStringLiteral("ipdialer"), QStringLiteral("showsetup"), QString()).isEmpty())
        Settings::write(QStringLiteral("ipdialer"), QStringLiteral("showsetup"), QStringLiteral("1"));
    if (gMaxLines > 1)
        gDialerWindowEnabled = kFalse;
}

ProgramFolderFixture::ProgramFolderFixture(int edition)
    : m_dir(std::make_unique<QTemporaryDir>())
{
    resetAllGlobals();
    QDir().mkpath(configHome());
    QDir().mkpath(m_dir->path() + QStringLiteral("/runtime"));
    QFile::setPermissions(m_dir->path() + QStringLiteral("/runtime"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    qputenv("XDG_RUNTIME_DIR", (m_dir->path() + QStringLiteral("/runtime")).toUtf8());
    QDir().mkpath(m_dir->path() + QStringLiteral("/program"));
    applyEdition(edition);
    gProgramDir = programDir();
    gMessagesDir = gProgramDir + QStringLiteral("messages/");
    // The simulated lines of this folder, with the driver's log kept for the test to read.
    Tel::startBackend({ gProgramDir, edition, false });
    Tel::SimDriver::setLogging(true);
    // A dialog that its test driver left open fails the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("still open after its test driver ran")));
    setUrlOpener([](const QString &) {});
    for (const FolderHooks &hooks : folderHooks())
        hooks.setUp();
}

ProgramFolderFixture::~ProgramFolderFixture()
{
    for (const FolderHooks &hooks : folderHooks())
        hooks.tearDown();
    // The long-lived connections let go of the folder's files before it goes.
    Db::closeShared();
    resetAllGlobals();
}

QString ProgramFolderFixture::programDir() const
{
    return m_dir->path() + QStringLiteral("/program/");
}

QString ProgramFolderFixture::path(const QString &relative) const
{
    return programDir() + relative;
}

QString ProgramFolderFixture::configHome() const
{
    return m_dir->path() + QStringLiteral("/config");
}

void ProgramFolderFixture::writeFile(const QString &relative, const QByteArray &bytes) const
{
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

QByteArray ProgramFolderFixture::readFile(const QString &relative) const
{
    QFile file(path(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool waitForPostedEvents()
{
    const auto reached = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([reached] { return *reached; });
}

bool waitPastTimers(int realMs)
{
    // The marker posts its own step, so the events the earlier timers posted come first.
    const auto reached = std::make_shared<bool>(false);
    QTimer::singleShot(realMs + realMs / 16 + 1, Qt::PreciseTimer, QCoreApplication::instance(), [reached] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
    });
    return QTest::qWaitFor([reached] { return *reached; }, std::max(5000, realMs * 20));
}
